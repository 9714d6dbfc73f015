#include "app/fullwave_tune.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "analysis/ideal_response.h"
#include "app/accurate_step.h"
#include "app/design_command.h"
#include "app/export_step.h"
#include "app/analysis_step.h"
#include "board/filter_layout.h"
#include "design/engine.h"

namespace lorvexad {
namespace {

using json = nlohmann::ordered_json;

// The request's edge targets at the judged level.
std::pair<double, double> targets(const analysis::RequestedBand& band) {
  double lo = band.f_low_mhz, hi = band.f_high_mhz;
  if (band.response != 'C') analysis::ideal_edges_mhz(band, -3.0, lo, hi);
  return {lo, hi};
}

DesignState shifted_request(const DesignState& request, double f_low_mhz, double f_high_mhz,
                            bool length_given, const RunSettings& settings) {
  DesignState s = request;
  s.f_low_mhz = f_low_mhz;
  s.f_high_mhz = f_high_mhz;
  prepare_design(s);
  if (!length_given) s.len_mm = offered_length_as_shown(accurate_offer_mm(s, settings));
  return s;
}

}  // namespace

double tune_tolerance_pct(const analysis::RequestedBand& band) {
  return analysis::fractional_bandwidth(band) >= 0.08 ? 10.0 : 15.0;
}

TuneOutcome fullwave_tune(const DesignState& request, bool length_given, const RunSettings& settings,
                          const FullwaveProgressSink& progress) {
  TuneOutcome best;
  const analysis::RequestedBand band = analysis::requested_band(request);
  const auto [t_low, t_high] = targets(band);
  const double bw = band.f_high_mhz - band.f_low_mhz;
  const double tolerance = tune_tolerance_pct(band);
  double d_low = request.f_low_mhz, d_high = request.f_high_mhz;
  double best_score = INFINITY;
  json runs = json::array();
  std::string stop;
  for (int k = 1; k <= TUNE_MAX_RUNS; ++k) {
    DesignState s = shifted_request(request, d_low, d_high, length_given, settings);
    accurate::AccurateOutcome designed = accurate::design_accurate(s, accurate_settings(s, settings), nullptr);
    if (designed.status != DesignStatus::completed) {
      stop = "design_stopped";
      if (k == 1) {
        best.s = s;
        best.accurate = designed;
      }
      break;
    }
    std::string refusal;
    const auto g = board_geometry(board::layout_from_design(s), design_substrate(s, settings), settings, refusal);
    if (!g) {
      if (!best.completed) {
        best.s = s;
        best.accurate = designed;
      }
      stop = "board_refused: " + refusal;
      break;
    }
    FullwaveOutcome fw = fullwave_step(*g, s, settings, progress, &band);
    if (fw.kind != FullwaveOutcome::Kind::ok) {
      if (!best.completed) {
        best.s = s;
        best.accurate = designed;
        best.fullwave = fw;
      }
      stop = "fullwave_failed";
      break;
    }
    json run = {{"run", k}, {"designed_for_mhz", json::array({d_low, d_high})}, {"fullwave", fw.json}};
    // The judged edges (ripple for Chebyshev); a board that does not reach
    // the ripple level is steered by its −3 dB edges towards the ideal ones.
    const analysis::ResponseFigures fig = analysis::response_figures(*fw.net, band);
    analysis::Edges e = judged_edges(fig, band.response);
    double aim_low = t_low, aim_high = t_high;
    bool judged = e.has_value();
    if (!e && fig.edges_3db_mhz && fig.ideal_edges_3db_mhz) {
      e = fig.edges_3db_mhz;
      std::tie(aim_low, aim_high) = *fig.ideal_edges_3db_mhz;
      run["steered_by"] = "3db";
    }
    // The worse edge's error; a run judged at the ripple level ranks before
    // any steered by its −3 dB edges.
    double error = INFINITY, score = INFINITY;
    if (e) {
      const double el = 100.0 * (e->first - aim_low) / bw, eh = 100.0 * (e->second - aim_high) / bw;
      const double worse = std::max(std::abs(el), std::abs(eh));
      if (judged) error = worse;
      score = judged ? worse : 1000.0 + worse;
      run["edge_errors_pct"] = json::array({el, eh});
    } else {
      run["edge_errors_pct"] = nullptr;
    }
    runs.push_back(run);
    if (score < best_score || !best.completed) {
      best_score = score;
      best.s = s;
      best.accurate = designed;
      best.fullwave = fw;
      best.completed = true;
      best.json["kept_run"] = k;
    }
    if (error <= tolerance) {
      stop = "within_tolerance";
      break;
    }
    if (!e) {
      stop = "edges_not_found";
      break;
    }
    // Input space mapping: each edge of the request moved by the ratio the
    // board missed it by (the mapping taken as a scaling near the edge).
    d_low *= aim_low / e->first;
    d_high *= aim_high / e->second;
    if (!(d_low < d_high) || d_low < 30.0 || d_high > 5000.0) {
      stop = "request_out_of_range";
      break;
    }
    if (k == TUNE_MAX_RUNS) stop = "runs_limit";
  }
  best.json["method"] = "input space mapping of the request's edges, at most 3 full-wave runs";
  best.json["request_mhz"] = json::array({request.f_low_mhz, request.f_high_mhz});
  best.json["designed_for_mhz"] = json::array({best.s.f_low_mhz, best.s.f_high_mhz});
  best.json["targets_mhz"] = json::array({t_low, t_high});
  best.json["tolerance_pct"] = tolerance;
  best.json["stop"] = stop;
  best.json["runs"] = runs;
  return best;
}

}  // namespace lorvexad
