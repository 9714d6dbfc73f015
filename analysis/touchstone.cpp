#include "analysis/touchstone.h"

#include <cstdio>

#include "platform/files/replace_file.h"

namespace analysis {

namespace {

std::string number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.12g", x);
  return buf;
}

void comment_lines(std::string& out, std::string_view comment) {
  while (!comment.empty()) {
    const std::size_t end = comment.find('\n');
    out += "! ";
    out += comment.substr(0, end);
    out += '\n';
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
}

}  // namespace

std::string format_touchstone(const SParameters& sp, std::string_view comment) {
  std::string out;
  const bool same = sp.z1_ohm == sp.z2_ohm;
  if (!same) out += "[Version] 2.0\n";
  comment_lines(out, comment);
  out += "! port 1: source, tap of strip N; port 2: load, tap of strip 1\n";
  out += "# HZ S RI R " + number(sp.z1_ohm) + "\n";
  if (!same) {
    out += "[Number of Ports] 2\n";
    out += "[Two-Port Data Order] 21_12\n";
    out += "[Number of Frequencies] " + std::to_string(sp.f_hz.size()) + "\n";
    out += "[Reference] " + number(sp.z1_ohm) + " " + number(sp.z2_ohm) + "\n";
    out += "[Network Data]\n";
  }
  for (std::size_t k = 0; k < sp.f_hz.size() && k < sp.s.size(); ++k) {
    const Eigen::Matrix2cd& s = sp.s[k];
    out += number(sp.f_hz[k]);
    for (const auto& v : {s(0, 0), s(1, 0), s(0, 1), s(1, 1)}) {
      out += ' ';
      out += number(v.real());
      out += ' ';
      out += number(v.imag());
    }
    out += '\n';
  }
  if (!same) out += "[End]\n";
  return out;
}

int write_touchstone(const std::string& path, const SParameters& sp, std::string_view comment) {
  return lorvexad::replace_file_at(path, format_touchstone(sp, comment));
}

}  // namespace analysis
