// Numbers in the export files: fixed decimals with a point whatever the
// process's locale (std::to_chars reads no locale), as Gerber, Excellon,
// KiCad and SVG all require.
#pragma once

#include <charconv>
#include <string>

namespace layout_export {

inline std::string fixed(double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  if (s.find_first_not_of("-0.") == std::string::npos && s.front() == '-') s.erase(0, 1);  // no "-0"
  return s;
}

// Six decimals (a nanometre in mm), trailing zeros dropped.
inline std::string trimmed(double v) {
  std::string s = fixed(v, 6);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace layout_export
