// Numbers as the program's messages and files write them, the same whatever
// the process's locale (std::to_chars reads none): the shortest of printf's
// %g forms with `digits` significant digits, as the C locale writes them
// ("0.1", "2.5", "1e+06", "377").
#pragma once

#include <charconv>
#include <string>

namespace lorvexad {

inline std::string number_text(double v, int digits = 6) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  return std::string(buf, r.ptr);
}

}  // namespace lorvexad
