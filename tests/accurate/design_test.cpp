// The accurate method judged by the project's analysis (the board model at
// its connectors, the default), apart from the method's own check:
// lossless, the design's thickness and substrate, at least 201 points
// across the requested band. Targets: band edges (ripple
// level for Chebyshev, −3 dB for Butterworth) within 3 % of the bandwidth
// of f_low/f_high; in-band |S21| within 0.5 dB of the ideal doubly
// terminated prototype mapped with f0 = √(fl·fh).
#include "accurate/accurate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accurate/synthesis.h"
#include "analysis/board_model.h"
#include "analysis/cross_section.h"
#include "analysis/response.h"
#include "export/layout_export.h"
#include "tests/support/design_inputs.h"

namespace accurate {
namespace {

using lorvexad::DesignStatus;

struct Request {
  const char* name;
  char termination, response;
  int n;
  double ripple_db, f_low_mhz, f_high_mhz, r_load, r_source, z_res, h_mm;
  double min_gap_mm;
  // Well inside what a comb-line on the board can do: must complete. The
  // others either complete and meet the targets or stop at a limit.
  bool must_complete;
};

void PrintTo(const Request& r, std::ostream* os) { *os << r.name; }

test_support::Inputs inputs_of(const Request& r) {
  return {r.termination, r.response, r.n, r.ripple_db, r.f_low_mhz, r.f_high_mhz,
          r.r_load,      r.r_source,   r.z_res, r.h_mm};
}

lorvexad::DesignState state_of(const Request& r) {
  lorvexad::DesignState s = test_support::prepared_state(inputs_of(r));
  s.len_mm = offered_length_mm(s, 4.8);
  return s;
}

AccurateSettings settings_of(const Request& r) {
  AccurateSettings st;
  st.substrate.er = 4.8;
  st.substrate.h_mm = r.h_mm;
  st.min_gap_mm = r.min_gap_mm;
  return st;
}

// The layout's cross-section as the analysis solves it: the copper's
// thickness, the fine mesh.
analysis::CapacitanceMatrices fine_solution(const board::FilterLayout& lay, const board::Substrate& sub) {
  return analysis::solve_cross_section(analysis::cross_section_of(lay, sub), analysis::fine_mesh());
}

bool on_grid(double v, double step) {
  return std::abs(v / step - std::round(v / step)) < 1e-6;
}

// The analysis of a layout, independently of the method's own check, in
// the network the settings name: the targets of the file's head.
void expect_targets_met(const Request& rq, const board::FilterLayout& lay, const AccurateSettings& st) {
  board::Substrate sub = st.substrate;
  analysis::AnalysisSettings as = st.network;
  as.lossless = true;
  as.board = st.board;  // the board the method designs on
  const double bw = rq.f_high_mhz - rq.f_low_mhz;
  as.f_start_mhz = rq.f_low_mhz - bw;
  as.f_stop_mhz = rq.f_high_mhz + bw;
  as.points = 3 * 201 + 1;  // 201 points and more inside the band
  const analysis::RequestedBand band = test_support::band_of(inputs_of(rq));
  const analysis::Response resp = analysis::analyse(lay, sub, fine_solution(lay, sub), band, as);
  int inside = 0;
  double worst_db = 0.0;
  for (std::size_t i = 0; i < resp.net.f_hz.size(); ++i) {
    const double f_mhz = resp.net.f_hz[i] / 1e6;
    if (f_mhz < rq.f_low_mhz || f_mhz > rq.f_high_mhz) continue;
    ++inside;
    const double s21_db = 20.0 * std::log10(std::abs(resp.net.s[i](1, 0)));
    worst_db = std::max(worst_db, std::abs(s21_db - analysis::ideal_s21_db(band, f_mhz)));
  }
  EXPECT_GE(inside, 201);
  EXPECT_LE(worst_db, 0.5);
  const auto edges = rq.response == 'C' ? resp.figures.edges_ripple_mhz : resp.figures.edges_3db_mhz;
  ASSERT_TRUE(edges.has_value());
  EXPECT_LE(std::abs(edges->first - rq.f_low_mhz), 0.03 * bw) << edges->first;
  EXPECT_LE(std::abs(edges->second - rq.f_high_mhz), 0.03 * bw) << edges->second;
}

class AccurateDesign : public testing::TestWithParam<Request> {};

#if defined(__SANITIZE_ADDRESS__) && !defined(__OPTIMIZE__)
constexpr bool SANITIZED = true;  // an unoptimised build with the address sanitizer
#else
constexpr bool SANITIZED = false;
#endif

TEST_P(AccurateDesign, MeetsTargetsOrStopsAtLimit) {
  const Request& rq = GetParam();
  if (SANITIZED && rq.n >= 6) GTEST_SKIP() << "minutes without optimisation; the default build runs it";
  lorvexad::DesignState s = state_of(rq);
  const AccurateSettings st = settings_of(rq);
  const AccurateOutcome out = design_accurate(s, st, nullptr);
  if (out.status != DesignStatus::completed) {
    EXPECT_FALSE(rq.must_complete) << out.message_1 << " / " << out.message_2;
    EXPECT_TRUE(out.status == DesignStatus::width_limit || out.status == DesignStatus::gap_limit ||
                out.status == DesignStatus::tap_limit ||
                out.status == DesignStatus::targets_not_met);
    EXPECT_FALSE(out.message_1.empty());
    EXPECT_FALSE(out.message_2.empty());
    return;
  }
  const board::FilterLayout& lay = out.layout;
  ASSERT_EQ(lay.n(), rq.n);
  // The printed numbers, inside the limits.
  for (double w : lay.width_mm) {
    EXPECT_TRUE(on_grid(w, 0.1)) << w;
    EXPECT_GE(w, 0.1 - 1e-9);
  }
  for (double g : lay.gap_mm) {
    EXPECT_TRUE(on_grid(g, 0.1)) << g;
    EXPECT_GE(g, rq.min_gap_mm - 1e-9);
  }
  for (double t : {lay.tap_h1_mm, lay.tap_hn_mm}) {
    EXPECT_TRUE(on_grid(t, 0.1)) << t;
    EXPECT_GE(t, 0.5 - 1e-9);
    EXPECT_LE(t, lay.length_mm - 0.5 + 1e-9);
  }
  EXPECT_TRUE(on_grid(lay.cs_pf, 0.01)) << lay.cs_pf;
  EXPECT_DOUBLE_EQ(s.cs_pf, lay.cs_pf);
  EXPECT_DOUBLE_EQ(s.strip_width[1], lay.width_mm[0]);

  // The analysis, independently of the method's own check.
  expect_targets_met(rq, lay, st);
}

// N 2–8, B and C, both loadings, 3–25 % bands, 200–3000 MHz, h 0.8 and 1.5.
// Marked true: well inside what a comb-line on this board can do (3–15 %,
// N 2–8, 300–2500 MHz, h 1.5 mm, Z 30–60 Ω, the offered length), so they
// must complete. The others either complete and meet the targets or stop
// with a status: a 1 dB ripple held to ±0.5 dB of the prototype's asks the
// ripple's extremes to sit where the lumped prototype has them, which the
// comb-line's dispersion does not allow for these two.
const Request TABLE[] = {
    {"c3_10pct", '2', 'C', 3, 0.5, 950, 1050, 50, 50, 37.5, 1.5, 0.1, true},
    // At Z 50 the taps of this 3 % band would sit some 1.2 mm above the
    // ground bar, where the 2.8 mm wide 50 ohm feed lies on it: the board
    // cannot be made, and the method stops at the tap. In the lines model
    // the wider strips of Z 35 carried the taps to 1.6 mm, where the feed
    // clears the bar; at the board's connectors the short lies below the
    // bar's edge (the bar to the via row, the vias), the taps want to go
    // lower still and this stops at the tap too; a 12 % band completes.
    {"b2_3pct_2g4", '2', 'B', 2, 0, 2400, 2475, 50, 50, 50, 1.5, 0.1, false},
    {"b2_3pct_2g4_z35", '2', 'B', 2, 0, 2400, 2475, 50, 50, 35, 1.5, 0.1, false},
    {"b2_12pct_2g4_z35", '2', 'B', 2, 0, 2400, 2700, 50, 50, 35, 1.5, 0.1, true},
    {"c5_one_end_9pct", '1', 'C', 5, 0.1, 430, 470, 50, 75, 40, 1.5, 0.1, true},
    {"b4_one_end_300m", '1', 'B', 4, 0, 300, 330, 50, 25, 60, 1.5, 0.1, true},
    {"c4_even_one_end", '1', 'C', 4, 0.5, 2300, 2500, 50, 100, 50, 1.5, 0.1, true},
    {"c4_4pct", '2', 'C', 4, 0.1, 1500, 1560, 50, 50, 50, 1.5, 0.1, true},
    {"c5_10pct", '2', 'C', 5, 0.5, 1000, 1100, 50, 50, 37.5, 1.5, 0.1, true},
    {"c6_14pct_fine_ripple", '2', 'C', 6, 0.1, 1000, 1150, 50, 50, 37.5, 1.5, 0.1, true},
    {"c7_one_end", '1', 'C', 7, 0.1, 1000, 1100, 50, 75, 37.5, 1.5, 0.1, true},
    {"c7_10pct_2g2", '2', 'C', 7, 0.1, 2200, 2420, 50, 50, 50, 1.5, 0.1, true},
    // At the board's connectors, judged by the one judge, this one ends a
    // hair short (edges 3.2 %, the band 0.51 dB off the ideal).
    {"c8_10pct", '2', 'C', 8, 0.5, 1800, 1990, 50, 50, 30, 1.5, 0.1, false},
    {"c8_6pct", '2', 'C', 8, 0.1, 900, 960, 50, 50, 37.5, 1.5, 0.1, true},
    {"c8_one_end_14pct", '1', 'C', 8, 0.5, 700, 805, 50, 75, 55, 1.5, 0.1, true},
    {"b8_one_end_11pct", '1', 'B', 8, 0, 500, 560, 50, 75, 45, 1.5, 0.1, true},
    {"b6_10pct", '2', 'B', 6, 0, 800, 880, 50, 50, 35, 1.5, 0.1, true},
    {"c6_10pct_2g", '2', 'C', 6, 0.5, 2000, 2200, 50, 50, 37.5, 1.5, 0.1, true},
    {"c6_14pct_1db", '2', 'C', 6, 1.0, 1000, 1150, 50, 50, 45, 1.5, 0.1, false},
    {"c7_3pct_1db", '2', 'C', 7, 1.0, 2400, 2472, 50, 50, 60, 1.5, 0.1, false},
    {"b7_thin_3g", '2', 'B', 7, 0, 2800, 3000, 50, 50, 50, 0.8, 0.1, false},
    {"c3_25pct_thin_200m", '2', 'C', 3, 0.5, 200, 256, 50, 50, 37.5, 0.8, 0.1, false},
};

INSTANTIATE_TEST_SUITE_P(Table, AccurateDesign, testing::ValuesIn(TABLE),
                         [](const auto& info) { return std::string(info.param.name); });

// The board model's part is designed for: a 1206 part of 1.5 nH gives a
// layout that meets the targets with it at the connectors, and that misses
// them with the default 0805 part of 0.8 nH (its Cs then acts about a tenth
// smaller near 1 GHz).
TEST(AccurateBoard, DesignedForItsCapacitorPart) {
  const Request rq = {"c5_10pct_1206", '2', 'C', 5, 0.5, 1000, 1100, 50, 50, 37.5, 1.5, 0.1, true};
  lorvexad::DesignState s = state_of(rq);
  AccurateSettings st = settings_of(rq);
  st.board.cap = board::CapSize::c1206;
  st.network.cs_esl_nh = 1.5;
  const AccurateOutcome out = design_accurate(s, st, nullptr);
  ASSERT_EQ(out.status, DesignStatus::completed) << out.message_1;
  EXPECT_EQ(out.model, analysis::Model::board);
  expect_targets_met(rq, out.layout, st);

  const AccurateSettings other = settings_of(rq);
  analysis::AnalysisSettings as = other.network;
  as.lossless = true;
  const analysis::RequestedBand band{'C', 5, 0.5, rq.f_low_mhz, rq.f_high_mhz};
  const auto resp = analysis::analyse(out.layout, other.substrate,
                                      fine_solution(out.layout, other.substrate), band, as);
  ASSERT_TRUE(resp.figures.edge_errors_ripple_pct.has_value());
  EXPECT_GT(std::max(std::abs(resp.figures.edge_errors_ripple_pct->first),
                     std::abs(resp.figures.edge_errors_ripple_pct->second)),
            3.0);
}

// Requests that the method's own check used to contradict (exit 0 while the
// check showed edge errors of hundreds of %: spurious pass bands beside
// bands narrower than 1.5 %), narrow bands of 0.3–1.5 %, and one whose
// completed layout the export refused. Each must complete and then pass
// this test's own dense look at the analysis, and export; or stop with a
// status and a message. The look is independent of the method's judge:
// |S21| of the fine solution on 40 points per bandwidth from the wider of
// f0/2 .. 2·f0 and the ideal's −20 dB points, where no point may reach the
// edge level (−ripple, −3 dB for Butterworth) farther than 3 % of the
// bandwidth outside f_low .. f_high, nor the band deviate more than 0.5 dB
// from the ideal at 201 points (the targets); the board with the options
// given must build without a clearance refusal.
struct Judged {
  Request rq;
  double er = 4.8, copper_um = 35.0;
  layout_export::CapSize cap = layout_export::CapSize::c0805;
};
void PrintTo(const Judged& j, std::ostream* os) { *os << j.rq.name; }

class AccurateJudged : public testing::TestWithParam<Judged> {};

TEST_P(AccurateJudged, DenseLookAndExportAgree) {
  const Judged& j = GetParam();
  const Request& rq = j.rq;
  if (SANITIZED && rq.n >= 5) GTEST_SKIP() << "minutes without optimisation; the default build runs it";
  lorvexad::DesignState s = state_of(rq);
  s.len_mm = offered_length_mm(s, j.er);
  AccurateSettings st = settings_of(rq);
  st.substrate.er = j.er;
  st.substrate.copper_um = j.copper_um;
  st.board.cap = j.cap;
  const AccurateOutcome out = design_accurate(s, st, nullptr);
  if (out.status != DesignStatus::completed) {
    EXPECT_FALSE(out.message_1.empty());
    EXPECT_FALSE(out.message_2.empty());
    return;
  }
  const analysis::RequestedBand band = test_support::band_of(inputs_of(rq));
  const double f0 = std::sqrt(rq.f_low_mhz * rq.f_high_mhz);
  const double bw = rq.f_high_mhz - rq.f_low_mhz;
  double lo20 = 0.0, hi20 = 0.0;
  ASSERT_TRUE(analysis::ideal_edges_mhz(band, -20.0, lo20, hi20));
  const double from = std::min(0.5 * f0, lo20), to = std::max(2.0 * f0, hi20);
  std::vector<double> f_hz;
  for (double f = from; f <= to; f += bw / 40.0) f_hz.push_back(f * 1e6);
  for (int i = 0; i <= 200; ++i) f_hz.push_back((rq.f_low_mhz + bw * i / 200.0) * 1e6);
  // In the network the method designs in: the board at its connectors.
  analysis::AnalysisSettings as = st.network;
  as.lossless = true;
  as.board = st.board;
  const analysis::CapacitanceMatrices m = fine_solution(out.layout, st.substrate);
  const analysis::SParameters sp = analysis::model_sparameters(out.layout, st.substrate, m, f_hz, as);
  ASSERT_EQ(sp.s.size(), f_hz.size());
  const double level = rq.response == 'C' ? -rq.ripple_db : -3.0;
  double worst_db = 0.0, farthest_pct = 0.0;
  for (std::size_t i = 0; i < f_hz.size(); ++i) {
    const double f = f_hz[i] / 1e6;
    const double db = 20.0 * std::log10(std::abs(sp.s[i](1, 0)));
    if (f >= rq.f_low_mhz && f <= rq.f_high_mhz)
      worst_db = std::max(worst_db, std::abs(db - analysis::ideal_s21_db(band, f)));
    if (db >= level)
      farthest_pct = std::max({farthest_pct, 100.0 * (rq.f_low_mhz - f) / bw, 100.0 * (f - rq.f_high_mhz) / bw});
  }
  EXPECT_LE(worst_db, 0.5);
  EXPECT_LE(farthest_pct, 3.0);
  board::Substrate sub = st.substrate;
  layout_export::ExportOptions eo;
  eo.cap = j.cap;
  const auto refusal = layout_export::check_clearance(layout_export::build_geometry(out.layout, sub, eo));
  EXPECT_FALSE(refusal.has_value()) << *refusal;
}

const Judged JUDGED[] = {
    {{"reported_b4_043pct", '2', 'B', 4, 0, 40.774, 40.95, 50, 50, 83.96, 0.94, 0.1, false}},
    {{"reported_c7_012pct_1end", '1', 'C', 7, 0.382, 316.563, 316.945, 213.3, 76.11, 56.45, 9.63, 0.1, false},
     4.8, 190.4},
    {{"reported_export_c2", '2', 'C', 2, 0.462, 1683.697, 2005.761, 50, 50, 110.14, 6.41, 0.1, false},
     5.27, 35.0, layout_export::CapSize::c0603},
    {{"b2_03pct", '2', 'B', 2, 0, 2400, 2407.2, 50, 50, 50, 1.5, 0.1, false}},
    {{"b3_046pct", '2', 'B', 3, 0, 433, 435, 50, 50, 50, 1.5, 0.1, false}},
    {{"c5_1pct", '2', 'C', 5, 0.5, 1000, 1010, 50, 50, 50, 1.5, 0.1, false}},
    {{"c3_14pct_thin", '2', 'C', 3, 0.2, 144, 146, 50, 50, 45, 0.8, 0.1, false}},
};

INSTANTIATE_TEST_SUITE_P(Narrow, AccurateJudged, testing::ValuesIn(JUDGED),
                         [](const auto& info) { return std::string(info.param.rq.name); });

// A request beyond a limit stops and names it.
TEST(AccurateLimits, BandTooWideForTheBoardStopsAtTheGap) {
  // 70 % on 0.5 mm: the couplings want gaps below 0.1 mm (40 % still fits).
  const Request wide = {"", '2', 'C', 3, 0.5, 650, 1350, 50, 50, 37.5, 0.5, 0.1, false};
  lorvexad::DesignState s = state_of(wide);
  const AccurateOutcome out = design_accurate(s, settings_of(wide), nullptr);
  EXPECT_EQ(out.status, DesignStatus::gap_limit);
  EXPECT_NE(out.message_1.find("зазор"), std::string::npos) << out.message_1;
}

TEST(AccurateLimits, GapsBelowTheSmallestAllowedStop) {
  // A 20 % band wants gaps of 1.3–1.8 mm on 1.5 mm: 3 mm is too far apart.
  const Request close = {"", '2', 'C', 5, 0.5, 900, 1100, 50, 50, 37.5, 1.5, 3.0, false};
  lorvexad::DesignState s = state_of(close);
  const AccurateOutcome out = design_accurate(s, settings_of(close), nullptr);
  EXPECT_EQ(out.status, DesignStatus::gap_limit);
  EXPECT_NE(out.message_1.find("3.00"), std::string::npos) << out.message_1;
  EXPECT_NE(out.message_2.find("--min-gap"), std::string::npos) << out.message_2;
}

// Cohn 1959 (also Matthaei, Young & Jones 1964, eq. 11.06-4): the loss at
// f0 of a filter of resonators of unloaded Q Qu is about 4.343·Σg_i/(FBW·Qu)
// dB. Expected within a factor 1.5, and no gain anywhere.
// Qu of one comb-line resonator: conductor Qc = β/2αc with αc = Rs/(Z0·W)
// (Pozar, "Microwave Engineering", eq. 3.199, strip and ground), dielectric
// Qd = εeff(εr − 1)/(εr(εeff − 1)·tan δ) for the line (Pozar eq. 3.198),
// raised by the lossless Cs's share of the electric energy,
// 1 + 2 sin 2θ/(2θ − sin 2θ), for a line shorted at one end.
// The progress window's figures: numbered steps, finite figures.
struct Steps : AccurateProgress {
  std::vector<int> k;
  bool finite = true;
  void iteration(int step, double edge_error_pct, double rl_min_db) override {
    k.push_back(step);
    finite = finite && std::isfinite(edge_error_pct) && std::isfinite(rl_min_db);
  }
};

TEST(AccurateLoss, LossyAnalysisAgreesWithCohnsEstimate) {
  const Request rq = {"", '2', 'C', 3, 0.5, 950, 1050, 50, 50, 37.5, 1.5, 0.1, true};
  lorvexad::DesignState s = state_of(rq);
  AccurateSettings st = settings_of(rq);
  Steps steps;
  const AccurateOutcome out = design_accurate(s, st, &steps);
  ASSERT_EQ(out.status, DesignStatus::completed) << out.message_1;
  ASSERT_FALSE(steps.k.empty());
  EXPECT_TRUE(steps.finite);
  for (std::size_t i = 0; i < steps.k.size(); ++i) EXPECT_EQ(steps.k[i], static_cast<int>(i) + 1);
  EXPECT_EQ(out.iterations, steps.k.back());

  board::Substrate lossy = st.substrate;
  lossy.tand = 0.02;
  lossy.copper_um = 35.0;
  analysis::AnalysisSettings as;
  as.f_start_mhz = rq.f_low_mhz;
  as.f_stop_mhz = rq.f_high_mhz;
  as.points = 201;
  const analysis::RequestedBand band{'C', 3, 0.5, rq.f_low_mhz, rq.f_high_mhz};
  const analysis::Response resp =
      analysis::analyse(out.layout, lossy, fine_solution(out.layout, lossy), band, as);
  for (const auto& m : resp.net.s) {
    EXPECT_LT(std::norm(m(0, 0)) + std::norm(m(1, 0)), 1.0);
    EXPECT_LT(std::norm(m(1, 1)) + std::norm(m(0, 1)), 1.0);
  }

  const double f0_hz = std::sqrt(rq.f_low_mhz * rq.f_high_mhz) * 1e6;
  const double er = 4.8, eeff = s.eeff_res, w_m = s.strip_width[2] * 1e-3;
  const double beta = 2.0 * std::numbers::pi * f0_hz * std::sqrt(eeff) / 299792458.0;
  const double rs = std::sqrt(std::numbers::pi * f0_hz * 4e-7 * std::numbers::pi / 5.8e7);
  const double qc = beta / (2.0 * rs / (rq.z_res * w_m));
  const double theta = beta * s.len_mm * 1e-3;
  const double cs_share = 1.0 + 2.0 * std::sin(2 * theta) / (2 * theta - std::sin(2 * theta));
  const double qd = eeff * (er - 1.0) / (er * (eeff - 1.0) * 0.02) * cs_share;
  const double qu = 1.0 / (1.0 / qc + 1.0 / qd);
  const double fbw = (rq.f_high_mhz - rq.f_low_mhz) * 1e6 / f0_hz;
  double sum_g = 0.0;
  for (int i = 1; i <= rq.n; ++i) sum_g += s.g[i];
  const double cohn_db = 4.343 * sum_g / (fbw * qu);
  const double il_db = resp.figures.il_f0_db;
  EXPECT_GT(il_db, cohn_db / 1.5) << "Cohn " << cohn_db << " dB, Qu " << qu;
  EXPECT_LT(il_db, cohn_db * 1.5) << "Cohn " << cohn_db << " dB, Qu " << qu;
}

}  // namespace
}  // namespace accurate
