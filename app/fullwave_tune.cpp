#include "app/fullwave_tune.h"

#include <algorithm>
#include <cmath>

#include "analysis/board_model.h"
#include "analysis/cross_section.h"
#include "analysis/ideal_response.h"
#include "analysis/response.h"
#include "analysis/touchstone.h"
#include "app/accurate_step.h"
#include "app/design_command.h"
#include "app/export_step.h"
#include "app/analysis_step.h"
#include "board/filter_layout.h"
#include "design/engine.h"
#include "fullwave/extraction.h"
#include "i18n/tr.h"

namespace lorvexad {
namespace {

using json = nlohmann::ordered_json;

// The request's edge targets at the judged level.
std::pair<double, double> targets(const analysis::RequestedBand& band) {
  double lo = band.f_low_mhz, hi = band.f_high_mhz;
  if (band.response != 'C') analysis::ideal_edges_mhz(band, -3.0, lo, hi);
  return {lo, hi};
}

DesignState prepared_request(const DesignState& request, bool length_given, const RunSettings& settings) {
  DesignState s = request;
  prepare_design(s);
  if (!length_given) s.len_mm = offered_length_as_shown(accurate_offer_mm(s, settings));
  return s;
}

}  // namespace

double tune_tolerance_pct(const analysis::RequestedBand& band) {
  return analysis::fractional_bandwidth(band) >= 0.08 ? 10.0 : 15.0;
}

namespace {

// The worst |S21| loss across the requested band, dB (Butterworth: its
// central 60 %), and the target it is held to: the ripple + 1 dB, or 1 dB.
std::pair<double, double> inband_loss_db(const analysis::SParameters& net, const analysis::RequestedBand& band) {
  double lo = band.f_low_mhz, hi = band.f_high_mhz, limit = 1.0;
  if (band.response == 'B') {
    const double f0 = std::sqrt(lo * hi), bw = hi - lo;
    lo = f0 - 0.3 * bw;
    hi = f0 + 0.3 * bw;
  } else {
    limit += band.ripple_db;
  }
  double worst = NAN;
  for (std::size_t i = 0; i < net.f_hz.size(); ++i)
    if (net.f_hz[i] >= lo * 1e6 && net.f_hz[i] <= hi * 1e6) {
      const double loss = -analysis::magnitude_db(net.s[i](1, 0));
      if (!(loss <= worst)) worst = loss;
    }
  return {worst, limit};
}

// The first run's response as --fullwave-tune-from read it, at the ports'
// resistances, with the figures a run's section holds.
FullwaveOutcome response_from_file(const FullwaveSettings& fs, const board::FilterLayout& layout,
                                   const analysis::RequestedBand& band) {
  FullwaveOutcome fw;
  fw.net = analysis::renormalised(*fs.tune_from, layout.r_source_ohm, layout.r_load_ohm);
  fw.json = {{"model", "file"}, {"path", fs.tune_from_path}};
  fw.json.update(figures_json(analysis::response_figures(*fw.net, band)));
  return fw;
}

// One run's line for the user: the judged edges against their targets, the
// worst loss in the band against its limit.
std::string run_line(int k, const analysis::Edges& judged, double el_pct, double eh_pct, double loss_db,
                     double limit_db) {
  std::string edges = i18n::tr("края не найдены");
  if (judged)
    edges = i18n::format(i18n::tr("края %.0f–%.0f МГц (%+.1f / %+.1f %% полосы)"), judged->first, judged->second,
                         el_pct, eh_pct);
  const std::string loss = std::isfinite(loss_db) ? i18n::format("%.2f", loss_db) : std::string("—");
  return i18n::format(i18n::tr("--fullwave-tune, расчет %d: %s, потери в полосе %s дБ (не больше %.1f)"), k,
                      edges.c_str(), loss.c_str(), limit_db);
}

}  // namespace

std::string tune_unmet_warning(const nlohmann::ordered_json& tune) {
  const std::string stop = tune.value("stop", std::string());
  if (stop == "within_tolerance") return {};
  const int runs = static_cast<int>(tune.value("runs", nlohmann::ordered_json::array()).size());
  if (!tune.contains("kept_run"))
    return i18n::format(i18n::tr("--fullwave-tune: ни один расчет не завершен (остановка: %s)"), stop.c_str());
  return i18n::format(i18n::tr("--fullwave-tune: допуски не достигнуты (расчетов: %d, остановка: %s); "
                               "оставлен лучший, расчет %d"),
                      runs, stop.c_str(), tune["kept_run"].get<int>());
}

double tune_rank(const analysis::ResponseFigures& fig, double loss_db, const analysis::RequestedBand& band) {
  const double bw = band.f_high_mhz - band.f_low_mhz;
  double error_3db = INFINITY;
  if (fig.edges_3db_mhz && fig.ideal_edges_3db_mhz)
    error_3db = 100.0 * std::max(std::abs(fig.edges_3db_mhz->first - fig.ideal_edges_3db_mhz->first),
                                 std::abs(fig.edges_3db_mhz->second - fig.ideal_edges_3db_mhz->second)) / bw;
  const double limit_db = inband_loss_db({}, band).second;
  return std::max(error_3db / tune_tolerance_pct(band), std::isfinite(loss_db) ? loss_db / limit_db : INFINITY);
}

TuneOutcome fullwave_tune(const DesignState& request, bool length_given, const RunSettings& settings,
                          const FullwaveProgressSink& progress, const FullwaveProgressSink& run_lines) {
  TuneOutcome best;
  const analysis::RequestedBand band = analysis::requested_band(request);
  const auto [t_low, t_high] = targets(band);
  const double bw = band.f_high_mhz - band.f_low_mhz;
  const double tolerance = tune_tolerance_pct(band);
  analysis::BoardCorrection correction;  // the first design on the board model as it is
  double best_score = INFINITY;
  json runs = json::array();
  std::string stop;
  const int max_runs = std::clamp(settings.fullwave.tune_runs, 1, TUNE_MAX_RUNS);
  for (int k = 1; k <= max_runs; ++k) {
    RunSettings corrected = settings;
    corrected.analysis.correction = correction;
    DesignState s = prepared_request(request, length_given, corrected);
    accurate::AccurateOutcome designed =
        accurate::design_accurate(s, accurate_settings(s, corrected), nullptr);
    if (designed.status != DesignStatus::completed) {
      stop = "design_stopped";
      if (k == 1) {
        best.s = s;
        best.accurate = designed;
      }
      break;
    }
    std::string refusal;
    const board::FilterLayout layout = board::layout_from_design(s);
    const board::Substrate substrate = design_substrate(s, settings);
    const auto g = board_geometry(layout, substrate, settings, refusal);
    if (!g) {
      if (!best.completed) {
        best.s = s;
        best.accurate = designed;
      }
      stop = "board_refused: " + refusal;
      break;
    }
    FullwaveOutcome fw = k == 1 && settings.fullwave.tune_from
                             ? response_from_file(settings.fullwave, layout, band)
                             : fullwave_step(*g, s, settings, progress, &band);
    if (fw.kind != FullwaveOutcome::Kind::ok) {
      if (!best.completed) {
        best.s = s;
        best.accurate = designed;
        best.fullwave = fw;
      }
      stop = "fullwave_failed";
      break;
    }
    json run = {{"run", k},
                {"designed_on", correction_json(correction)},
                {"layout", {{"strip_width_mm", layout.width_mm}, {"strip_gap_mm", layout.gap_mm},
                            {"length_mm", layout.length_mm}, {"tap_h1_mm", layout.tap_h1_mm},
                            {"tap_hn_mm", layout.tap_hn_mm}, {"cs_pf", layout.cs_pf}}},
                {"board_model", figures_json(designed.figures)},
                {"fullwave", fw.json}};
    // The judged edges (ripple for Chebyshev) against their targets and the
    // worst loss in the band against its stop the tuning; tune_rank ranks
    // the runs.
    const analysis::ResponseFigures fig = analysis::response_figures(*fw.net, band);
    const analysis::Edges& judged = judged_edges(fig, band.response);
    double error = INFINITY, el = NAN, eh = NAN;
    run["edge_errors_pct"] = nullptr;
    if (judged) {
      el = 100.0 * (judged->first - t_low) / bw;
      eh = 100.0 * (judged->second - t_high) / bw;
      run["edge_errors_pct"] = json::array({el, eh});
      error = std::max(std::abs(el), std::abs(eh));
    }
    const auto [loss_db, loss_limit_db] = inband_loss_db(*fw.net, band);
    if (run_lines) run_lines(run_line(k, judged, el, eh, loss_db, loss_limit_db));
    run["inband_loss_db"] = std::isfinite(loss_db) ? json(loss_db) : json(nullptr);
    run["edge_errors_3db_pct"] = nullptr;
    if (fig.edges_3db_mhz && fig.ideal_edges_3db_mhz)
      run["edge_errors_3db_pct"] = json::array({100.0 * (fig.edges_3db_mhz->first - fig.ideal_edges_3db_mhz->first) / bw,
                                                100.0 * (fig.edges_3db_mhz->second - fig.ideal_edges_3db_mhz->second) / bw});
    const double score = tune_rank(fig, loss_db, band);
    // What the board model misses of this board: the correction the next
    // design is made on (from this run's, so each run refines it).
    analysis::AnalysisSettings as = corrected.analysis;
    as.lossless = true;
    const analysis::CapacitanceMatrices m =
        analysis::solve_cross_section(analysis::cross_section_of(layout, substrate));
    fullwave::ExtractionOptions held;
    if (k > 1) held.prior_db = settings.fullwave.tune_prior_db;
    // A board that is not its own mirror image (loaded at one end) is not
    // determined by the magnitudes of port 1's S11 and S21: its phases are
    // fitted too (docs/FULLWAVE.md, "With the phases fitted").
    held.phases = settings.fullwave.tune_phases || !fullwave::mirrored(layout);
    const fullwave::Extraction ex = fullwave::extract_correction(
        *g, m, *fw.net, fullwave::extraction_window(band.f_low_mhz, band.f_high_mhz), as, held);
    run["extracted"] = correction_json(ex.correction);
    run["extraction"] = {{"ok", ex.ok}, {"points", ex.points}, {"parameters", ex.parameters},
                         {"rms_before_db", ex.rms_before_db}, {"rms_after_db", ex.rms_after_db},
                         {"iterations", ex.iterations}, {"evaluations", ex.evaluations}};
    if (held.prior_db > 0.0) run["extraction"]["prior_db"] = held.prior_db;
    if (held.phases) run["extraction"]["phases"] = true;
    runs.push_back(run);
    // A run within the tolerances ends the tuning and is the one kept,
    // whatever the rank says of the runs before it (a Chebyshev board
    // whose ripple-level edges and loss are met can have −3 dB skirts
    // wider than the ideal's, which the rank counts against it).
    const bool met = error <= tolerance && loss_db <= loss_limit_db;
    if (met || score < best_score || !best.completed) {
      best_score = score;
      best.s = s;
      best.accurate = designed;
      best.fullwave = fw;
      best.correction = correction;
      best.completed = true;
      best.json["kept_run"] = k;
    }
    if (met) {
      stop = "within_tolerance";
      break;
    }
    if (!ex.ok) {
      stop = "extraction_failed";
      break;
    }
    if (k == max_runs) stop = "runs_limit";
    correction = ex.correction;
  }
  best.json["method"] =
      "implicit space mapping: each run corrects the board model, the request is designed again on it; "
      "at most " + std::to_string(max_runs) + " full-wave runs";
  best.json["request_mhz"] = json::array({request.f_low_mhz, request.f_high_mhz});
  best.json["targets_mhz"] = json::array({t_low, t_high});
  best.json["tolerance_pct"] = tolerance;
  best.json["kept_correction"] = correction_json(best.correction);
  best.json["stop"] = stop;
  best.json["runs"] = runs;
  return best;
}

}  // namespace lorvexad
