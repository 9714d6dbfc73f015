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

TuneSteering tune_steering(const analysis::ResponseFigures& fig, const analysis::RequestedBand& band) {
  TuneSteering st;
  const auto [t_low, t_high] = targets(band);
  // A Chebyshev board whose pass band keeps within its ripple of the ideal
  // is steered by its ripple-level edges. One that dips below the ripple
  // level inside its band has ripple-level edges at the dips, not at the
  // band's edges (an N = 3 board measured 935.6-994.7 MHz there for a
  // 900-1000 MHz request, its -3 dB edges 869.7-1003.3 against the ideal
  // 892.1-1008.8): the ratio step would then widen the band it should
  // narrow. Such a board, and one that does not reach the ripple level,
  // is steered by its -3 dB edges towards the ideal prototype's.
  if (band.response == 'C' && fig.edges_ripple_mhz && std::isfinite(fig.passband_dev_db) &&
      fig.passband_dev_db <= band.ripple_db) {
    st.edges = fig.edges_ripple_mhz;
    st.aim_low_mhz = t_low;
    st.aim_high_mhz = t_high;
    st.by = "ripple";
    return st;
  }
  if (!fig.edges_3db_mhz) return st;
  st.edges = fig.edges_3db_mhz;
  st.by = "3db";
  if (band.response == 'C') {
    if (!fig.ideal_edges_3db_mhz) {
      st.edges.reset();
      return st;
    }
    std::tie(st.aim_low_mhz, st.aim_high_mhz) = *fig.ideal_edges_3db_mhz;
  } else {
    st.aim_low_mhz = t_low;
    st.aim_high_mhz = t_high;
  }
  return st;
}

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
    // The judged edges (ripple for Chebyshev) rank the runs; a board that
    // does not reach the ripple level ranks after any that does, by its
    // −3 dB edges against the ideal prototype's.
    const analysis::ResponseFigures fig = analysis::response_figures(*fw.net, band);
    const analysis::Edges& judged = judged_edges(fig, band.response);
    double error = INFINITY, score = INFINITY;
    auto errors = [&](const analysis::Edges& e, double lo, double hi) {
      const double el = 100.0 * (e->first - lo) / bw, eh = 100.0 * (e->second - hi) / bw;
      run["edge_errors_pct"] = json::array({el, eh});
      return std::max(std::abs(el), std::abs(eh));
    };
    run["edge_errors_pct"] = nullptr;
    if (judged) {
      error = score = errors(judged, t_low, t_high);
    } else if (fig.edges_3db_mhz && fig.ideal_edges_3db_mhz) {
      score = 1000.0 + errors(fig.edges_3db_mhz, fig.ideal_edges_3db_mhz->first,
                              fig.ideal_edges_3db_mhz->second);
    }
    const TuneSteering steer = tune_steering(fig, band);
    run["steered_by"] = steer.by;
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
    if (!steer.edges) {
      stop = "edges_not_found";
      break;
    }
    // Input space mapping: each edge of the request moved by the ratio the
    // board missed it by (the mapping taken as a scaling near the edge).
    d_low *= steer.aim_low_mhz / steer.edges->first;
    d_high *= steer.aim_high_mhz / steer.edges->second;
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
