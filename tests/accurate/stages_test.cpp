// The accurate method's stages driven alone: the field model's correction
// and cache, the synthesis start's resonator and pair, the grid, the limits
// and their stop reasons.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accurate/field_model.h"
#include "accurate/fit.h"
#include "accurate/grid_snap.h"
#include "accurate/request.h"
#include "accurate/start.h"
#include "accurate/stops.h"
#include "analysis/cross_section.h"
#include "tests/support/design_inputs.h"

namespace accurate {
namespace {

using lorvexad::DesignStatus;

// The 0.5 dB N = 3 request of 900-1000 MHz on 1.5 mm glass-epoxy, Z 40,
// both ends 50 Ω, the offered length (len_mm 0).
lorvexad::DesignState three_resonators() {
  test_support::Inputs in;
  in.f_high_mhz = 1000.0;
  in.z_res = 40.0;
  return test_support::prepared_state(in);
}

AccurateSettings glass_epoxy() {
  AccurateSettings st;
  st.substrate.er = 4.8;
  st.substrate.h_mm = 1.5;
  return st;
}

// The coarse mesh corrected at a geometry is the fine solution there
// (C_coarse + C_fine − C_coarse, to rounding), and a solution asked for
// again comes from the cache.
TEST(AccurateStages, CorrectionMakesTheCoarseSolutionFineAtItsPoint) {
  board::Substrate sub;
  sub.er = 4.8;
  sub.h_mm = 1.5;
  FieldModel field(sub);
  const Geometry geo{{2.0, 2.0}, {0.5}};
  const Geometry other{{2.0, 2.0}, {0.6}};
  const analysis::CapacitanceMatrices coarse = field.coarse(geo);
  EXPECT_TRUE(field.corrected(coarse).c_f_per_m.isApprox(coarse.c_f_per_m, 0.0))
      << "no correction set: the coarse solution as it is";
  const analysis::CapacitanceMatrices fine = field.set_correction(geo);
  EXPECT_TRUE(field.corrected(geo).c_f_per_m.isApprox(fine.c_f_per_m, 1e-12));
  EXPECT_TRUE(field.corrected(geo).c_air_f_per_m.isApprox(fine.c_air_f_per_m, 1e-12));
  // Elsewhere the correction moves the coarse solution towards the fine one.
  const double coarse_miss = (field.coarse(other).c_f_per_m - field.fine(other).c_f_per_m).norm();
  const double corrected_miss = (field.corrected(other).c_f_per_m - field.fine(other).c_f_per_m).norm();
  EXPECT_LT(corrected_miss, coarse_miss);
  field.fine(geo);
  field.coarse(geo);
  EXPECT_EQ(field.fine_solves(), 2);
  EXPECT_EQ(field.coarse_solves(), 2);
}

// The local model is the corrected coarse solution at its anchor and, a
// step of 1 % in a gap away, within a small part of the coupling's change
// (first order in log(−C12); the second-order rest is well under 10 %).
TEST(AccurateStages, LocalModelFollowsTheFieldNearItsAnchor) {
  board::Substrate sub;
  sub.er = 4.8;
  sub.h_mm = 1.5;
  FieldModel field(sub);
  Shape sh;
  sh.n = 2;
  sh.two_taps = false;
  Eigen::VectorXd x(sh.size());
  x << std::log(2.0), std::log(0.5), 3.0, std::log(5.0);
  const Eigen::VectorXd lo = Eigen::VectorXd::Constant(sh.size(), -10.0);
  const Eigen::VectorXd hi = Eigen::VectorXd::Constant(sh.size(), 10.0);
  const LocalModel model(field, sh, x, lo, hi);
  EXPECT_EQ(model.at(x).c_f_per_m, field.coarse(geometry_of(sh, x)).c_f_per_m);
  Eigen::VectorXd step = x;
  step[sh.gap_index(0)] += 0.01;
  const double c12_model = model.at(step).c_f_per_m(0, 1);
  const double c12_anchor = model.at(x).c_f_per_m(0, 1);
  const double c12_field = field.coarse(geometry_of(sh, step)).c_f_per_m(0, 1);
  EXPECT_NEAR(c12_model, c12_field, 0.1 * std::abs(c12_field - c12_anchor));
  // Moved along to the step, the same slopes anchor there: exact at the new
  // anchor, and a further step on as close as the first.
  const LocalModel moved = model.moved_to(field, sh, step);
  EXPECT_EQ(moved.at(step).c_f_per_m, field.coarse(geometry_of(sh, step)).c_f_per_m);
  Eigen::VectorXd further = step;
  further[sh.gap_index(0)] += 0.01;
  const double c12_further = field.coarse(geometry_of(sh, further)).c_f_per_m(0, 1);
  EXPECT_NEAR(moved.at(further).c_f_per_m(0, 1), c12_further, 0.1 * std::abs(c12_further - c12_field));
}

// A line shorted at one end and open at the other resonates at a quarter
// wave, v/(4ℓ); loaded by Cs it resonates where ω·Cs = Y·cot(ωℓ/v).
TEST(AccurateStages, ModeResonanceSolvesTheLoadedLine) {
  const double c = 150e-12, ca = 40e-12, length_mm = 20.0;
  const double c0 = 299792458.0;
  const double v = c0 * std::sqrt(ca / c), y = c0 * std::sqrt(c * ca);
  EXPECT_NEAR(mode_resonance_mhz(c, ca, 0.0, length_mm), v / (4.0 * length_mm * 1e-3) / 1e6, 1e-6);
  for (double cs_pf : {0.5, 2.0, 10.0}) {
    const double f = mode_resonance_mhz(c, ca, cs_pf, length_mm) * 1e6;
    const double w = 2.0 * std::numbers::pi * f;
    EXPECT_NEAR(w * cs_pf * 1e-12, y / std::tan(w * length_mm * 1e-3 / v), 1e-9 * y) << cs_pf << " pF";
  }
}

// The pair's gap for a coupling gives that coupling back, to 1e-4 of k:
// less than what one micrometre of gap moves it at these gaps (2–4e-4; the
// search brackets the gap to 1 µm and interpolates), and a coupling beyond
// the narrowest gap's ends at the narrowest gap.
TEST(AccurateStages, PairGapRealisesTheCoupling) {
  board::Substrate sub;
  sub.er = 4.8;
  sub.h_mm = 1.5;
  FieldModel field(sub);
  const double w = 2.0, cs = 3.0, len = 20.0;
  for (double k : {0.02, 0.05, 0.1}) {
    const double s = pair_gap_mm(field, w, k, cs, len, 0.1, 15.0);
    EXPECT_NEAR(pair_coupling(field, w, s, cs, len), k, 1e-4 * k) << k;
  }
  EXPECT_LT(pair_coupling(field, w, 0.1, cs, len), 0.9);
  EXPECT_EQ(pair_gap_mm(field, w, 0.9, cs, len, 0.1, 15.0), 0.1);
}

// The second search of a design differs from the first only where a skirt
// point at the edge level rises above its ceiling, and is left out when none
// did: so where the trace notes no such miss, the residuals and the minimax
// allowances under either rule must be the same to the bit, and a layout
// whose band sits above the request must be noted. Cases: Cs ten times the
// start's (every resonance far below every point: no skirt point near its
// ceiling) and 0.7 of it (the band moved up across the upper skirt).
TEST(AccurateStages, TraceNotesWhereTheEdgeLevelRuleWouldWeighOtherwise) {
  Request rq = request_of(three_resonators(), glass_epoxy());
  rq.skirt_floor_db = SKIRT_FLOOR_DB;
  const Shape sh = shape_of(rq);
  const Bounds bd = bounds_of(rq, sh);
  FieldModel field(rq.substrate);
  const Eigen::VectorXd start = start_point(rq, sh, bd, field);
  const analysis::CapacitanceMatrices m = field.coarse(geometry_of(sh, start));
  const MatricesAt at = [&m](const Eigen::VectorXd&) { return m; };
  struct Case {
    const char* name;
    double cs_factor;
    bool noted;
  };
  for (const Case& c : {Case{"band far below", 10.0, false}, Case{"band above the request", 0.7, true}}) {
    SCOPED_TRACE(c.name);
    Eigen::VectorXd x = start;
    x[sh.cs()] += std::log(c.cs_factor);
    SearchTrace by_objective, by_minimax;
    Request shape_rule = rq, target_rule = rq;
    shape_rule.trace = &by_objective;
    target_rule.rules.edge_level_points_are_targets = true;
    const Eigen::VectorXd r_shape = Objective(shape_rule, sh, at)(x);
    const Eigen::VectorXd r_target = Objective(target_rule, sh, at)(x);
    EXPECT_GT(by_objective.sweeps, 0);
    EXPECT_EQ(by_objective.edge_level_points_missed, c.noted);
    EXPECT_EQ(r_shape == r_target, !c.noted);
    MinimaxMisses mm_shape(rq), mm_target(target_rule);
    const Eigen::VectorXd misses = mm_shape(rq, layout_of(rq, sh, x), m);
    mm_shape.allow(misses, &by_minimax);
    mm_target.allow(misses);
    EXPECT_EQ(by_minimax.edge_level_points_missed, c.noted);
    EXPECT_EQ(mm_shape.allowance == mm_target.allowance, !c.noted);
  }
}

// A value on the grid prints as its decimal: 41 steps of 0.1 mm are the
// double nearest 4.1, not 41 * 0.1 = 4.1000000000000005.
TEST(AccurateStages, GridValuesAreTheirDecimals) {
  EXPECT_EQ(on_grid(4.1049, GRID_MM), 4.1);
  EXPECT_EQ(on_grid(4.0951, GRID_MM), 4.1);
  EXPECT_EQ(on_grid(0.6666, CS_GRID_PF), 0.67);
  EXPECT_NE(41 * 0.1, 4.1);
}

// The widths to the grid: on 0.1 mm and within a step of where they were,
// the gaps left as they are, the taps on the grid.
TEST(AccurateStages, WidthsGoToTheGridAndTheRestIsRetuned) {
  const Request rq = request_of(three_resonators(), glass_epoxy());
  const Shape sh = shape_of(rq);
  const Bounds bd = bounds_of(rq, sh);
  FieldModel field(rq.substrate);
  Eigen::VectorXd x = start_point(rq, sh, bd, field);
  const Eigen::VectorXd before = x;
  const std::vector<double> weights;
  const GridSnap grid(rq, sh, bd, field, weights);
  grid.to_grid(x, 0, sh.nw(), MIN_WIDTH_MM);
  for (int i = 0; i < sh.nw(); ++i) {
    const double mm = std::exp(x[i]);
    EXPECT_NEAR(mm / GRID_MM, std::round(mm / GRID_MM), 1e-9) << "width " << i;
    EXPECT_LE(std::abs(mm - std::exp(before[i])), GRID_MM + 1e-9) << "width " << i;
  }
  for (int i = sh.nw(); i < sh.geometric(); ++i) EXPECT_EQ(x[i], before[i]) << "gap " << i;
  EXPECT_NEAR(x[sh.tap1()] / GRID_MM, std::round(x[sh.tap1()] / GRID_MM), 1e-9);
}

// A mirrored point as a point without the symmetry is the same layout:
// each strip its mirror's width, each gap its mirror's, both taps the one.
TEST(AccurateStages, ReshapedPointIsTheSameLayout) {
  test_support::Inputs in;
  in.n = 5;
  in.f_high_mhz = 1000.0;
  Request rq = request_of(test_support::prepared_state(in), glass_epoxy());
  const Shape mirrored = shape_of(rq);
  rq.rules.mirrored = false;
  const Shape own = shape_of(rq);
  ASSERT_TRUE(mirrored.mirrored && !mirrored.two_taps && !own.mirrored && own.two_taps);
  Eigen::VectorXd x(mirrored.size());
  x << std::log(3.1), std::log(3.3), std::log(3.4), std::log(0.7), std::log(1.2), 2.5, std::log(4.2);
  const board::FilterLayout a = layout_of(rq, mirrored, x);
  const board::FilterLayout b = layout_of(rq, own, reshaped(mirrored, x, own));
  EXPECT_EQ(a.width_mm, b.width_mm);
  EXPECT_EQ(a.gap_mm, b.gap_mm);
  EXPECT_EQ(a.tap_h1_mm, b.tap_h1_mm);
  EXPECT_EQ(a.tap_hn_mm, b.tap_hn_mm);
  EXPECT_EQ(a.cs_pf, b.cs_pf);
  EXPECT_EQ(b.width_mm, (std::vector<double>{3.1, 3.3, 3.4, 3.3, 3.1}));
}

// A move of the descent (one width a grid step on): the taps and Cs re-tuned
// to first order from the tuned ones end on their grid and within a grid
// step of where the full re-tune (Levenberg–Marquardt on the same
// objective, then the grid) puts them for the moved geometry.
TEST(AccurateStages, FirstOrderRetuneFollowsAMoveOfTheGeometry) {
  const Request rq = request_of(three_resonators(), glass_epoxy());
  const Shape sh = shape_of(rq);
  const Bounds bd = bounds_of(rq, sh);
  FieldModel field(rq.substrate);
  Eigen::VectorXd x = start_point(rq, sh, bd, field);
  for (int i = 0; i < sh.geometric(); ++i) x[i] = std::log(on_grid(std::exp(x[i]), GRID_MM));
  const std::vector<double> weights;
  const GridSnap grid(rq, sh, bd, field, weights);
  grid.tune_on_coarse(x, CHECK_POINTS);
  const GridSnap::TapsCsSlopes slopes = grid.slopes_at(x, field.corrected(geometry_of(sh, x)));
  for (int j : {0, 1}) {  // the outer width, the middle one
    Eigen::VectorXd moved = x;
    moved[j] = std::log(std::exp(x[j]) + GRID_MM);
    Eigen::VectorXd full = moved, first = moved;
    grid.tune_on_coarse(full, CHECK_POINTS);
    grid.tune_first_order(slopes, first, field.corrected(geometry_of(sh, moved)));
    const double tap = first[sh.tap1()], cs = std::exp(first[sh.cs()]);
    EXPECT_NEAR(tap / GRID_MM, std::round(tap / GRID_MM), 1e-9) << "width " << j;
    EXPECT_NEAR(cs / CS_GRID_PF, std::round(cs / CS_GRID_PF), 1e-9) << "width " << j;
    EXPECT_NEAR(tap, full[sh.tap1()], GRID_MM + 1e-9) << "width " << j;
    EXPECT_NEAR(cs, std::exp(full[sh.cs()]), CS_GRID_PF + 1e-9) << "width " << j;
    EXPECT_EQ(first.head(sh.geometric()), moved.head(sh.geometric())) << "the geometry stays";
  }
}

// Each limit names its stop: the gap at its narrowest, a width at either
// bound, a tap at either end of its range; else the targets.
TEST(AccurateStages, StopReasonNamesTheLimitReached) {
  const Request rq = request_of(three_resonators(), glass_epoxy());
  const Shape sh = shape_of(rq);
  const Bounds bd = bounds_of(rq, sh);
  Eigen::VectorXd inside = 0.5 * (bd.lo + bd.hi);
  inside[sh.cs()] = std::log(3.0);
  struct Case {
    const char* name;
    int unknown;
    bool at_hi;
    DesignStatus status;
    const char* message_part;
  };
  const Case cases[] = {
      {"gap at its narrowest", sh.nw(), false, DesignStatus::gap_limit, "0.10 мм"},
      {"width at its narrowest", 0, false, DesignStatus::width_limit, "0.1 мм"},
      {"width at 10 h", 1, true, DesignStatus::width_limit, "15.0 мм"},
      {"tap at its highest", sh.tap1(), true, DesignStatus::tap_limit, "отвод"},
      {"nothing at a limit", -1, false, DesignStatus::targets_not_met, "Цель не достигнута"},
  };
  Check missed;
  missed.targets = rq.targets;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Eigen::VectorXd x = inside;
    if (c.unknown >= 0) x[c.unknown] = c.at_hi ? bd.hi[c.unknown] : bd.lo[c.unknown];
    EXPECT_EQ(at_a_limit(sh, bd, x), c.unknown >= 0);
    AccurateOutcome out;
    stop_reason(rq, sh, bd, x, missed, out);
    EXPECT_EQ(out.status, c.status);
    EXPECT_NE(out.message_1.find(c.message_part), std::string::npos) << out.message_1;
    EXPECT_FALSE(out.message_2.empty());
  }
  // A gap as wide as it may be is no limit: wider gaps only couple less.
  Eigen::VectorXd wide = inside;
  wide[sh.nw()] = bd.hi[sh.nw()];
  EXPECT_FALSE(at_a_limit(sh, bd, wide));
}

}  // namespace
}  // namespace accurate
