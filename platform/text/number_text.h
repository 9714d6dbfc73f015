// Numbers as the program's messages and files write them, the same whatever
// the process's locale (std::to_chars reads none): the shortest of printf's
// %g forms with `digits` significant digits, as the C locale writes them
// ("0.1", "2.5", "1e+06", "377").
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace lorvexad {

inline std::string number_text(double v, int digits = 6) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  return std::string(buf, r.ptr);
}

// Fixed decimals with '.' as the point, as the plots, the CSV, the report and
// the export files write them; no "-0" (it reads as a sign that is not there),
// and an empty text for a value that is not finite.
inline std::string fixed_text(double v, int decimals) {
  if (!std::isfinite(v)) return "";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace lorvexad
