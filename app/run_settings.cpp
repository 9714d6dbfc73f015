#include "app/run_settings.h"

#include <charconv>
#include <cstdio>

#include "app/option_manners.h"
#include "app/option_table.h"
#include "app/response_outputs.h"
#include "i18n/tr.h"
#include "platform/text/number_text.h"
#include "textui/screen.h"

namespace lorvexad {
namespace {

// A real within lo..hi, named by its option in the refusal.
bool real_option(const std::optional<std::string>& text, const char* option, double lo,
                 double hi, const char* unit, double& value, std::string& message) {
  return !text || read_option_real("lorvexad: ", option, *text, lo, hi, unit, value, message);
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

// The same with the option's range and unit from the option table.
bool real_option(const std::optional<std::string>& text, const char* option, double& value,
                 std::string& message) {
  const OptionSpec& o = option_spec(option);
  return real_option(text, option, o.lo, o.hi, o.unit, value, message);
}
bool int_option(const std::optional<std::string>& text, const char* option, long long& value,
                std::string& message) {
  const OptionSpec& o = option_spec(option);
  return int_option(text, option, static_cast<long long>(o.lo), static_cast<long long>(o.hi),
                    value, message);
}

// The series, the sensitivity and the yield options.
bool tolerance_settings(const SharedOptions& o, RunSettings& s, std::string& message) {
  if (o.cs_series) {
    std::string series;
    if (!word_option(o.cs_series, "--cs-series", series, message)) return false;
    if (series == "none") s.cs_series.reset();
    else s.cs_series = tolerance::parse_e_series(series);
    if (s.cs_series && s.method != Method::accurate) {
      message = std::string("lorvexad: ") + i18n::tr("--cs-series задается только с --method accurate");
      return false;
    }
  }
  s.sensitivity = o.sensitivity;
  tolerance::YieldSettings& y = s.yield;
  long long n = 0, seed = 1;
  if (!int_option(o.yield, "--yield", n, message)) return false;
  if (!int_option(o.yield_seed, "--yield-seed", seed, message)) return false;
  y.samples = static_cast<int>(n);
  y.seed = static_cast<std::uint64_t>(seed);
  std::string dist = "normal";
  if (!word_option(o.yield_dist, "--yield-dist", dist, message)) return false;
  if (o.yield_dist)
    y.distribution = dist == "uniform" ? tolerance::Distribution::uniform : tolerance::Distribution::normal;
  tolerance::Tolerances& t = y.tol;
  if (!real_option(o.er_tol, "--er-tol", t.er, message)) return false;
  if (!real_option(o.h_tol_pct, "--h-tol-pct", t.h_pct, message)) return false;
  if (!real_option(o.etch_tol_mm, "--etch-tol-mm", t.etch_mm, message)) return false;
  if (!real_option(o.tap_tol_mm, "--tap-tol-mm", t.tap_mm, message)) return false;
  if (o.cs_tol_pf && o.cs_tol_pct) {
    message = std::string("lorvexad: ") + i18n::tr("--cs-tol-pf и --cs-tol-pct вместе невозможны: задайте один допуск Cs");
    return false;
  }
  double v = 0.0;
  if (!real_option(o.cs_tol_pf, "--cs-tol-pf", v, message)) return false;
  if (o.cs_tol_pf) t.cs_pf = v;
  if (!real_option(o.cs_tol_pct, "--cs-tol-pct", v, message)) return false;
  if (o.cs_tol_pct) t.cs_pct = v;
  if (!real_option(o.yield_edge_pct, "--yield-edge-pct", y.edge_pct, message)) return false;
  if (!real_option(o.yield_loss_db, "--yield-loss-db", y.loss_db, message)) return false;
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
  std::string method = method_name(Method::classic);
  if (!word_option(o.method, "--method", method, message)) return false;
  s.method = method == method_name(Method::accurate) ? Method::accurate : Method::classic;
  if (!real_option(o.er, "--er", s.substrate.er, message)) return false;
  // The classic coupled-line table holds for glass-epoxy alone.
  if (s.method == Method::classic && s.substrate.er != ER_SUBSTRATE) {
    message = "lorvexad: --er " + *o.er +
              ": " + i18n::tr("классический метод считает только для Er = 4.8 (его таблица связи — для "
                              "стеклотекстолита); другое Er — с --method accurate");
    return false;
  }
  if (!real_option(o.tand, "--tand", s.substrate.tand, message)) return false;
  if (!real_option(o.copper_um, "--copper-um", s.substrate.copper_um, message))
    return false;
  if (!real_option(o.min_gap, "--min-gap", s.min_gap_mm, message))
    return false;
  if (o.min_gap && s.method != Method::accurate) {
    message = std::string("lorvexad: ") + i18n::tr("--min-gap задается только с --method accurate");
    return false;
  }
  if (!real_option(o.max_edge_error, "--max-edge-error-pct", s.targets.edge_error_pct, message) ||
      !real_option(o.max_passband_dev, "--max-passband-dev-db", s.targets.passband_dev_db,
                   message))
    return false;
  for (const auto& [given, name] : {std::pair{o.max_edge_error.has_value(), "--max-edge-error-pct"},
                                    std::pair{o.max_passband_dev.has_value(), "--max-passband-dev-db"}})
    if (given && s.method != Method::accurate) {
      message = std::string("lorvexad: ") +
                i18n::format(i18n::tr("%s задается только с --method accurate"), name);
      return false;
    }

  s.analysis.lossless = o.lossless;
  s.analysis.coupled_ends = o.coupled_ends;
  double f = 0.0;
  if (o.f_start) {
    if (!real_option(o.f_start, "--f-start", f, message)) return false;
    s.analysis.f_start_mhz = f;
  }
  if (o.f_stop) {
    if (!real_option(o.f_stop, "--f-stop", f, message)) return false;
    s.analysis.f_stop_mhz = f;
  }
  if (s.analysis.f_start_mhz && s.analysis.f_stop_mhz &&
      !(*s.analysis.f_stop_mhz > *s.analysis.f_start_mhz)) {
    message = "lorvexad: --f-stop " + *o.f_stop + ": " +
                i18n::format(i18n::tr("должна быть выше --f-start %s"), o.f_start->c_str());
    return false;
  }
  if (o.points) {
    long long n = 0;
    if (!int_option(o.points, "--points", n, message)) return false;
    s.analysis.points = static_cast<int>(n);
  }
  std::string model;
  if (!word_option(o.model, "--model", model, message)) return false;
  if (o.model) s.analysis.model = model == "lines" ? analysis::Model::lines : analysis::Model::board;
  if (o.cs_esl_nh) {
    double esl = 0.0;
    if (!real_option(o.cs_esl_nh, "--cs-esl-nh", esl, message)) return false;
    s.analysis.cs_esl_nh = esl;
  }
  if (!real_option(o.cs_q, "--cs-q", s.analysis.cap_q, message)) return false;
  std::string version;
  if (!word_option(o.touchstone_version, "--touchstone-version", version, message)) return false;
  if (o.touchstone_version) s.touchstone.version = version[0] - '0';
  if (o.touchstone_ref) {
    double ref = 0.0;
    if (!real_option(o.touchstone_ref, "--touchstone-ref", ref, message))
      return false;
    s.touchstone.reference_ohm = ref;
  }
  if (form && o.analyse) {
    message = std::string("lorvexad: ") + i18n::tr("--analyse задается только с командой design; в форме — --show-response");
    return false;
  }
  layout_export::ExportOptions& e = s.export_options;
  if (!real_option(o.via_drill, "--via-drill", e.via_drill_mm, message)) return false;
  if (!real_option(o.via_pitch, "--via-pitch", e.via_pitch_mm, message)) return false;
  // At least twice the copper-to-edge clearance: the footprint's feed pads
  // run from the strips to that clearance and keep half the margin.
  if (!real_option(o.margin, "--margin", 2.0 * layout_export::COPPER_TO_EDGE_MM, 100.0, N_("мм"),
                   e.margin_mm, message))
    return false;
  std::string cap;
  if (!word_option(o.cap_size, "--cap-size", cap, message)) return false;
  if (cap == "0603") e.cap = layout_export::CapSize::c0603;
  else if (cap == "0805") e.cap = layout_export::CapSize::c0805;
  else if (cap == "1206") e.cap = layout_export::CapSize::c1206;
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
