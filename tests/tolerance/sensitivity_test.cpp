// Oracle: central finite differences of the full analysis of the board as
// made, in each model: a fresh fine field solve of the moved cross-section
// at each side, and the judge's own edges (its sweep, every crossing
// bisected on the network) at the −ripple level. In the board model the
// moved board is the made board (εr and h as delivered under the feeds,
// lands and vias as drawn; the etch on all copper). Tolerance: 1 % of the
// derivative plus a floor of 0.02 MHz of edge per step; the differences'
// own error (second order in the step, the fresh meshes' small jumps) is
// below that (seen: 0.18 % at most in the lines model, on h; 0.15 % in the
// board model, on h, but for the small upper-edge slope of width 1, 3.8
// MHz/mm, off by 1 %, 0.04 MHz/mm, inside the floor).
#include <gtest/gtest.h>

#include <functional>

#include "analysis/judge.h"
#include "analysis/response.h"
#include "fixture.h"
#include "tolerance/board_field.h"
#include "tolerance/sensitivity.h"

namespace {

using tolerance_fixture::band;
using tolerance_fixture::substrate;

// The judge's edges at the ripple level of the made board, on a fresh solve.
std::pair<double, double> full_edges(const tolerance::MadeBoard& b, const analysis::AnalysisSettings& settings) {
  const analysis::CapacitanceMatrices m =
      analysis::solve_cross_section(analysis::cross_section_of(b.layout, b.substrate));
  analysis::AnalysisSettings lossless = settings;
  lossless.lossless = true;
  const analysis::S21At s21 = [&](const std::vector<double>& f_mhz) {
    std::vector<double> f_hz;
    for (double f : f_mhz) f_hz.push_back(f * 1e6);
    const analysis::SParameters sp = tolerance::made_sparameters(b, m, f_hz, lossless);
    std::vector<double> db;
    for (const auto& s : sp.s) db.push_back(analysis::magnitude_db(s(1, 0)));
    return db;
  };
  const std::vector<double> f = analysis::judge_sweep_mhz(band());
  const analysis::PassBands p = analysis::pass_bands(band(), f, s21(f), analysis::edge_level_db(band()), s21);
  EXPECT_TRUE(p.main.has_value());
  return p.main.value_or(std::make_pair(0.0, 0.0));
}

class Sensitivity : public testing::TestWithParam<analysis::Model> {};

TEST_P(Sensitivity, AgreesWithFiniteDifferencesOfTheFullAnalysis) {
  const analysis::AnalysisSettings settings = tolerance_fixture::settings(GetParam());
  const board::FilterLayout layout = tolerance_fixture::layout(GetParam());
  const tolerance::Sensitivity s = tolerance::sensitivity(layout, substrate(), band(), settings);
  ASSERT_TRUE(s.error.empty()) << s.error;
  using Board = tolerance::MadeBoard;
  const struct {
    const char* name;
    tolerance::EdgeSlope slope;
    double step;
    std::function<void(Board&, double)> move;
  } cases[] = {
      {"er", s.er, 0.05, [](Board& b, double d) { b.substrate.er += d; }},
      {"h_mm", s.h_mm, 0.03, [](Board& b, double d) { b.substrate.h_mm += d; }},
      {"etch_mm", s.etch_mm, 0.02,
       [](Board& b, double d) {
         b.layout = tolerance::etched(b.layout, d);
         b.etch_mm = d;
       }},
      {"width_mm[1]", s.width_mm.at(0), 0.05, [](Board& b, double d) { b.layout.width_mm[0] += d; }},
      {"width_mm[2]", s.width_mm.at(1), 0.05, [](Board& b, double d) { b.layout.width_mm[1] += d; }},
      {"gap_mm[1]", s.gap_mm.at(0), 0.05, [](Board& b, double d) { b.layout.gap_mm[0] += d; }},
      {"cs_pf", s.cs_pf, 0.05, [](Board& b, double d) { b.layout.cs_pf += d; }},
      {"tap_h1_mm", s.tap_h1_mm, 0.2, [](Board& b, double d) { b.layout.tap_h1_mm += d; }},
      {"copper_um", s.copper_um, 5.0, [](Board& b, double d) { b.substrate.copper_um += d; }},
  };
  for (const auto& c : cases) {
    Board plus = tolerance::as_drawn(layout, substrate()), minus = plus;
    c.move(plus, c.step);
    c.move(minus, -c.step);
    const auto [lo_p, hi_p] = full_edges(plus, settings);
    const auto [lo_m, hi_m] = full_edges(minus, settings);
    const double d_lo = (lo_p - lo_m) / (2 * c.step), d_hi = (hi_p - hi_m) / (2 * c.step);
    const double floor = 0.02 / c.step;
    EXPECT_NEAR(c.slope.lo, d_lo, 0.01 * std::abs(d_lo) + floor) << c.name;
    EXPECT_NEAR(c.slope.hi, d_hi, 0.01 * std::abs(d_hi) + floor) << c.name;
    const double d_bw = d_hi - d_lo;
    EXPECT_NEAR(c.slope.bandwidth(), d_bw, 0.01 * (std::abs(d_lo) + std::abs(d_hi)) + 2 * floor) << c.name;
  }
}

// The board as drawn is the board the analysis sees: the made board's
// network without deviations is the program's own analysis network.
TEST_P(Sensitivity, TheDrawnBoardIsTheAnalysedOne) {
  const analysis::AnalysisSettings settings = tolerance_fixture::settings(GetParam());
  const board::FilterLayout layout = tolerance_fixture::layout(GetParam());
  const analysis::CapacitanceMatrices m =
      analysis::solve_cross_section(analysis::cross_section_of(layout, substrate()), analysis::coarse_mesh());
  const std::vector<double> f = {0.8e9, 1.0e9, 1.2e9};
  const analysis::SParameters a = analysis::model_sparameters(layout, substrate(), m, f, settings);
  const analysis::SParameters b = tolerance::made_sparameters(tolerance::as_drawn(layout, substrate()), m, f, settings);
  ASSERT_EQ(a.s.size(), f.size());
  ASSERT_EQ(b.s.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_EQ(a.s[i], b.s[i]);
}

INSTANTIATE_TEST_SUITE_P(Models, Sensitivity, testing::ValuesIn(tolerance_fixture::MODELS),
                         [](const auto& info) { return tolerance_fixture::model_test_name(info.param); });

}  // namespace
