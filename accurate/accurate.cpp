#include "accurate/accurate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "accurate/board_limits.h"
#include "accurate/check.h"
#include "accurate/field_model.h"
#include "accurate/grid_snap.h"
#include "accurate/minimax.h"
#include "accurate/request.h"
#include "accurate/start.h"
#include "accurate/stops.h"
#include "accurate/synthesis.h"
#include "accurate/trust_region.h"

namespace accurate {
namespace {

using lorvexad::DesignStatus;

// A search's outcome and how far it is from the targets (1 on the worse bound).
struct Attempt {
  AccurateOutcome out;
  double score = std::numeric_limits<double>::infinity();
  // The free fit the search reached, its quick score and Lawson's weights:
  // where a search without the symmetry may start.
  Eigen::VectorXd x_free;
  double free_score = std::numeric_limits<double>::infinity();
  std::vector<double> weights;
};

// A search's start taken from another's free fit (of the mirrored shape
// `shape`) and its weights instead of the synthesis and the least squares.
struct WarmStart {
  Shape shape;
  Eigen::VectorXd x_free;
  std::vector<double> weights;
};

// The outcome from the point reached: the printed numbers, the figures and
// the status. `at_limit`: the free search stopped far off against a limit,
// on the coarse solution; that point is reported and never accepted. A stop
// is named from the free point x_free.
Attempt finish(const Request& rq, const Shape& sh, const Bounds& bd, const Eigen::VectorXd& x_free,
               const Eigen::VectorXd& x, const analysis::CapacitanceMatrices& m, bool at_limit,
               StepReport& report) {
  AccurateOutcome out;
  out.layout = printed_layout(rq, sh, x);
  report(rq, sh, x, m);
  // The figures reported are the figures judged.
  out.figures = figures_of(rq, out.layout, m);
  out.model = rq.network.model;
  const Check reported = judged(rq, out.figures);
  if (at_limit || !reported.met())
    stop_reason(rq, sh, bd, x_free, reported, out);
  else if (const auto clash = board_clash(out.layout, rq.substrate, rq.board))
    board_stop(*clash, out);
  return Attempt{out, score(reported), x_free, std::numeric_limits<double>::infinity(), {}};
}

// Of the targets, the free fit's quick score up to which the descent over
// the grid is tried.
constexpr double DESCENT_FROM_SCORE = 1.35;

// A descent over the grid run in this design: where it started (the printed
// point, its taps and Cs tuned on the fine solution) and what it reached.
// The descent ranks its trials by the quick check on the same corrected
// field from the same start; only the re-tuning's skirt rules differ
// between searches, and the taps and Cs it returns lie on their grid. So a
// later search whose grid stage ends on the same point takes the outcome
// (N = 8, 0.5 dB, 1800-1990 MHz: the third search's descent repeated the
// first's trial for trial, 256 trials and 11 s).
struct Descent {
  Eigen::VectorXd from, to;
  analysis::CapacitanceMatrices m;
  Check c;
};

// The descent from x, or its outcome when a search before has descended
// from the very same point.
void descend_once(const GridSnap& grid, Eigen::VectorXd& x, analysis::CapacitanceMatrices& m, Check& c,
                  std::vector<Descent>& descents) {
  const auto seen = std::find_if(descents.begin(), descents.end(),
                                 [&](const Descent& d) { return d.from.size() == x.size() && d.from == x; });
  if (seen != descents.end()) {
    x = seen->to;
    m = seen->m;
    c = seen->c;
    return;
  }
  const Eigen::VectorXd from = x;
  grid.descend(x, m, c);
  descents.push_back({from, x, m, c});
}

// What the stage clock reads: the field's solves, the trace's sweeps, the steps.
StageClock::Counters counters_of(const FieldModel& field, const SearchTrace& trace, const StepReport& report) {
  return {field.coarse_solves(), field.fine_solves(), trace.sweeps, trace.sweep_points, trace.analyses,
          report.steps()};
}

// One search from the synthesis start (or a warm start) to the printed
// layout; what each stage spent goes to `cost`.
Attempt search(Request rq, FieldModel& field, StepReport& report, DesignCost& cost,
               std::vector<Descent>& descents, const WarmStart* warm) {
  const SearchTrace& trace = *rq.trace;
  StageClock clock(cost, counters_of(field, trace, report));
  auto enter = [&](Stage s) { clock.enter(s, counters_of(field, trace, report)); };
  const Shape sh = shape_of(rq);
  const Bounds bd = bounds_of(rq, sh);
  TrustRegionFit fit(rq, sh, field, report);

  // 1. The synthesis start, refined with every unknown free: first under the
  //    prototype's skirts, which place every resonance in the band, then
  //    with the skirts free down to the floor, where the pass band takes its
  //    shape.
  //    A warm start skips that: a mirrored search's free fit, every number
  //    now its own, goes to the grid with that search's weights.
  Eigen::VectorXd x;
  if (warm)
    x = reshaped(warm->shape, warm->x_free, sh).cwiseMax(bd.lo).cwiseMin(bd.hi);
  else
    x = rq.start ? restart_point(rq, sh, bd) : start_point(rq, sh, bd, field);
  // With Cs held, the widths the resonators need are the start's, not the
  // width for z_res: the pull of the inner widths goes there.
  if (rq.fixed_cs_pf) rq.w_z_mm = std::exp(x[sh.width_index((sh.n - 1) / 2)]);
  field.set_correction(geometry_of(sh, x));
  enter(Stage::least_squares);
  if (warm) {
    fit.set_weights(warm->weights);
  } else {
    fit.run(x, bd, 6, true);
    fit.forget_weights();
  }
  rq.skirt_floor_db = rq.rules.free_floor_db;
  if (!warm) fit.run(x, bd, 12, false);
  // 1b. The least-squares fit spreads its error; where it misses the bound,
  //     or nearly, a minimax search on the fine solution's correction drives
  //     the worst in-band miss down.
  enter(Stage::minimax);
  MinimaxStage minimax(rq, sh, field, report);
  //     A warm start's point is a minimax fit already (N = 8, 0.5 dB,
  //     1800-1990 MHz: three more rounds with every strip its own kept
  //     none, 35 thousand frequency points).
  if (!warm && score(check(rq, layout_of(rq, sh, x), field.corrected(geometry_of(sh, x)), 41)) > MINIMAX_FROM_SCORE)
    minimax.run(x, bd, MINIMAX_ROUNDS);
  const Eigen::VectorXd x_free = x;
  // Far off against a limit: no rounding can bring that back.
  double free_score = 0.0;
  {
    const analysis::CapacitanceMatrices m = field.corrected(geometry_of(sh, x));
    free_score = score(check(rq, layout_of(rq, sh, x), m, 41));
    if (at_a_limit(sh, bd, x) && free_score > 2.0) {
      enter(Stage::judge);
      Attempt a = finish(rq, sh, bd, x_free, x, m, true, report);
      enter(Stage::judge);
      return a;
    }
  }

  // 2. Widths to the grid, the rest re-fitted by the minimax search (a
  //    least-squares re-fit here undoes what the minimax stage won); then
  //    the gaps to the grid.
  enter(Stage::grid);
  const GridSnap grid(rq, sh, bd, field, fit.weights());
  grid.to_grid(x, 0, sh.nw(), MIN_WIDTH_MM);
  enter(Stage::minimax);
  minimax.run(x, bd.fixed(0, sh.nw(), x), MINIMAX_ROUNDS);
  enter(Stage::grid);
  grid.to_grid(x, sh.nw(), sh.geometric(), rq.min_gap_mm);

  // 3. With the geometry on its grid only the taps and Cs are left: tuned on
  //    the fine solution.
  enter(Stage::fine_tune);
  analysis::CapacitanceMatrices final_m = grid.tune_on_fine(x);
  enter(Stage::judge);
  Check c = judged(rq, layout_of(rq, sh, x), final_m);

  // 4. When the grid broke the targets: the descent over the grid.
  //    Only worth it when the free layout met the targets or came near them:
  //    a descent from the grid seldom beats the free fit by much. Within
  //    35 % of the targets it can: N = 8, 0.5 dB, 1800-1990 MHz at the
  //    unrounded offered length ends its free fit at 1.29 and the grid at
  //    1.26, and the descent completes it (0.93); at 1.2 that request went on
  //    to three more searches (88 steps instead of 23).
  enter(Stage::descent);
  if (free_score <= DESCENT_FROM_SCORE) descend_once(grid, x, final_m, c, descents);

  enter(Stage::judge);
  Attempt a = finish(rq, sh, bd, x_free, x, final_m, false, report);
  a.free_score = free_score;
  a.weights = fit.weights();
  enter(Stage::judge);
  return a;
}

}  // namespace

double offered_length_mm(const lorvexad::DesignState& s, double er) { return eighth_wave_mm(s, er); }

AccurateOutcome design_accurate(lorvexad::DesignState& s, const AccurateSettings& settings,
                                AccurateProgress* progress) {
  const Request rq = request_of(s, settings);
  s.g = rq.g;
  s.f0_ghz = analysis::centre_mhz(rq.band) / 1000.0;
  s.bw_frac = analysis::fractional_bandwidth(rq.band);
  s.eeff_res = rq.eeff_z;
  s.len_mm = rq.length_mm;

  // A feed that fits at no tap height: no search can make that board.
  if (rq.tap_out.empty() || rq.tap_in.empty()) return feed_stop(rq);

  // The search is local, and a request it leaves short of the targets may
  // meet them from the same start with the skirts freed otherwise: a
  // resonance that left the band is pulled back when every skirt point held
  // at the edge level counts as a target, and a pass band a little off the
  // bound may close under a higher floor. Last, without the mirror symmetry:
  // the comb-line's dispersion (couplings and tap loading change across the
  // band) makes the response lean, which a symmetric array cannot follow
  // with larger ripple (a coupling-matrix model of N = 5 at 1 dB: 0.78 dB
  // from the prototype symmetric, 0.43 dB free). Tried in turn while the
  // targets are missed; a search that ends at a limit ends the trials (a
  // completed one scores below 1, so it is always the one kept).
  // The second search differs from the first only in how a skirt point at
  // the edge level weighs once it rises above its ceiling; when none did in
  // the whole of the first search, every residual of the second would be
  // the same and so would its path: it is left out.
  FieldModel field(rq.substrate);
  StepReport report(progress);
  SearchTrace trace;
  DesignCost cost;
  std::vector<Descent> descents;
  Attempt best;
  // Right after the first search, before the others: the first's free fit
  // without the symmetry, from the grid stage on (warm). Where the grid
  // broke a mirrored fit, the rounding and the descent with every strip its
  // own can mend what the mirrored ones, two strips at once, cannot:
  // N = 8, 0.5 dB, 1800-1990 MHz misses in both mirrored searches (the grid
  // at 1.39 and 1.35 of the targets, which their descents do not lower) and
  // completes without the symmetry (0.85 warm; 0.75 from the synthesis,
  // which cost 594 thousand frequency points of the network against 240
  // thousand warm, most of them in the least squares on 18 unknowns). The
  // searches after it are the earlier ones, in their order.
  using Rules = Request::Rules;
  struct Plan {
    Rules rules;
    bool warm = false;
  };
  const Rules free_array{SKIRT_FLOOR_DB, false, false};
  Attempt first;
  Shape first_shape;
  bool first_missed_edge_level = false;
  for (const Plan& plan : {Plan{Rules{SKIRT_FLOOR_DB, false, true}}, Plan{free_array, true},
                           Plan{Rules{SKIRT_FLOOR_DB, true, true}}, Plan{Rules{-6.0, false, true}},
                           Plan{free_array}}) {
    const Rules& rules = plan.rules;
    if (rules.edge_level_points_are_targets && !first_missed_edge_level) {
      ++cost.searches_skipped;
      continue;
    }
    Request variant = rq;
    variant.rules = rules;
    variant.trace = &trace;
    trace.edge_level_points_missed = false;
    std::optional<WarmStart> warm;
    if (plan.warm) {
      // Only where the first search's free fit came near the targets.
      if (!(first.free_score <= DESCENT_FROM_SCORE)) continue;
      warm = WarmStart{first_shape, first.x_free, first.weights};
    }
    Attempt a = search(variant, field, report, cost, descents, warm ? &*warm : nullptr);
    if (cost.searches == 0) {
      first_missed_edge_level = trace.edge_level_points_missed;
      first_shape = shape_of(variant);
      first.x_free = a.x_free;
      first.free_score = a.free_score;
      first.weights = a.weights;
    }
    ++cost.searches;
    const bool none_yet = best.score == std::numeric_limits<double>::infinity();
    const bool go_on = a.out.status == DesignStatus::targets_not_met;
    if (none_yet || a.score < best.score) best = std::move(a);
    if (!go_on) break;
  }
  best.out.cost = cost;
  best.out.iterations = report.steps();
  best.out.targets = rq.targets;
  // The printed numbers go back into the design record.
  const board::FilterLayout& lay = best.out.layout;
  for (int i = 0; i < lay.n(); ++i) s.strip_width[i + 1] = lay.width_mm[static_cast<std::size_t>(i)];
  for (int i = 0; i + 1 < lay.n(); ++i) s.strip_gap[i + 1] = lay.gap_mm[static_cast<std::size_t>(i)];
  s.cs_pf = lay.cs_pf;
  s.tap_h1 = lay.tap_h1_mm;
  s.tap_hn = lay.tap_hn_mm;
  return best.out;
}

std::string accurate_results_line(const AccurateOutcome& o) {
  const auto& f = o.figures;
  std::string line = " Точный расчет:";
  if (f.edges_ripple_mhz)
    line += formatted(" края по пульсациям %.1f .. %.1f МГц,", f.edges_ripple_mhz->first,
                   f.edges_ripple_mhz->second);
  else if (f.edges_3db_mhz)
    line += formatted(" края -3 дБ %.1f .. %.1f МГц,", f.edges_3db_mhz->first, f.edges_3db_mhz->second);
  if (std::isfinite(f.rl_min_band_db))
    line += formatted(" мин. возвр. потери в полосе %.1f дБ", f.rl_min_band_db);
  // Which network the figures are of.
  line += o.model == analysis::Model::board ? "; плата на разъемах" : "; линии между отводами";
  return line;
}

}  // namespace accurate
