// Numbers in the export files: fixed decimals with a point whatever the
// process's locale (std::to_chars reads no locale), as Gerber, Excellon,
// KiCad and SVG all require.
#pragma once

#include <string>

#include "platform/text/number_text.h"

namespace layout_export {

inline std::string fixed(double v, int decimals) { return lorvexad::fixed_text(v, decimals); }

// Six decimals (a nanometre in mm), trailing zeros dropped.
inline std::string trimmed(double v) {
  std::string s = fixed(v, 6);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace layout_export
