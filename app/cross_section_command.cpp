/*
 * Solves the field of one to eight parallel strips on a grounded slab and reports their
 * capacitance matrices as text and, on request, as JSON. run_cross_section_command parses the
 * options, has check_inputs turn them into an Inputs, checks the JSON's path, solves, builds both
 * reports side by side, then writes the file and prints the text. The readers return false with a
 * finished message and print nothing themselves. Capacitances stay in F/m until they are written
 * out in pF/m. Impedances are added only for a single strip or for two of equal width.
 */
#include "app/cross_section_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "analysis/cross_section.h"
#include "app/design_outputs.h"
#include "app/option_manners.h"
#include "app/option_parser.h"
#include "platform/text/number_text.h"
#include "textui/screen.h"
#include "i18n/tr.h"

namespace lorvexad {
namespace {

using json = nlohmann::ordered_json;
using i18n::tr;

constexpr const char* PREFIX = "lorvexad cross-section: ";
constexpr int MAX_LIST = 8;                       // strips the command takes
// The limits of the slab's height are absolute; those of widths and gaps are derived from the
// height given.
constexpr double H_MIN_MM = 0.05, H_MAX_MM = 10.0;
constexpr double ER_MIN = 1.0, ER_MAX = 20.0;
// A thin slab lowers this limit further, in check_inputs.
constexpr double COPPER_MAX_UM = 200.0;

const char* const FOOTER = N_(
    "\nПолоски бесконечной длины на заземленной подложке под открытым воздухом;\n"
    "квазистатическое поле (метод конечных объемов, граница в 1000 h, три сетки\n"
    "с экстраполяцией). Без дисперсии, потерь и концов полосок.\n"
    "\nПример:\n"
    "  lorvexad cross-section --widths 2.5,2.5 --gaps 0.5 --thickness 1.5 --er 4.8\n"
    "\nЧисла - с точкой или с запятой (--thickness 1,5 - то же, что 1.5). В списках\n"
    "--widths и --gaps запятая разделяет значения, а десятичная - только точка:\n"
    "--widths 2,5 - две полоски, 2 и 5 мм; --widths 2.5 - одна полоска 2.5 мм.\n"
    "\nКоды выхода: 0 расчет выполнен, 2 ошибка в параметрах (ничего не записано),\n"
    "3 решение не получено, 4 файл не записан.\n");

// What a list's count refusal adds when its commas may have been meant as
// decimal commas.
constexpr const char* LIST_COMMAS = N_(
    " (в списке \",\" разделяет значения, десятичная точка - \".\": --widths 2,5 - две "
    "полоски, 2 и 5 мм)");

// Empty when the list has no comma, so callers can append the result without a test.
std::string comma_hint(const std::string& list) {
  return list.find(',') != std::string::npos ? tr(LIST_COMMAS) : "";
}

std::string out_of_range(const char* option, const std::string& value, double lo, double hi,
                         const char* unit) {
  return out_of_range_message(PREFIX, option, value, lo, hi, unit);
}

// One real as the form reads it (digits, a decimal point), within lo..hi. A
// single number may have a decimal comma instead ("1,5"); a list's items
// come here split at their commas.
bool read_one(const std::string& text, const char* option, double lo, double hi,
              const char* unit, double& value, std::string& message, bool in_list = false) {
  double v = 0.0;
  // The finite test can't be left to the range test below: every comparison with NaN is false, so
  // NaN would pass as within lo..hi.
  if (!parse_option_real(text, v) || !std::isfinite(v)) {
    message = std::string(PREFIX) + option + " " + text + ": " + tr("не число") +
              (in_list ? tr(" (значения через \",\", десятичная точка - \".\")") : "");
    return false;
  }
  if (v < lo || v > hi) {
    message = out_of_range(option, text, lo, hi, unit);
    return false;
  }
  // Set only on success: after a refusal the caller's value, such as a default in Inputs, is
  // unchanged.
  value = v;
  return true;
}

// A list "a,b,c" of reals, each within lo..hi.
bool read_list(const std::string& text, const char* option, double lo, double hi,
               std::vector<double>& values, std::string& message) {
  // After a refusal values may hold the items read before the bad one, so it is of use only when
  // true is returned.
  values.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the length is npos and the item runs to the end. "2,5" gives "2"
    // (start 0, comma at 1), then "5" (start 2, no comma), so values becomes {2, 5}.
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    double v = 0.0;
    // Catches an empty list, a leading comma, two in a row and a trailing one. In "2," start is 2
    // after the comma, the text's own length, where substr still gives an empty string.
    if (item.empty()) {
      message = std::string(PREFIX) + option + " " + text +
                ": " + tr("пустое значение в списке (значения через \",\", десятичная точка - \".\")");
      return false;
    }
    // An item that is no number already gets read_one's remark on separators. The hint on commas
    // is added only when the item reads as a number and so failed on its range; it is parsed again
    // because read_one leaves v alone on failure.
    if (!read_one(item, option, lo, hi, N_("мм"), v, message, true)) {
      // "0,5" read as 0 and 5: say how lists read.
      if (parse_option_real(item, v) && std::isfinite(v)) message += comma_hint(text);
      return false;
    }
    values.push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The defaults stand for options left out; the widths have none and must be given. Once
// check_inputs has returned true, gaps_mm holds one value fewer than widths_mm, and is empty for a
// single strip.
struct Inputs {
  std::vector<double> widths_mm, gaps_mm;
  double h_mm = 1.5, er = 4.8, copper_um = 35.0;
};

bool check_inputs(const std::optional<std::string>& widths, const std::optional<std::string>& gaps,
                  const std::optional<std::string>& thickness, const std::optional<std::string>& er,
                  const std::optional<std::string>& copper, Inputs& in, std::string& message) {
  // The thickness is read first, because the limits of the copper, the widths and the gaps are all
  // worked out from h_mm.
  if (thickness && !read_one(*thickness, "--thickness", H_MIN_MM, H_MAX_MM, N_("мм"), in.h_mm, message))
    return false;
  if (er && !read_one(*er, "--er", ER_MIN, ER_MAX, "", in.er, message)) return false;
  // 1000 h_mm is the slab's height in µm, so the copper can't be thicker than the slab. At h = 0.1
  // mm the limit is 100 µm; at 1.5 mm it is COPPER_MAX_UM, 200. The default of 35 µm needs no
  // check, as the thinnest slab, 0.05 mm, still allows 50.
  const double copper_max = std::min(COPPER_MAX_UM, 1000.0 * in.h_mm);
  if (copper && !read_one(*copper, "--copper-um", 0.0, copper_max, N_("мкм"), in.copper_um, message))
    return false;
  if (!widths) {
    message = std::string(PREFIX) + i18n::format(tr("не задан обязательный параметр %s"), "--widths");
    return false;
  }
  // What the field solver's mesh holds, in slab heights.
  const double lo = analysis::MIN_FEATURE_H * in.h_mm, hi = analysis::MAX_FEATURE_H * in.h_mm;
  if (!read_list(*widths, "--widths", lo, hi, in.widths_mm, message)) return false;
  // At least 1 here, since read_list refuses an empty list.
  const int n = static_cast<int>(in.widths_mm.size());
  if (n > MAX_LIST) {
    message = std::string(PREFIX) + "--widths " + *widths + ": " +
              i18n::format(tr("значений %d, допустимо 1..%d"), n, MAX_LIST);
    return false;
  }
  if (n == 1 && gaps) {
    message = std::string(PREFIX) + "--gaps " + *gaps + ": " + tr("у одной полоски зазоров нет") +
              comma_hint(*gaps);
    return false;
  }
  if (n > 1) {
    // The hint looks at the widths: --widths 2,5 with no gaps may have been meant as one strip of
    // 2.5 mm.
    if (!gaps) {
      message = std::string(PREFIX) +
                i18n::format(tr("не задан --gaps: полосок %d, нужно зазоров: %d"), n, n - 1) +
                comma_hint(*widths);
      return false;
    }
    if (!read_list(*gaps, "--gaps", lo, hi, in.gaps_mm, message)) return false;
    // Gaps lie between neighbours, so three strips need two. A decimal comma can miscount them:
    // --gaps 1,5 for two strips holds two values where one is needed.
    if (static_cast<int>(in.gaps_mm.size()) != n - 1) {
      message = std::string(PREFIX) + "--gaps " + *gaps + ": " +
                i18n::format(tr("значений %zu, а при %d полосках нужно ровно N-1 = %d"),
                             in.gaps_mm.size(), n, n - 1) +
                comma_hint(*gaps);
      return false;
    }
  }
  return true;
}

// Figures of a line or of a mode from its capacitance per unit length with the
// substrate and in air: Z0 = 1 / (c0 sqrt(C C_air)), eeff = C / C_air.
struct LineMode {
  double z0_ohm, eeff;
};
// With C = 100 pF/m and C_air = 25 pF/m, eeff is 4 and Z0 is 1 / (3e8 * 5e-11), about 66.7 ohm.
// Both arguments have to be in F/m.
LineMode mode_of(double c_f_per_m, double c_air_f_per_m) {
  return {analysis::line_impedance_ohm(c_f_per_m, c_air_f_per_m),
          analysis::effective_permittivity(c_f_per_m, c_air_f_per_m)};
}

json matrix_json(const Eigen::MatrixXd& m_f_per_m) {
  json rows = json::array();
  for (Eigen::Index i = 0; i < m_f_per_m.rows(); ++i) {
    json row = json::array();
    // The factor turns F/m into pF/m: 1.2e-10 is written as 120. Rows and columns follow the order
    // of the widths as typed.
    for (Eigen::Index j = 0; j < m_f_per_m.cols(); ++j) row.push_back(m_f_per_m(i, j) * 1e12);
    rows.push_back(row);
  }
  return rows;
}

std::string matrix_text(const Eigen::MatrixXd& m_f_per_m) {
  std::string out;
  char buf[32];
  for (Eigen::Index i = 0; i < m_f_per_m.rows(); ++i) {
    for (Eigen::Index j = 0; j < m_f_per_m.cols(); ++j) {
      // The blank before the field keeps two numbers apart even when one fills all 11 places.
      std::snprintf(buf, sizeof buf, " %11.5f", m_f_per_m(i, j) * 1e12);
      out += buf;
    }
    out += "\n";
  }
  return out;
}

// `text` broken into lines of at most `width` characters (UTF-8 counted by
// character) at blanks, each line after the first indented by `indent` blanks.
std::string wrapped(const std::string& text, std::size_t width, std::size_t indent) {
  auto chars = [](const std::string& t) {
    std::size_t n = 0;
    // Counts the bytes that don't continue a UTF-8 character (those not of the form 10xxxxxx):
    // "мм" is 4 bytes and counts as 2.
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return n;
  };
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 is the blank to be put before the word. With width 10 and indent 2, "abcd efgh ij"
    // keeps "abcd efgh" (9 characters), while "ij" would make 12 and starts the next line as "
    // ij". A word longer than the width is not cut.
    if (!line.empty() && chars(line) + 1 + chars(word) > width) {
      out += line + "\n";
      line = std::string(indent, ' ');
    } else if (!line.empty() && line.find_first_not_of(' ') != std::string::npos) {
      line += ' ';
    }
    line += word;
    start = end + 1;
  }
  // The last line is still in line when the loop ends; an empty text gives a single line end.
  return out + line + "\n";
}

std::string list_text(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += (s.empty() ? "" : ", ") + number_text(x);
  return s;
}

constexpr const char* MODEL = N_(
    "квазистатика, метод конечных объемов, граница в 1000 h (или в 10 ширинах сечения), "
    "экстраполяция по трем сеткам; погрешность относительно открытого пространства: "
    "собственные емкости 0.1 %, взаимные не меньше 1 % диагонали 0.5 %, более слабые 2 % "
    "(сверено с методом моментов для полосок нулевой толщины; медь конечной толщины - "
    "по сходимости в удалении границы)");
constexpr const char* UNEQUAL_NOTE = N_(
    "ширины полосок не равны: четная и нечетная волны не определены, приведены только матрицы");

// Characters, not bytes, of a UTF-8 text: the hanging indent under a label.
std::size_t shown_width(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

int run_cross_section_command(int argc, const char* const* argv, const CliIo& io) {
  CLI::App app{"lorvexad " + std::string(program_version()) + " cross-section - " +
                   CROSS_SECTION_SUMMARY + ".",
               "lorvexad cross-section"};
  app.set_help_flag();
  // Unknown arguments are kept rather than thrown on, so they can be refused further down, after
  // --help has been answered.
  app.allow_extras();
  app.footer(FOOTER);
  std::optional<std::string> widths, gaps, thickness, er, copper, json_path;
  bool help = false;
  add_table_options(app, CROSS_SECTION, [&](std::string_view name) -> OptionTarget {
    const std::pair<const char*, std::optional<std::string>*> texts[] = {
        {"--widths", &widths}, {"--gaps", &gaps},       {"--thickness", &thickness},
        {"--er", &er},         {"--copper-um", &copper}, {"--json", &json_path}};
    for (const auto& [n, to] : texts)
      if (name == n) return {to, nullptr};
    // Any name outside the list other than --help gets two null pointers, so a new option of this
    // command needs a row above.
    return {nullptr, name == "--help" ? &help : nullptr};
  });
  russian_labels(app);

  // Prints the refusal and returns the code, so a caller can refuse in one return statement.
  auto usage = [&](const std::string& message) {
    io.err(message + "\n");
    io.err(std::string(tr("Справка: ")) + "lorvexad cross-section --help\n");
    return EXIT_USAGE;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    const std::string what = e.what();
    return usage(std::string(PREFIX) + i18n::format(tr("параметру %s нужно значение"),
                                                    what.substr(0, what.find(':')).c_str()));
  } catch (const CLI::ParseError& e) {
    return usage(std::string(PREFIX) + i18n::format(tr("ошибка в командной строке (%s)"), e.what()));
  }
  if (help) {
    translate_help(app);
    app.description("lorvexad " + std::string(program_version()) + " cross-section - " +
                    tr(CROSS_SECTION_SUMMARY) + ".");
    io.out(app.help());
    // The caller still checks that standard output took the text before it ends with this code.
    return EXIT_OK;
  }
  if (!app.remaining().empty()) {
    const std::string arg = app.remaining().front();
    // A word without a leading dash can't be a misspelled option, so no nearest name is offered
    // for it.
    if (arg.empty() || arg[0] != '-')
      return usage(std::string(PREFIX) + i18n::format(tr("лишний аргумент %s"), arg.c_str()));
    std::string m = std::string(PREFIX) + i18n::format(tr("неизвестный параметр %s"), arg.c_str());
    if (const auto near = nearest_name(arg, option_names(CROSS_SECTION)))
      m += "; " + i18n::format(tr("может быть, %s?"), near->c_str());
    return usage(m);
  }
  Inputs in;
  std::string message;
  if (!check_inputs(widths, gaps, thickness, er, copper, in, message)) return usage(message);
  // The JSON's path checked (its temporary made) before the solve.
  OutputSet outputs(stdout_sink(io));
  // The name "--json" is the key under which the text is handed over after the solve, so both
  // places have to use the same one.
  if (json_path) outputs.add_file("--json", *json_path);
  if (const int code = check_outputs(outputs, PREFIX, io); code != EXIT_OK) return code;

  analysis::CrossSection xs;
  xs.er = in.er;
  xs.h_mm = in.h_mm;
  // From µm to the mm of the other lengths: 35 becomes 0.035.
  xs.t_mm = in.copper_um / 1000.0;
  xs.width_mm = in.widths_mm;
  xs.gap_mm = in.gaps_mm;
  const analysis::CapacitanceMatrices c = analysis::solve_cross_section(xs);
  const int n = static_cast<int>(in.widths_mm.size());
  // A solve that failed is known by the matrix's size, which is then not n rows. The command stops
  // before either report is built, which also keeps the element reads below within bounds.
  if (c.c_f_per_m.rows() != n) {
    io.err(std::string(PREFIX) + tr("решение поля не получено") + "\n");
    return EXIT_DESIGN_STOPPED;
  }

  json doc;
  doc["program"] = "lorvexad";
  doc["version"] = program_version();
  // The values as used, defaults included, so the file states the whole problem even when options
  // were left out.
  doc["inputs"] = {{"widths_mm", in.widths_mm}, {"gaps_mm", in.gaps_mm},
                   {"thickness_mm", in.h_mm},   {"er", in.er},
                   {"copper_um", in.copper_um}};
  doc["c_pf_per_m"] = matrix_json(c.c_f_per_m);
  doc["c_air_pf_per_m"] = matrix_json(c.c_air_f_per_m);
  std::string text_out =
      i18n::format(tr("Полосок %d, ширины %s мм"), n, list_text(in.widths_mm).c_str()) +
      (n > 1 ? i18n::format(tr(", зазоры %s мм"), list_text(in.gaps_mm).c_str()) : "") + "\n" +
      i18n::format(tr("Подложка h = %s мм, εr = %s, медь %s мкм"), number_text(in.h_mm).c_str(),
                   number_text(in.er).c_str(), number_text(in.copper_um).c_str()) +
      "\n\n" + tr("Матрица емкостей с подложкой, пФ/м:") + "\n" + matrix_text(c.c_f_per_m) + "\n" +
      tr("Матрица емкостей в воздухе, пФ/м:") + "\n" + matrix_text(c.c_air_f_per_m);
  if (n == 1) {
    const LineMode m = mode_of(c.c_f_per_m(0, 0), c.c_air_f_per_m(0, 0));
    doc["z0_ohm"] = m.z0_ohm;
    doc["eeff"] = m.eeff;
    text_out += i18n::format(tr("\nZ0 = %.3f Ом, εэфф = %.4f\n"), m.z0_ohm, m.eeff);
  } else if (n == 2 && in.widths_mm[0] == in.widths_mm[1]) {
    // Per line of the pair: even mode C11 + C12, odd mode C11 - C12 (C12 < 0);
    // the two self terms are equal by symmetry, their mean taken.
    const auto& m = c.c_f_per_m;
    const auto& a = c.c_air_f_per_m;
    // With self terms of 120 and C12 = -10 pF/m the even mode has 110 and the odd mode 130. The
    // air matrix is combined in the same way, as each mode needs its own C_air.
    const double self = 0.5 * (m(0, 0) + m(1, 1)), self_air = 0.5 * (a(0, 0) + a(1, 1));
    const LineMode even = mode_of(self + m(0, 1), self_air + a(0, 1));
    const LineMode odd = mode_of(self - m(0, 1), self_air - a(0, 1));
    doc["z0_even_ohm"] = even.z0_ohm;
    doc["z0_odd_ohm"] = odd.z0_ohm;
    doc["eeff_even"] = even.eeff;
    doc["eeff_odd"] = odd.eeff;
    text_out += i18n::format(tr("\nЧетная волна:   Z0 = %.3f Ом, εэфф = %.4f\n"
                                "Нечетная волна: Z0 = %.3f Ом, εэфф = %.4f\n"),
                             even.z0_ohm, even.eeff, odd.z0_ohm, odd.eeff);
  } else if (n == 2) {
    // The widths are compared exactly, so 2.5 and 2.5001 already count as unequal. The note takes
    // the place of the mode figures; three strips or more get the matrices with neither.
    doc["note"] = tr(UNEQUAL_NOTE);
    const std::string label = tr("Примечание: ");
    text_out += "\n" + wrapped(label + tr(UNEQUAL_NOTE), 78, shown_width(label));
  }
  doc["model"] = tr(MODEL);
  const std::string label = tr("Модель: ");
  // The indent is the label's width in characters, not bytes, so the following lines begin under
  // the text after a Cyrillic label too.
  text_out += "\n" + wrapped(label + tr(MODEL), 78, shown_width(label));

  // The dump leaves Cyrillic as it is instead of escaping it, and replaces bytes that are not
  // valid UTF-8, where the default handler would throw.
  if (json_path)
    outputs.set_text("--json", doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
  const int code = commit_outputs(outputs, PREFIX, io, EXIT_OK);
  // With --json - the JSON itself goes to standard output, so the text is left out and a reader
  // gets nothing but JSON. An option not given compares unequal to "-".
  if (json_path == "-") return code;
  // Printed even when the file could not be written: the figures are not lost, and the code still
  // reports the failure.
  io.out(text_out);
  return code;
}

}  // namespace lorvexad
