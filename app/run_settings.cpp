#include "app/run_settings.h"

#include <charconv>
#include <cctype>
#include <cstdio>

#include "app/option_manners.h"
#include "app/response_outputs.h"
#include "i18n/tr.h"
#include "platform/text/number_text.h"
#include "textui/screen.h"

namespace lorvexad {
namespace {

// A real within lo..hi, named by its option in the refusal.
bool real_option(const std::optional<std::string>& text, const char* option, double lo,
                 double hi, const char* unit, double& value, std::string& message) {
  if (!text) return true;
  double v = 0.0;
  if (!parse_option_real(*text, v) && !textui::real_beyond_double(*text)) {
    message = std::string("lorvexad: ") + option + " " + *text + ": " + i18n::tr("не число");
    return false;
  }
  if (textui::real_beyond_double(*text) || v < lo || v > hi) {
    message = std::string("lorvexad: ") + option + " " + *text + ": " +
              i18n::format(i18n::tr("вне допустимого диапазона %s..%s"), number_text(lo).c_str(),
                           number_text(hi).c_str()) +
              (*unit ? " " : "") + i18n::tr(unit);
    return false;
  }
  value = v == 0.0 ? 0.0 : v;  // "-0" is zero, not a negative zero to echo
  return true;
}

// A whole number within lo..hi.
bool int_option(const std::optional<std::string>& text, const char* option, long long lo,
                long long hi, long long& value, std::string& message) {
  if (!text) return true;
  long long v = 0;
  const std::string& t = *text;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || v < lo || v > hi) {
    message = std::string("lorvexad: ") + option + " " + t + ": " +
              i18n::format(i18n::tr("целое число в диапазоне %lld..%lld"), lo, hi);
    return false;
  }
  value = v;
  return true;
}

// The series, the sensitivity and the yield options.
bool tolerance_settings(const SharedOptions& o, RunSettings& s, std::string& message) {
  if (o.cs_series) {
    std::string lower;
    for (char c : *o.cs_series) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "none") {
      s.cs_series.reset();
    } else if (const auto e = tolerance::parse_e_series(*o.cs_series)) {
      s.cs_series = e;
    } else {
      message = "lorvexad: --cs-series " + *o.cs_series + ": " + i18n::tr("допустимо E6, E12, E24, E48, E96 или none");
      return false;
    }
    if (s.cs_series && s.method != Method::accurate) {
      message = std::string("lorvexad: ") + i18n::tr("--cs-series задается только с --method accurate");
      return false;
    }
  }
  s.sensitivity = o.sensitivity;
  tolerance::YieldSettings& y = s.yield;
  long long n = 0, seed = 1;
  if (!int_option(o.yield, "--yield", 1, 100000, n, message)) return false;
  if (!int_option(o.yield_seed, "--yield-seed", 0, 4294967295LL, seed, message)) return false;
  y.samples = static_cast<int>(n);
  y.seed = static_cast<std::uint64_t>(seed);
  if (o.yield_dist) {
    if (*o.yield_dist == "normal") y.distribution = tolerance::Distribution::normal;
    else if (*o.yield_dist == "uniform") y.distribution = tolerance::Distribution::uniform;
    else {
      message = "lorvexad: --yield-dist " + *o.yield_dist + ": " + i18n::tr("допустимо normal или uniform");
      return false;
    }
  }
  tolerance::Tolerances& t = y.tol;
  if (!real_option(o.er_tol, "--er-tol", 0.0, 5.0, "", t.er, message)) return false;
  if (!real_option(o.h_tol_pct, "--h-tol-pct", 0.0, 50.0, "%", t.h_pct, message)) return false;
  if (!real_option(o.etch_tol_mm, "--etch-tol-mm", 0.0, 1.0, N_("мм"), t.etch_mm, message)) return false;
  if (!real_option(o.tap_tol_mm, "--tap-tol-mm", 0.0, 10.0, N_("мм"), t.tap_mm, message)) return false;
  if (o.cs_tol_pf && o.cs_tol_pct) {
    message = std::string("lorvexad: ") + i18n::tr("--cs-tol-pf и --cs-tol-pct вместе невозможны: задайте один допуск Cs");
    return false;
  }
  double v = 0.0;
  if (!real_option(o.cs_tol_pf, "--cs-tol-pf", 0.0, 100.0, N_("пФ"), v, message)) return false;
  if (o.cs_tol_pf) t.cs_pf = v;
  if (!real_option(o.cs_tol_pct, "--cs-tol-pct", 0.0, 50.0, "%", v, message)) return false;
  if (o.cs_tol_pct) t.cs_pct = v;
  if (!real_option(o.yield_edge_pct, "--yield-edge-pct", 0.0, 100.0, "%", y.edge_pct, message)) return false;
  if (!real_option(o.yield_loss_db, "--yield-loss-db", 0.0, 100.0, N_("дБ"), y.loss_db, message)) return false;
  const bool yield_options = o.yield_seed || o.yield_dist || o.er_tol || o.h_tol_pct || o.etch_tol_mm ||
                             o.tap_tol_mm || o.cs_tol_pf || o.cs_tol_pct || o.yield_edge_pct || o.yield_loss_db;
  if (yield_options && !o.yield) {
    message = std::string("lorvexad: ") + i18n::tr("допуски и параметры выхода годных задаются вместе с --yield N");
    return false;
  }
  if (o.yield && s.method != Method::accurate) {
    message = std::string("lorvexad: ") + i18n::tr("--yield задается только с --method accurate");
    return false;
  }
  // The tolerance figures take a capacitor per strip, which the lines model
  // does and the board model does not yet: they are computed there, and a
  // design made in the board model would be judged in another network.
  if ((o.yield || o.sensitivity) && s.analysis.model != analysis::Model::lines) {
    message = std::string("lorvexad: ") +
              i18n::format(i18n::tr("%s считается в модели линий: задайте --model lines"),
                           o.yield ? "--yield" : "--sensitivity");
    return false;
  }
  return true;
}

}  // namespace

#define CLASSIC_WARNING_TEXT                                                              \
  "топология классического метода, изготовленная, не дает заказанной АЧХ (проверьте "     \
  "--analyse); заказанную АЧХ дает --method accurate"
const char* const CLASSIC_WARNING = N_(
    "топология классического метода, изготовленная, не дает заказанной АЧХ (проверьте "
    "--analyse); заказанную АЧХ дает --method accurate");
const char* const CLASSIC_EXPORT_NOTE = "lorvexad: " CLASSIC_WARNING_TEXT "\n";
#undef CLASSIC_WARNING_TEXT

std::string classic_warning_line() {
  return std::string("lorvexad: ") + i18n::tr(CLASSIC_WARNING) + "\n";
}

const char* method_name(Method method) {
  return method == Method::accurate ? "accurate" : "classic";
}

bool settings_from_options(const SharedOptions& o, bool form, RunSettings& s,
                           std::string& message) {
  if (o.method) {
    const std::string method = ascii_lower(*o.method);
    if (method == method_name(Method::classic)) {
      s.method = Method::classic;
    } else if (method == method_name(Method::accurate)) {
      s.method = Method::accurate;
    } else {
      message = "lorvexad: --method " + *o.method + ": " + i18n::tr("допустимо classic или accurate");
      return false;
    }
  }
  if (!real_option(o.er, "--er", 1.0, 20.0, "", s.substrate.er, message)) return false;
  // The classic coupled-line table holds for glass-epoxy alone.
  if (s.method == Method::classic && s.substrate.er != ER_SUBSTRATE) {
    message = "lorvexad: --er " + *o.er +
              ": " + i18n::tr("классический метод считает только для Er = 4.8 (его таблица связи — для "
                              "стеклотекстолита); другое Er — с --method accurate");
    return false;
  }
  if (!real_option(o.tand, "--tand", 0.0, 0.1, "", s.substrate.tand, message)) return false;
  if (!real_option(o.copper_um, "--copper-um", 0.0, 200.0, N_("мкм"), s.substrate.copper_um,
                   message))
    return false;
  if (!real_option(o.min_gap, "--min-gap", 0.05, 10.0, N_("мм"), s.min_gap_mm, message))
    return false;
  if (o.min_gap && s.method != Method::accurate) {
    message = std::string("lorvexad: ") + i18n::tr("--min-gap задается только с --method accurate");
    return false;
  }
  if (!real_option(o.max_edge_error, "--max-edge-error-pct", 0.5, 20.0, "%",
                   s.targets.edge_error_pct, message) ||
      !real_option(o.max_passband_dev, "--max-passband-dev-db", 0.1, 3.0, N_("дБ"),
                   s.targets.passband_dev_db, message))
    return false;
  for (const auto& [given, name] : {std::pair{o.max_edge_error.has_value(), "--max-edge-error-pct"},
                                    std::pair{o.max_passband_dev.has_value(), "--max-passband-dev-db"}})
    if (given && s.method != Method::accurate) {
      message = std::string("lorvexad: ") +
                i18n::format(i18n::tr("%s задается только с --method accurate"), name);
      return false;
    }

  s.analysis.lossless = o.lossless;
  double f = 0.0;
  if (o.f_start) {
    if (!real_option(o.f_start, "--f-start", 1e-3, 1e6, N_("МГц"), f, message)) return false;
    s.analysis.f_start_mhz = f;
  }
  if (o.f_stop) {
    if (!real_option(o.f_stop, "--f-stop", 1e-3, 1e6, N_("МГц"), f, message)) return false;
    s.analysis.f_stop_mhz = f;
  }
  if (s.analysis.f_start_mhz && s.analysis.f_stop_mhz &&
      !(*s.analysis.f_stop_mhz > *s.analysis.f_start_mhz)) {
    message = "lorvexad: --f-stop " + *o.f_stop + ": " +
                i18n::format(i18n::tr("должна быть выше --f-start %s"), o.f_start->c_str());
    return false;
  }
  if (o.points) {
    int n = 0;
    const std::string& t = *o.points;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || end != t.data() + t.size() || n < 2 || n > 100001) {
      message = "lorvexad: --points " + t + ": " + i18n::tr("целое число в диапазоне 2..100001");
      return false;
    }
    s.analysis.points = n;
  }
  if (o.model) {
    if (*o.model == "board") {
      s.analysis.model = analysis::Model::board;
    } else if (*o.model == "lines") {
      s.analysis.model = analysis::Model::lines;
    } else {
      message = "lorvexad: --model " + *o.model + ": " + i18n::tr("допустимо board или lines");
      return false;
    }
  }
  if (o.cs_esl_nh) {
    double esl = 0.0;
    if (!real_option(o.cs_esl_nh, "--cs-esl-nh", 0.0, 5.0, N_("нГн"), esl, message)) return false;
    s.analysis.cs_esl_nh = esl;
  }
  if (!real_option(o.cs_q, "--cs-q", 10.0, 100000.0, "", s.analysis.cap_q, message)) return false;
  if (o.touchstone_version) {
    const std::string& v = *o.touchstone_version;
    if (v != "1" && v != "2") {
      message = "lorvexad: --touchstone-version " + v + ": " + i18n::tr("допустимо 1 или 2");
      return false;
    }
    s.touchstone.version = v[0] - '0';
  }
  if (o.touchstone_ref) {
    double ref = 0.0;
    if (!real_option(o.touchstone_ref, "--touchstone-ref", 1.0, 1000.0, N_("Ом"), ref, message))
      return false;
    s.touchstone.reference_ohm = ref;
  }
  if (form && o.analyse) {
    message = std::string("lorvexad: ") + i18n::tr("--analyse задается только с командой design; в форме — --show-response");
    return false;
  }
  layout_export::ExportOptions& e = s.export_options;
  if (!real_option(o.via_drill, "--via-drill", 0.1, 5.0, N_("мм"), e.via_drill_mm, message)) return false;
  if (!real_option(o.via_pitch, "--via-pitch", 0.2, 20.0, N_("мм"), e.via_pitch_mm, message)) return false;
  // At least twice the copper-to-edge clearance: the footprint's feed pads
  // run from the strips to that clearance and keep half the margin.
  if (!real_option(o.margin, "--margin", 2.0 * layout_export::COPPER_TO_EDGE_MM, 100.0, N_("мм"),
                   e.margin_mm, message))
    return false;
  if (o.cap_size) {
    if (*o.cap_size == "0603") e.cap = layout_export::CapSize::c0603;
    else if (*o.cap_size == "0805") e.cap = layout_export::CapSize::c0805;
    else if (*o.cap_size == "1206") e.cap = layout_export::CapSize::c1206;
    else {
      message = "lorvexad: --cap-size " + *o.cap_size + ": " + i18n::tr("допустимо 0603, 0805 или 1206");
      return false;
    }
  }
  if (const auto why = layout_export::check_options(e)) {
    message = "lorvexad: " + *why;
    return false;
  }
  s.analysis.board = e;  // the board model reads the board the export draws
  // Each file in the format its name says.
  const std::pair<const char*, const std::optional<std::string>*> files[] = {
      {"--s2p", &o.s2p}, {"--plot", &o.plot},   {"--csv", &o.csv},
      {"--report", &o.report}, {"--kicad", &o.kicad}, {"--svg", &o.svg}};
  for (const auto& [option, path] : files) {
    if (!*path) continue;
    if (const auto why = extension_refusal(option, **path)) {
      message = *why;
      return false;
    }
  }
  if (!fullwave_settings_from(o.fullwave, s.fullwave, message)) return false;
  // The full-wave model draws no ESL: an ESL asked for is refused, the
  // default's typical value gives way to 0 there.
  s.fullwave.cs_esl_nh = s.analysis.cs_esl_nh.value_or(0.0);
  if (const std::string why = fullwave_esl_refusal(s.fullwave) +
                        fullwave_tune_refusal(s.fullwave, s.method == Method::accurate);
      !why.empty()) {
    message = why;
    return false;
  }
  s.gerber = o.gerber;
  s.kicad = o.kicad;
  s.svg = o.svg;
  if (!response_output_options(o, s, message)) return false;
  s.s2p = o.s2p;
  s.show_response = o.show_response;
  s.analyse = o.analyse || o.s2p || o.plot || o.csv || o.report || o.show_response;
  return tolerance_settings(o, s, message);
}

}  // namespace lorvexad
