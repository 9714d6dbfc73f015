#include "app/tolerance_step.h"

#include <cmath>
#include <cstdio>

#include "analysis/board_model.h"
#include "i18n/tr.h"

namespace lorvexad {
namespace {

using i18n::format;
using i18n::tr;
using tolerance::EdgeSlope;

nlohmann::ordered_json number_or_null(double v) {
  return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json per(const tolerance::Sensitivity& s, bool centre) {
  auto v = [&](const EdgeSlope& e) { return number_or_null(centre ? e.centre(s.edges) : e.bandwidth()); };
  nlohmann::ordered_json j;
  j["er"] = v(s.er);
  j["h_mm"] = v(s.h_mm);
  j["etch_mm"] = v(s.etch_mm);
  j["cs_pf"] = v(s.cs_pf);
  j["copper_um"] = v(s.copper_um);
  j["width_mm"] = nlohmann::ordered_json::array();
  for (const EdgeSlope& e : s.width_mm) j["width_mm"].push_back(v(e));
  j["gap_mm"] = nlohmann::ordered_json::array();
  for (const EdgeSlope& e : s.gap_mm) j["gap_mm"].push_back(v(e));
  j["tap_h1_mm"] = v(s.tap_h1_mm);
  j["tap_hn_mm"] = v(s.tap_hn_mm);
  return j;
}

nlohmann::ordered_json spread_json(const tolerance::Spread& s) {
  return {{"mean", number_or_null(s.mean)},
          {"sigma", number_or_null(s.sigma)},
          {"p5", number_or_null(s.p5)},
          {"p95", number_or_null(s.p95)}};
}

nlohmann::ordered_json edges_json(const tolerance::BandEdges& e) {
  if (!e.found) return nullptr;
  return nlohmann::ordered_json::array({e.lo_mhz, e.hi_mhz});
}

std::string effect_name(const tolerance::ToleranceEffect& e) {
  if (e.name == "er") return "Er";
  if (e.name == "h_mm") return tr("толщина подложки");
  if (e.name == "etch_mm") return tr("травление");
  if (e.name == "cs_pf") return format(tr("Cs полоска %d"), e.strip);
  if (e.name == "tap_h1_mm") return tr("отвод H1");
  return tr("отвод Hn");
}

// Which network the figures come from, as the results file names it.
const char* model_words(analysis::Model model) {
  return model == analysis::Model::board ? N_("плата на разъемах") : N_("линии между отводами");
}

}  // namespace

nlohmann::ordered_json sensitivity_json(const tolerance::Sensitivity& s, analysis::Model model) {
  if (!s.error.empty()) return {{"error", s.error}};
  nlohmann::ordered_json j;
  j["level_db"] = s.level_db;
  j["edges_mhz"] = edges_json(s.edges);
  j["centre_mhz"] = s.edges.centre_mhz();
  j["bandwidth_mhz"] = s.edges.bandwidth_mhz();
  j["centre_mhz_per"] = per(s, true);
  j["bandwidth_mhz_per"] = per(s, false);
  j["model"] = analysis::model_name(model);
  j["method"] = "lossless analysis, fine field solution";
  return j;
}

std::string sensitivity_table(const tolerance::Sensitivity& s, const board::FilterLayout& layout,
                              const board::Substrate& substrate, analysis::Model model) {
  if (!s.error.empty()) return tr("Чувствительность не определена: ") + s.error + "\n";
  const double f0 = s.edges.centre_mhz(), bw = s.edges.bandwidth_mhz();
  std::string t = format(tr("Чувствительность (анализ без потерь, %s; края по уровню %.2f дБ: %.2f .. %.2f МГц)\n"),
                         tr(model_words(model)), s.level_db, s.edges.lo_mhz, s.edges.hi_mhz);
  // TRANSLATORS: the columns' heads; each ends where its column's numbers end.
  t += tr("Параметр          Значение  dF0, МГц/ед  dB, МГц/ед   F0, %/%    B, %/%\n");
  auto row = [&](const std::string& name, double value, const EdgeSlope& e) {
    const double dc = e.centre(s.edges), db = e.bandwidth();
    std::string line = name;
    // The names hold Cyrillic letters: pad by characters, not bytes.
    std::size_t chars = 0;
    for (unsigned char c : name) chars += (c & 0xC0) != 0x80;
    line += std::string(chars < 16 ? 16 - chars : 1, ' ');
    line += format("%10.3f %12.3f %11.3f", value, dc, db);
    if (value != 0.0)
      line += format(" %9.4f %9.4f", dc * value / f0, db * value / bw);
    else
      line += "         -         -";
    t += line + "\n";
  };
  row("Er", substrate.er, s.er);
  const std::string mm = std::string(", ") + tr("мм");
  row("h" + mm, substrate.h_mm, s.h_mm);
  row(tr("травление") + mm, 0.0, s.etch_mm);
  for (std::size_t i = 0; i < s.width_mm.size(); ++i)
    row("W(" + std::to_string(i + 1) + ")" + mm, layout.width_mm[i], s.width_mm[i]);
  for (std::size_t i = 0; i < s.gap_mm.size(); ++i)
    row("S(" + std::to_string(i + 1) + std::to_string(i + 2) + ")" + mm, layout.gap_mm[i], s.gap_mm[i]);
  row(std::string("Cs, ") + tr("пФ"), layout.cs_pf, s.cs_pf);
  row("H1" + mm, layout.tap_h1_mm, s.tap_h1_mm);
  row("Hn" + mm, layout.tap_hn_mm, s.tap_hn_mm);
  row(tr("медь") + std::string(", ") + tr("мкм"), substrate.copper_um, s.copper_um);
  return t;
}

tolerance::YieldResult run_yield(const board::FilterLayout& layout, const board::Substrate& substrate,
                                 const analysis::RequestedBand& band, const RunSettings& settings,
                                 const std::function<void(const std::string&)>& progress) {
  const tolerance::YieldRun run(layout, substrate, band, settings.yield, settings.analysis);
  if (!progress) return run.run(true);
  return run.run(true, [&progress](int done, int total) {
    progress(format(tr("Монте-Карло: %d из %d плат"), done, total));
  });
}

nlohmann::ordered_json yield_json(const tolerance::YieldResult& y, const RunSettings& settings,
                                  const board::FilterLayout& layout, const board::Substrate& substrate) {
  if (!y.error.empty()) return {{"error", y.error}};
  const tolerance::YieldSettings& ys = settings.yield;
  nlohmann::ordered_json j;
  j["samples"] = y.samples;
  j["passed"] = y.passed;
  j["fraction"] = y.fraction;
  j["ci95"] = {y.ci95_low, y.ci95_high};
  j["centre_mhz"] = spread_json(y.centre_mhz);
  j["bandwidth_mhz"] = spread_json(y.bandwidth_mhz);
  j["with_edges"] = y.with_edges;
  const tolerance::BoardSample& w = y.worst;
  const tolerance::SampleFigures& wf = y.worst_figures;
  j["worst"] = {{"index", w.index},
                {"er", substrate.er + w.deviation.d_er},
                {"h_mm", substrate.h_mm + w.deviation.d_h_mm},
                {"etch_mm", w.deviation.etch_mm},
                {"cs_pf", w.cs_pf},
                {"tap_h1_mm", w.tap_h1_mm},
                {"tap_hn_mm", w.tap_hn_mm},
                {"edges_mhz", edges_json(wf.edges)},
                {"edge_error_pct", number_or_null(wf.edge_error_pct >= 1e9 ? std::nan("") : wf.edge_error_pct)},
                {"worst_s21_db", wf.worst_s21_db},
                {"loss_excess_db", wf.loss_excess_db},
                {"score", number_or_null(wf.score)},
                {"pass", wf.pass}};
  auto effect_json = [](const tolerance::ToleranceEffect& e) {
    nlohmann::ordered_json k = {{"name", e.name}};
    if (e.strip > 0) k["strip"] = e.strip;
    k["tolerance"] = e.tolerance;
    k["effect_pct"] = number_or_null(e.effect_pct);
    return k;
  };
  j["dominant"] = y.effects.empty() ? nlohmann::ordered_json(nullptr) : effect_json(y.effects.front());
  j["effects"] = nlohmann::ordered_json::array();
  for (const auto& e : y.effects) j["effects"].push_back(effect_json(e));
  const tolerance::Tolerances& t = ys.tol;
  j["tolerances"] = {{"er", t.er},
                     {"h_pct", t.h_pct},
                     {"etch_mm", t.etch_mm},
                     {"cs_pf", t.cs_tol_pf(layout.cs_pf)},
                     {"cs_rule", t.cs_pf ? "pf" : t.cs_pct ? "pct" : "max(0.1 pF, 2 %)"},
                     {"tap_mm", t.tap_mm},
                     {"distribution", ys.distribution == tolerance::Distribution::normal ? "normal" : "uniform"},
                     {"edge_pct", ys.edge_pct},
                     {"loss_db", ys.loss_db},
                     {"seed", ys.seed}};
  if (t.cs_pct) j["tolerances"]["cs_pct"] = *t.cs_pct;
  j["nominal"] = {{"edges_mhz", edges_json(y.nominal_edges)}, {"worst_s21_db", y.nominal_worst_s21_db}};
  j["envelope_samples"] = y.envelope.samples;
  j["model"] = analysis::model_name(settings.analysis.model);
  j["method"] = "lossless edges and lossy in-band |S21|; the strips' field matrices from a quadratic model in er, h "
                "and the etch";
  return j;
}

std::string yield_words(const tolerance::YieldResult& y, bool in_user_language) {
  const auto t = [in_user_language](const char* text) { return in_user_language ? tr(text) : text; };
  if (!y.error.empty()) return t(N_("выход годных не определен"));
  return format(t(N_("годных %.1f %% (%.1f .. %.1f %%), %d плат")), 100.0 * y.fraction,
                100.0 * y.ci95_low, 100.0 * y.ci95_high, y.samples);
}

std::string yield_report(const tolerance::YieldResult& y, const board::Substrate& substrate,
                         analysis::Model model) {
  if (!y.error.empty()) return tr("Выход годных не определен: ") + y.error + "\n";
  std::string t = format(tr("Выход годных: %.1f %% из %d плат (95 %% доверительный интервал Уилсона %.1f .. %.1f %%; %s)\n"),
                         100.0 * y.fraction, y.samples, 100.0 * y.ci95_low, 100.0 * y.ci95_high,
                         tr(model_words(model)));
  auto spread = [&](const char* what, const tolerance::Spread& s) {
    t += format(tr("%s: среднее %.2f, sigma %.2f, 5 %% %.2f, 95 %% %.2f МГц\n"), what, s.mean, s.sigma,
                s.p5, s.p95);
  };
  spread(tr("Центр полосы"), y.centre_mhz);
  spread(tr("Ширина полосы"), y.bandwidth_mhz);
  const auto& w = y.worst_figures;
  t += format(tr("Худшая плата № %d (счет с 0): Er %.3f, h %.3f мм, травление %.3f мм"), y.worst.index,
              substrate.er + y.worst.deviation.d_er, substrate.h_mm + y.worst.deviation.d_h_mm,
              y.worst.deviation.etch_mm);
  if (w.edges.found)
    t += format(tr("; края %.2f .. %.2f МГц (%.1f %% полосы)"), w.edges.lo_mhz, w.edges.hi_mhz, w.edge_error_pct);
  else
    t += tr("; краев полосы нет");
  t += format(tr("; худший |S21| в полосе %.2f дБ\n"), w.worst_s21_db);
  if (!y.effects.empty()) {
    const auto& e = y.effects.front();
    t += format(tr("Главный допуск: %s (+-%g): края сдвигаются на %.1f %% полосы\n"), effect_name(e).c_str(),
                e.tolerance, e.effect_pct);
  }
  return t;
}

}  // namespace lorvexad
