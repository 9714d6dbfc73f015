// The Monte Carlo yield: relations that hold in either model (zero
// tolerances, growing tolerances, the seed), the local field model against
// full solves at the tolerance corners, Wilson's interval against its
// published values, and the network's Cs per strip.
#include <gtest/gtest.h>

#include <complex>

#include "analysis/network.h"
#include "fixture.h"
#include "tolerance/yield.h"

namespace {

using tolerance_fixture::band;
using tolerance_fixture::substrate;

board::FilterLayout layout() { return tolerance_fixture::layout(analysis::Model::lines); }

tolerance::YieldSettings settings(int samples, double scale = 1.0) {
  tolerance::YieldSettings y;
  y.samples = samples;
  y.tol.er *= scale;
  y.tol.h_pct *= scale;
  y.tol.etch_mm *= scale;
  y.tol.cs_pf = 0.1 * scale;
  y.tol.tap_mm *= scale;
  return y;
}

analysis::AnalysisSettings lossy(analysis::Model model = analysis::Model::lines) {
  return tolerance_fixture::settings(model);
}

// Each model with the design made in it.
class OnEachModel : public testing::TestWithParam<analysis::Model> {
 protected:
  board::FilterLayout design() const { return tolerance_fixture::layout(GetParam()); }
  analysis::AnalysisSettings lossy() const { return tolerance_fixture::settings(GetParam()); }
  tolerance::YieldRun run(const tolerance::YieldSettings& y, const analysis::RequestedBand& b = band()) const {
    return tolerance::YieldRun(design(), substrate(), b, y, lossy());
  }
};

// Oracle: fresh fine solves of each corner's cross-section, the rest of the
// board (in the board model) rebuilt for the corner as well. Tolerance: the
// edges within 0.2 % of the bandwidth, a fiftieth of the pass limit (10 %),
// the worst in-band loss within 0.05 dB, a twentieth of its limit (seen:
// 0.052 % and 0.017 dB in the lines model, 0.045 % and 0.020 dB in the
// board model; the rest is the fresh mesh against the planned one).
TEST_P(OnEachModel, FieldModelAgreesWithFullSolvesAtTheCorners) {
  const tolerance::YieldSettings y = settings(1);
  const tolerance::YieldRun run = this->run(y);
  ASSERT_TRUE(run.ok()) << run.error();
  const double bw = band().f_high_mhz - band().f_low_mhz;
  for (int corner = 0; corner < 8; ++corner) {
    tolerance::BoardSample b = run.draw(0);
    b.deviation = {(corner & 1 ? 1 : -1) * y.tol.er, (corner & 2 ? 1 : -1) * y.tol.h_pct / 100 * substrate().h_mm,
                   (corner & 4 ? 1 : -1) * y.tol.etch_mm};
    const analysis::CapacitanceMatrices full =
        analysis::solve_cross_section(tolerance::deviated_section(design(), substrate(), b.deviation));
    const tolerance::SampleFigures model = run.judge(b), truth = run.judge(b, full);
    ASSERT_TRUE(model.edges.found && truth.edges.found) << corner;
    EXPECT_NEAR(model.edges.lo_mhz, truth.edges.lo_mhz, 0.002 * bw) << "corner " << corner;
    EXPECT_NEAR(model.edges.hi_mhz, truth.edges.hi_mhz, 0.002 * bw) << "corner " << corner;
    EXPECT_NEAR(model.worst_s21_db, truth.worst_s21_db, 0.05) << "corner " << corner;
  }
}

TEST_P(OnEachModel, ZeroTolerancesPassTheMetDesignFailTheMissed) {
  tolerance::YieldSettings y = settings(20, 0.0);
  const tolerance::YieldResult met = run(y).run(false);
  ASSERT_TRUE(met.error.empty()) << met.error;
  EXPECT_EQ(met.passed, 20);
  EXPECT_DOUBLE_EQ(met.fraction, 1.0);
  EXPECT_NEAR(met.centre_mhz.sigma, 0.0, 1e-9);
  // The same board asked for a band 30 % of its width higher: its edges
  // miss by about 30 %, beyond the 10 % allowed.
  analysis::RequestedBand shifted = band();
  shifted.f_low_mhz += 60.0;
  shifted.f_high_mhz += 60.0;
  const tolerance::YieldResult missed = run(y, shifted).run(false);
  EXPECT_EQ(missed.passed, 0);
  EXPECT_DOUBLE_EQ(missed.fraction, 0.0);
  EXPECT_GT(missed.worst_figures.edge_error_pct, 20.0);
}

TEST_P(OnEachModel, YieldFallsAsTheTolerancesGrow) {
  double last = 2.0;
  std::vector<double> yields;
  for (double scale : {0.5, 1.0, 2.0, 4.0}) {
    const tolerance::YieldResult r = run(settings(300, scale)).run(false);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_LE(r.fraction, last) << "scale " << scale;
    EXPECT_GT(r.centre_mhz.sigma, 0.0);
    last = r.fraction;
    yields.push_back(r.fraction);
  }
  EXPECT_GT(yields.front(), yields.back() + 0.3);
}

TEST_P(OnEachModel, ASeedDrawsTheSameBoardsAndTheWorstBoardAgain) {
  const tolerance::YieldSettings y = settings(100);
  const tolerance::YieldRun run = this->run(y);
  const tolerance::YieldResult a = run.run(false), b = run.run(false);
  EXPECT_EQ(a.passed, b.passed);
  EXPECT_EQ(a.centre_mhz.mean, b.centre_mhz.mean);
  // The worst board drawn again from its index alone, and judged alike.
  const tolerance::BoardSample again = run.draw(a.worst.index);
  EXPECT_EQ(again.deviation.d_er, a.worst.deviation.d_er);
  EXPECT_EQ(again.deviation.etch_mm, a.worst.deviation.etch_mm);
  EXPECT_EQ(again.cs_pf, a.worst.cs_pf);
  EXPECT_EQ(again.tap_hn_mm, a.worst.tap_hn_mm);
  EXPECT_EQ(run.judge(again).score, a.worst_figures.score);
  EXPECT_GE(a.worst_figures.score, 0.0);
  // Another seed, other boards.
  tolerance::YieldSettings other = y;
  other.seed = 2;
  const tolerance::YieldRun run2 = this->run(other);
  EXPECT_NE(run2.draw(0).deviation.d_er, run.draw(0).deviation.d_er);
}

TEST(Yield, UniformDrawsStayWithinTheTolerancesNormalOnesSpreadAtAThird) {
  tolerance::YieldSettings y = settings(1);
  y.distribution = tolerance::Distribution::uniform;
  const tolerance::YieldRun uni(layout(), substrate(), band(), y, lossy());
  y.distribution = tolerance::Distribution::normal;
  const tolerance::YieldRun normal(layout(), substrate(), band(), y, lossy());
  double ss = 0.0;
  const int n = 4000;
  for (int k = 0; k < n; ++k) {
    const tolerance::BoardSample u = uni.draw(k);
    EXPECT_LE(std::abs(u.deviation.d_er), y.tol.er);
    for (double c : u.cs_pf) EXPECT_LE(std::abs(c - layout().cs_pf), 0.1 + 1e-12);
    const double e = normal.draw(k).deviation.d_er;
    ss += e * e;
  }
  // σ = tolerance / 3, to the sampling error of 4000 draws (about 1.1 %, 3σ: 3.4 %).
  EXPECT_NEAR(std::sqrt(ss / n), y.tol.er / 3.0, 0.034 * y.tol.er / 3.0);
}

TEST_P(OnEachModel, ReportsTheEnvelopeAndTheDominantTolerance) {
  const tolerance::YieldResult r = run(settings(50)).run(true);
  ASSERT_EQ(r.envelope.f_hz.size(), static_cast<std::size_t>(tolerance::ENVELOPE_POINTS));
  EXPECT_EQ(r.envelope.samples, 50);
  for (std::size_t i = 0; i < r.envelope.f_hz.size(); ++i) {
    EXPECT_LE(r.envelope.s21_p5_db[i], r.envelope.s21_p95_db[i]);
    EXPECT_LE(r.envelope.s11_p5_db[i], r.envelope.s11_p95_db[i]);
  }
  ASSERT_FALSE(r.effects.empty());
  for (std::size_t i = 1; i < r.effects.size(); ++i) EXPECT_GE(r.effects[i - 1].effect_pct, r.effects[i].effect_pct);
  EXPECT_EQ(r.effects.size(), 5u + 3u);  // εr, h, etch, three capacitors, two taps
  EXPECT_LE(r.ci95_low, r.fraction);
  EXPECT_GE(r.ci95_high, r.fraction);
}

INSTANTIATE_TEST_SUITE_P(Models, OnEachModel, testing::ValuesIn(tolerance_fixture::MODELS),
                         [](const auto& info) { return tolerance_fixture::model_test_name(info.param); });

// Oracle: Wilson (1927), as tabulated by Newcombe, Statistics in Medicine
// 17 (1998), table I: 0/10 → 0 … 0.2775, 5/10 → 0.2366 … 0.7634, 81/263 →
// 0.2553 … 0.3662. To the printed 4 digits.
TEST(Yield, WilsonInterval) {
  const struct {
    int k, n;
    double low, high;
  } cases[] = {{0, 10, 0.0, 0.2775}, {5, 10, 0.2366, 0.7634}, {81, 263, 0.2553, 0.3662}};
  for (const auto& c : cases) {
    double lo = 0, hi = 0;
    tolerance::wilson_interval(c.k, c.n, lo, hi);
    EXPECT_NEAR(lo, c.low, 6e-5) << c.k << "/" << c.n;
    EXPECT_NEAR(hi, c.high, 6e-5) << c.k << "/" << c.n;
  }
}

// The network with a capacitor per strip: equal ones are the one Cs; a
// mirrored set on the mirrored array keeps S11 = S22; no loss, no power lost.
TEST(CsPerStrip, NetworkTakesEachStripsCapacitor) {
  const board::FilterLayout one = layout();
  const analysis::CapacitanceMatrices m = analysis::solve_cross_section(
      tolerance::deviated_section(one, substrate(), {}), analysis::coarse_mesh());
  analysis::AnalysisSettings s;
  s.lossless = true;
  const std::vector<double> f = {0.9e9, 1.0e9, 1.1e9};
  const analysis::SParameters a = analysis::filter_sparameters(one, substrate(), m, f, s);
  board::FilterLayout each = one;
  each.cs_strip_pf = {4.48, 4.48 * (1 + 1e-12), 4.48};  // takes the per-strip path
  const analysis::SParameters b = analysis::filter_sparameters(each, substrate(), m, f, s);
  each.cs_strip_pf = {4.3, 4.7, 4.3};
  const analysis::SParameters c = analysis::filter_sparameters(each, substrate(), m, f, s);
  each.cs_strip_pf = {4.3, 4.48, 4.7};
  const analysis::SParameters d = analysis::filter_sparameters(each, substrate(), m, f, s);
  ASSERT_EQ(b.s.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    EXPECT_LT(std::abs(a.s[i](1, 0) - b.s[i](1, 0)), 1e-9);
    EXPECT_LT(std::abs(c.s[i](0, 0) - c.s[i](1, 1)), 1e-9);
    EXPECT_NEAR(std::norm(d.s[i](0, 0)) + std::norm(d.s[i](1, 0)), 1.0, 1e-9);
    EXPECT_GT(std::abs(d.s[i](0, 0) - d.s[i](1, 1)), 1e-3);  // unequal ends: the ports differ
  }
  each.cs_strip_pf = {4.3, 4.7};
  EXPECT_FALSE(analysis::check_network_input(each, m).empty());
}

}  // namespace
