// The parameter extraction: a "measured" response made by the board model
// with known corrections must give them back.
#include "fullwave/extraction.h"

#include <gtest/gtest.h>

#include "analysis/response.h"

namespace {

struct Board {
  board::BoardGeometry g;
  analysis::CapacitanceMatrices m;
};

Board board_of(const board::FilterLayout& lay, double h_mm) {
  board::Substrate sub;
  sub.h_mm = h_mm;
  analysis::AnalysisSettings as;
  return {board::build_geometry(lay, sub, as.board),
          analysis::solve_cross_section(analysis::cross_section_of(lay, sub), analysis::coarse_mesh())};
}

analysis::AnalysisSettings lossless() {
  analysis::AnalysisSettings as;
  as.lossless = true;
  as.cs_esl_nh = 0.0;
  return as;
}

// The N = 3, 900-1000 MHz board of the full-wave targets (h 1.5) and the
// N = 4, 1800-2050 MHz one loaded at one end (25/50 ohm, h 0.8), as the
// accurate method laid them out.
board::FilterLayout n3() {
  board::FilterLayout l;
  l.width_mm = {3.6, 3.7, 3.6};
  l.gap_mm = {2.9, 2.9};
  l.length_mm = 20.6;
  l.tap_h1_mm = l.tap_hn_mm = 4.8;
  l.cs_pf = 3.06;
  return l;
}
board::FilterLayout n4_one_end() {
  board::FilterLayout l;
  l.width_mm = {2.1, 2.2, 2.2, 2.1};
  l.gap_mm = {0.8, 1.2, 0.8};
  l.length_mm = 10.1;
  l.tap_h1_mm = 3.5;
  l.tap_hn_mm = 2.2;
  l.cs_pf = 1.42;
  l.r_source_ohm = 25.0;
  return l;
}

analysis::BoardCorrection correction(std::vector<double> end_pf, std::vector<double> k, double tap_n, double tap_1) {
  analysis::BoardCorrection c;
  c.end_pf = std::move(end_pf);
  c.coupling_scale = std::move(k);
  c.tap_shift_mm[0] = tap_n;
  c.tap_shift_mm[1] = tap_1;
  return c;
}

// Each board's response with a correction of the size the openEMS runs
// called for (ends +0.1-0.3 pF, couplings 1.2-1.5 times, taps 0.4-0.9 mm
// lower), swept as openEMS sweeps (1001 points over 0.3-2.2 f0), fitted from
// the neutral start. The model is the one that made the response, so the
// only error is the search's: the fit leaves < 0.05 dB rms, and gives each
// parameter back within 0.01 pF, 1 % of the scale and 0.05 mm. A mirrored
// board's correction must be mirrored too (port 1 alone cannot tell the
// mirror images apart), so its truth is; the one-end board's is not.
// One coupling law of the gap (1 + 0.3·(s/h)^-0.5 on gaps of 0.8 and
// 1.2 mm over h 0.8: 1.3 and 1 + 0.3/√1.5 = 1.2449 per pair). A truth whose
// end capacitances were stated at half the strips' widths comes back
// doubled, at the layout's widths (the carry in proportion to the width).
// With the phases fitted too the one-end board's truth comes back alike.
TEST(Extraction, RecoversKnownCorrections) {
  using fullwave::CouplingTerms;
  struct Case {
    const char* what;
    board::FilterLayout lay;
    double h_mm, f_low_mhz, f_high_mhz;
    analysis::BoardCorrection truth;
    fullwave::ExtractionOptions options;
    int parameters;
    std::vector<double> end_pf, k, electric;  // expected; empty k: the truth's
  };
  analysis::BoardCorrection law = correction({0.15, 0.25, 0.2, 0.1}, {}, -0.6, -0.3);
  law.coupling_law = analysis::GapLaw{0.3, -0.5};
  analysis::BoardCorrection half_width = correction({0.2, 0.3, 0.2}, {1.25, 1.25}, -0.7, -0.7);
  half_width.end_width_mm = {1.8, 1.85, 1.8};
  fullwave::ExtractionOptions phased;
  phased.phases = true;
  const Case cases[] = {
      {"N = 3 mirrored", n3(), 1.5, 900.0, 1000.0, correction({0.2, 0.3, 0.2}, {1.25, 1.25}, -0.7, -0.7), {}, 4,
       {0.2, 0.3, 0.2}, {1.25, 1.25}, {}},
      {"N = 3 neutral", n3(), 1.5, 900.0, 1000.0, {}, {}, 4, {0.0, 0.0, 0.0}, {1.0, 1.0}, {}},
      {"N = 4 one end", n4_one_end(), 0.8, 1800.0, 2050.0,
       correction({0.15, 0.25, 0.2, 0.1}, {1.4, 1.3, 1.2}, -0.6, -0.3), {}, 9, {0.15, 0.25, 0.2, 0.1},
       {1.4, 1.3, 1.2}, {}},
      {"N = 4 one end, gap law", n4_one_end(), 0.8, 1800.0, 2050.0, law, {CouplingTerms::gap_law, {}}, 8,
       {0.15, 0.25, 0.2, 0.1}, {1.3, 1.2449, 1.3}, {}},
      {"N = 3 ends at half width", n3(), 1.5, 900.0, 1000.0, half_width, {}, 4, {0.4, 0.6, 0.4}, {1.25, 1.25}, {}},
      {"N = 4 one end, phases too", n4_one_end(), 0.8, 1800.0, 2050.0,
       correction({0.15, 0.25, 0.2, 0.1}, {1.4, 1.3, 1.2}, -0.6, -0.3), phased, 9, {0.15, 0.25, 0.2, 0.1},
       {1.4, 1.3, 1.2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Board b = board_of(c.lay, c.h_mm);
    analysis::AnalysisSettings truth = lossless();
    truth.correction = c.truth;
    const double f0_hz = std::sqrt(c.f_low_mhz * c.f_high_mhz) * 1e6;
    const analysis::SParameters measured =
        analysis::board_sparameters(b.g, b.m, analysis::linear_sweep_hz(0.3 * f0_hz, 2.2 * f0_hz, 1001), truth);
    const fullwave::Extraction e = fullwave::extract_correction(
        b.g, b.m, measured, fullwave::extraction_window(c.f_low_mhz, c.f_high_mhz), lossless(), c.options);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.parameters, c.parameters);
    EXPECT_LT(e.rms_after_db, 0.05);
    const int n = c.lay.n();
    ASSERT_EQ(e.correction.end_pf.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(e.correction.coupling_scale.size(), static_cast<std::size_t>(n - 1));
    EXPECT_EQ(e.correction.end_width_mm, c.lay.width_mm);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(e.correction.end_pf[i], c.end_pf[i], 0.01) << "end " << i + 1;
    for (int i = 0; i + 1 < n; ++i)
      EXPECT_NEAR(e.correction.coupling_scale[i], c.k[i], 0.01) << "gap " << i + 1;
    ASSERT_EQ(e.correction.electric_scale.size(), c.electric.size());
    for (std::size_t i = 0; i < c.electric.size(); ++i)
      EXPECT_NEAR(e.correction.electric_scale[i], c.electric[i], 0.01) << "electric " << i + 1;
    EXPECT_EQ(e.correction.coupling_law.has_value(), c.options.coupling == CouplingTerms::gap_law);
    for (int p = 0; p < 2; ++p) EXPECT_NEAR(e.correction.tap_shift_mm[p], c.truth.tap_shift_mm[p], 0.05) << "tap " << p;
  }
}

// The scale moves the mutual capacitance of the pair it names and nothing
// else: each strip's capacitance to ground (its row's sum in Maxwell's
// matrix) stays, in both matrices; scale 1 or a list of the wrong size
// leaves the matrices as they are.
TEST(Extraction, CouplingScaleMovesOnlyTheMutualCapacitance) {
  const Board b = board_of(n4_one_end(), 0.8);
  const analysis::CapacitanceMatrices s = analysis::coupling_scaled(b.m, {1.5, 1.0, 0.8});
  for (const auto& [orig, scaled] : {std::pair{&b.m.c_f_per_m, &s.c_f_per_m}, std::pair{&b.m.c_air_f_per_m, &s.c_air_f_per_m}}) {
    EXPECT_NEAR((*scaled)(0, 1), 1.5 * (*orig)(0, 1), 1e-9 * std::abs((*orig)(0, 1)));
    EXPECT_EQ((*scaled)(1, 2), (*orig)(1, 2));
    EXPECT_NEAR((*scaled)(2, 3), 0.8 * (*orig)(2, 3), 1e-9 * std::abs((*orig)(2, 3)));
    EXPECT_EQ((*scaled)(0, 2), (*orig)(0, 2));
    EXPECT_EQ(*scaled, scaled->transpose());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(scaled->row(i).sum(), orig->row(i).sum(), 1e-9 * (*orig)(i, i));
  }
  // The electric scale apart: the substrate's mutual C times both, the
  // air's (the inductances) by the coupling scale alone.
  const analysis::CapacitanceMatrices e = analysis::coupling_scaled(b.m, {1.5, 1.0, 1.0}, {1.2, 0.9, 1.0});
  EXPECT_NEAR(e.c_f_per_m(0, 1), 1.8 * b.m.c_f_per_m(0, 1), 1e-9 * std::abs(b.m.c_f_per_m(0, 1)));
  EXPECT_NEAR(e.c_f_per_m(1, 2), 0.9 * b.m.c_f_per_m(1, 2), 1e-9 * std::abs(b.m.c_f_per_m(1, 2)));
  EXPECT_NEAR(e.c_air_f_per_m(0, 1), 1.5 * b.m.c_air_f_per_m(0, 1), 1e-9 * std::abs(b.m.c_air_f_per_m(0, 1)));
  EXPECT_EQ(e.c_air_f_per_m(1, 2), b.m.c_air_f_per_m(1, 2));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(e.c_f_per_m.row(i).sum(), b.m.c_f_per_m.row(i).sum(), 1e-9 * b.m.c_f_per_m(i, i));
  for (const std::vector<double>& same : {std::vector<double>{1.0, 1.0, 1.0}, std::vector<double>{}, std::vector<double>{1.5}}) {
    const analysis::CapacitanceMatrices u = analysis::coupling_scaled(b.m, same);
    EXPECT_EQ(u.c_f_per_m, b.m.c_f_per_m);
    EXPECT_EQ(u.c_air_f_per_m, b.m.c_air_f_per_m);
  }
}

// A prior holds the fit to its start: a weak one (0.01 dB a span) still
// finds the truth of RecoversKnownCorrections' mirrored N = 3 within its
// tolerances; one of 1000 dB a span keeps every unknown within 1 % of its
// span of the neutral start, so the fit stays about as poor as the start.
TEST(Extraction, APriorHoldsTheFitToItsStart) {
  const Board b = board_of(n3(), 1.5);
  analysis::AnalysisSettings truth = lossless();
  truth.correction = correction({0.2, 0.3, 0.2}, {1.25, 1.25}, -0.7, -0.7);
  const analysis::SParameters measured =
      analysis::board_sparameters(b.g, b.m, analysis::linear_sweep_hz(0.3 * 948.7e6, 2.2 * 948.7e6, 1001), truth);
  fullwave::ExtractionOptions weak, strong;
  weak.prior_db = 0.01;
  strong.prior_db = 1000.0;
  const auto fit = [&](const fullwave::ExtractionOptions& o) {
    return fullwave::extract_correction(b.g, b.m, measured, fullwave::extraction_window(900.0, 1000.0), lossless(), o);
  };
  const fullwave::Extraction w = fit(weak), s = fit(strong);
  ASSERT_TRUE(w.ok && s.ok);
  EXPECT_LT(w.rms_after_db, 0.05);
  EXPECT_NEAR(w.correction.end_pf[1], 0.3, 0.01);
  EXPECT_NEAR(w.correction.coupling_scale[0], 1.25, 0.01);
  const double cs_pf = n3().cs_of(0);
  for (double e : s.correction.end_pf) EXPECT_LT(std::abs(e), 0.01 * cs_pf);
  for (double k : s.correction.coupling_scale) EXPECT_NEAR(k, 1.0, 0.015);
  EXPECT_GT(s.rms_after_db, 0.8 * s.rms_before_db);
}

// A measurement that does not cover the window, or whose frequencies and
// matrices disagree in number, gives no correction (the start kept).
TEST(Extraction, RefusesAMeasurementOutsideTheWindow) {
  const Board b = board_of(n3(), 1.5);
  analysis::AnalysisSettings start = lossless();
  start.correction.end_pf = {0.1, 0.1, 0.1};
  const analysis::SParameters far_off =
      analysis::board_sparameters(b.g, b.m, analysis::linear_sweep_hz(3e9, 4e9, 101), lossless());
  analysis::SParameters broken = far_off;
  const analysis::SParameters& broken_ref = broken;
  broken.s.pop_back();
  for (const analysis::SParameters* m : {&far_off, &broken_ref}) {
    const fullwave::Extraction e =
        fullwave::extract_correction(b.g, b.m, *m, fullwave::extraction_window(900.0, 1000.0), start);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.correction.end_pf, start.correction.end_pf);
  }
}

}  // namespace
