#include "analysis/touchstone.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "platform/files/replace_file.h"
#include "platform/text/number_text.h"

namespace analysis {

namespace {

// Twelve significant digits: the values round-trip well within any
// reader's need, and the text is the same in every locale.
std::string number(double x) { return lorvexad::number_text(x, 12); }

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

void data_lines(std::string& out, const SParameters& sp) {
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
}

}  // namespace

SParameters renormalised(const SParameters& sp, double z1_ohm, double z2_ohm) {
  if (sp.z1_ohm == z1_ohm && sp.z2_ohm == z2_ohm) return sp;
  const double r[2] = {sp.z1_ohm, sp.z2_ohm};
  const double rn[2] = {z1_ohm, z2_ohm};
  Eigen::Matrix2cd g = Eigen::Matrix2cd::Zero(), k = Eigen::Matrix2cd::Zero(),
                   k_inv = Eigen::Matrix2cd::Zero();
  for (int i = 0; i < 2; ++i) {
    g(i, i) = (rn[i] - r[i]) / (rn[i] + r[i]);
    k(i, i) = (r[i] + rn[i]) / (2.0 * std::sqrt(r[i] * rn[i]));
    k_inv(i, i) = 1.0 / k(i, i);
  }
  SParameters out = sp;
  out.z1_ohm = z1_ohm;
  out.z2_ohm = z2_ohm;
  const Eigen::Matrix2cd identity = Eigen::Matrix2cd::Identity();
  for (Eigen::Matrix2cd& s : out.s) s = k * (s - g) * (identity - g * s).inverse() * k_inv;
  return out;
}

std::string format_touchstone(const SParameters& sp_in, std::string_view comment,
                              const TouchstoneFormat& format) {
  SParameters sp = sp_in;
  std::string note;
  const double ref = format.reference_ohm.value_or(sp_in.z2_ohm);
  const bool one_reference = format.version == 1 || format.reference_ohm.has_value();
  if (one_reference && (sp.z1_ohm != ref || sp.z2_ohm != ref)) {
    sp = renormalised(sp_in, ref, ref);
    note = "S renormalised from the ports' own " + number(sp_in.z1_ohm) + " and " +
           number(sp_in.z2_ohm) + " Ohm to " + number(ref) + " Ohm at both ports";
    if (format.version == 1) note += " (Touchstone 1 holds one reference)";
  }
  std::string out;
  const bool v2 = format.version == 2;
  if (v2) out += "[Version] 2.0\n";
  comment_lines(out, comment);
  if (!note.empty()) comment_lines(out, note);
  out += "! port 1: source, tap of strip N; port 2: load, tap of strip 1\n";
  out += "# HZ S RI R " + number(sp.z1_ohm) + "\n";
  if (v2) {
    out += "[Number of Ports] 2\n";
    out += "[Two-Port Data Order] 21_12\n";
    out += "[Number of Frequencies] " + std::to_string(sp.f_hz.size()) + "\n";
    out += "[Reference] " + number(sp.z1_ohm) + " " + number(sp.z2_ohm) + "\n";
    out += "[Network Data]\n";
  }
  data_lines(out, sp);
  if (v2) out += "[End]\n";
  return out;
}

int write_touchstone(const std::string& path, const SParameters& sp, std::string_view comment,
                     const TouchstoneFormat& format) {
  return lorvexad::replace_file_at(path, format_touchstone(sp, comment, format));
}

namespace {

std::string upper(std::string t) {
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return t;
}

}  // namespace

std::optional<SParameters> parse_touchstone(std::string_view text, std::string& error) {
  SParameters sp;
  double f_scale = 1e9;  // GHz unless the option line says otherwise
  std::string form = "MA";
  bool option_seen = false, order_21_12 = true, ended = false;
  int frequencies = -1;
  std::optional<double> r_option;
  std::optional<std::pair<double, double>> reference;
  std::vector<double> values;
  std::istringstream in{std::string(text)};
  std::string line;
  bool pending_reference = false;
  while (std::getline(in, line)) {
    if (const auto bang = line.find('!'); bang != std::string::npos) line.erase(bang);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream words(line);
    if (pending_reference) {  // [Reference] may continue on the next line
      double z = 0.0;
      if (!(words >> z)) {
        error = "[Reference] needs two resistances";
        return std::nullopt;
      }
      reference->second = z;
      pending_reference = false;
      continue;
    }
    const std::string head = upper(line.substr(line.find_first_not_of(" \t")));
    if (head[0] == '[') {
      const std::size_t close = head.find(']');
      const std::string key = head.substr(0, close + 1);
      std::istringstream rest(line.substr(line.find(']') + 1));
      if (key == "[VERSION]") {
      } else if (key == "[NUMBER OF PORTS]") {
        int n = 0;
        if (!(rest >> n) || n != 2) {
          error = "only two-port files are read";
          return std::nullopt;
        }
      } else if (key == "[TWO-PORT DATA ORDER]") {
        std::string order;
        rest >> order;
        order_21_12 = order == "21_12";
        if (!order_21_12 && order != "12_21") {
          error = "unknown [Two-Port Data Order] " + order;
          return std::nullopt;
        }
      } else if (key == "[NUMBER OF FREQUENCIES]") {
        rest >> frequencies;
      } else if (key == "[REFERENCE]") {
        double a = 0.0, b = 0.0;
        if (!(rest >> a)) {
          error = "[Reference] needs two resistances";
          return std::nullopt;
        }
        reference = {a, a};
        if (rest >> b) reference->second = b; else pending_reference = true;
      } else if (key == "[END]") {
        ended = true;
      } else if (key != "[NETWORK DATA]") {
        error = "keyword " + key + " is not read";
        return std::nullopt;
      }
      continue;
    }
    if (head[0] == '#') {
      std::istringstream option(head.substr(1));
      std::string word;
      while (option >> word) {
        word = upper(word);
        if (word == "HZ") f_scale = 1.0;
        else if (word == "KHZ") f_scale = 1e3;
        else if (word == "MHZ") f_scale = 1e6;
        else if (word == "GHZ") f_scale = 1e9;
        else if (word == "RI" || word == "MA" || word == "DB") form = word;
        else if (word == "R") {
          double z = 0.0;
          if (!(option >> z)) {
            error = "the option line's R needs a value";
            return std::nullopt;
          }
          r_option = z;
        } else if (word != "S") {
          error = "the option line's " + word + " is not read (S-parameters only)";
          return std::nullopt;
        }
      }
      option_seen = true;
      continue;
    }
    if (ended) continue;
    double v = 0.0;
    while (words >> v) values.push_back(v);
    if (!words.eof()) {
      error = "not a number in: " + line;
      return std::nullopt;
    }
  }
  if (!option_seen) {
    error = "no option line";
    return std::nullopt;
  }
  if (values.size() % 9 != 0) {
    error = "the data are not whole lines of a frequency and four pairs";
    return std::nullopt;
  }
  const double r = r_option.value_or(50.0);
  sp.z1_ohm = reference ? reference->first : r;
  sp.z2_ohm = reference ? reference->second : r;
  for (std::size_t i = 0; i < values.size(); i += 9) {
    // The format's frequencies rise from line to line; every sweep here
    // (edges, extraction, interpolation) is read in that order.
    if (values[i] < 0.0 || (!sp.f_hz.empty() && values[i] * f_scale <= sp.f_hz.back())) {
      error = "frequencies do not rise: " + std::to_string(values[i]) + " after " +
              (sp.f_hz.empty() ? std::string("none") : std::to_string(sp.f_hz.back() / f_scale));
      return std::nullopt;
    }
    sp.f_hz.push_back(values[i] * f_scale);
    std::complex<double> e[4];
    for (int j = 0; j < 4; ++j) {
      const double a = values[i + 1 + 2 * j], b = values[i + 2 + 2 * j];
      if (form == "RI") e[j] = {a, b};
      else {
        const double mag = form == "DB" ? std::pow(10.0, a / 20.0) : a;
        e[j] = std::polar(mag, b * std::numbers::pi / 180.0);
      }
    }
    Eigen::Matrix2cd s;
    s(0, 0) = e[0];
    s(1, 0) = order_21_12 ? e[1] : e[2];
    s(0, 1) = order_21_12 ? e[2] : e[1];
    s(1, 1) = e[3];
    sp.s.push_back(s);
  }
  if (frequencies >= 0 && static_cast<std::size_t>(frequencies) != sp.f_hz.size()) {
    error = "[Number of Frequencies] " + std::to_string(frequencies) + " but " +
            std::to_string(sp.f_hz.size()) + " data lines";
    return std::nullopt;
  }
  return sp;
}

}  // namespace analysis
