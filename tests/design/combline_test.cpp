#include "design/combline.h"

#include <cmath>

#include <gtest/gtest.h>

#include "design/prototype.h"

namespace lorvexad {
namespace {

// Three resonators, Butterworth loaded at both ends, 900..1100 MHz, 50 ohm
// everywhere, eeff 3.6, eighth-wave resonators.
DesignState reference_case() {
  DesignState s;
  s.n_sections = 3;
  s.g = {};
  s.g[0] = 1; s.g[1] = 1; s.g[2] = 2; s.g[3] = 1; s.g[4] = 1;
  s.f_low_mhz = 900;
  s.f_high_mhz = 1100;
  s.bw_frac = 0.2;
  s.f0_ghz = 1.0;
  s.r_load = 50;
  s.z_res = 50;
  s.eeff_res = 3.6;
  s.len_mm = 19.76424;
  return s;
}

void expect_sig7(double actual, double expected, const char* what) {
  EXPECT_NEAR(actual, expected, 6e-7 * std::fabs(expected)) << what;
}

TEST(Combline, ReferenceCase) {
  DesignState s = reference_case();
  compute_combline(s);
  compute_tap_heights(s);

  expect_sig7(s.theta0, 0.7853982, "theta0");
  expect_sig7(s.b_slope, 1.285398, "b_slope");
  expect_sig7(s.c_scale, 3.970767, "c_scale");
  expect_sig7(s.j01_sq, 0.2570796, "j01_sq");
  expect_sig7(s.jnn1_sq, 0.2570796, "jnn1_sq");
  expect_sig7(s.j_norm[1], 0.1817828, "j_norm[1]");
  expect_sig7(s.j_norm[2], 0.1817828, "j_norm[2]");
  // The coupling lines keep their values; strips 1 and 3 take them in.
  expect_sig7(s.c_self[0], 1.957468, "c_self[0]");
  expect_sig7(s.c_self[4], 1.957468, "c_self[4]");
  expect_sig7(s.c_self[1], 3.826517, "c_self[1] folded");
  expect_sig7(s.c_self[2], 2.527133, "c_self[2]");
  expect_sig7(s.c_self[3], 3.826517, "c_self[3] folded");
  expect_sig7(s.c_mut[0], 2.013299, "c_mut[0]");
  expect_sig7(s.c_mut[1], 0.7218169, "c_mut[1]");
  expect_sig7(s.c_mut[2], 0.7218169, "c_mut[2]");
  expect_sig7(s.c_mut[3], 2.013299, "c_mut[3]");
  expect_sig7(s.cs_pf, 3.183099, "cs_pf");
  expect_sig7(s.tap_h1, 8.838835, "tap_h1");
  expect_sig7(s.tap_hn, 8.838835, "tap_hn");
}

// The folding replaces the strip's own value c by (c + m) - m^2 / (c^2 + m^2):
// recover the unfolded strips 1 and 3 of the reference, 2.256454.
TEST(Combline, FoldingUsesTheUnfoldedStrip) {
  DesignState s = reference_case();
  compute_combline(s);
  const double m = s.c_mut[0];
  const double unfolded = 2.256454;
  EXPECT_NEAR(s.c_self[1], (unfolded + m) - m * m / (unfolded * unfolded + m * m), 2e-6);
}

// Two resonators: one inner inverter, no inner strip, three mutual entries;
// nothing past index N+1 is touched.
TEST(Combline, TwoResonators) {
  DesignState s = reference_case();
  s.n_sections = 2;
  proto_butterworth_doubly(2, s.g);
  s.j_norm.fill(-1);
  s.c_self.fill(-1);
  s.c_mut.fill(-1);
  compute_combline(s);

  const double tan_t = std::tan(s.theta0);
  EXPECT_NEAR(s.c_mut[1], s.c_scale * s.j_norm[1] * tan_t, 1e-12);
  EXPECT_NEAR(s.c_self[1], s.c_self[2], 1e-12);
  EXPECT_NEAR(s.c_mut[0], s.c_mut[2], 1e-12);
  EXPECT_EQ(s.j_norm[2], -1);
  EXPECT_EQ(s.c_mut[3], -1);
  EXPECT_EQ(s.c_self[4], -1);
  // Inverter between equal resonators g1 = g2 = sqrt 2: bw b / sqrt 2.
  EXPECT_NEAR(s.j_norm[1], s.bw_frac * s.b_slope / std::sqrt(2.0), 1e-12);
}

// A symmetric prototype gives a mirror-symmetric array and equal taps, for
// any resonator length and impedances.
TEST(Combline, SymmetricPrototypeSymmetricResults) {
  for (int n = 2; n <= 8; ++n) {
    SCOPED_TRACE(n);
    DesignState s = reference_case();
    s.n_sections = static_cast<std::int16_t>(n);
    proto_butterworth_doubly(n, s.g);
    s.z_res = 31;
    s.r_load = 75;
    s.len_mm = 14.2;
    s.f_low_mhz = 1700;
    s.f_high_mhz = 2100;
    s.bw_frac = 2 * 400.0 / 3800.0;
    s.f0_ghz = 1.9;
    compute_combline(s);
    compute_tap_heights(s);
    for (int k = 0; k <= n + 1; ++k)
      EXPECT_NEAR(s.c_self[k], s.c_self[n + 1 - k], 1e-12) << "c_self " << k;
    for (int k = 0; k <= n; ++k)
      EXPECT_NEAR(s.c_mut[k], s.c_mut[n - k], 1e-12) << "c_mut " << k;
    EXPECT_NEAR(s.tap_h1, s.tap_hn, 1e-12);
  }
}

// H1 is computed with g[N] and Hn with g[1]: their ratio is sqrt(g1 / gN).
TEST(Combline, TapHeightsFromOppositeEnds) {
  DesignState s = reference_case();
  proto_chebyshev_singly(3, 1.0, s.g);  // g1 = 1.0118, g3 = 1.5089
  compute_combline(s);
  compute_tap_heights(s);
  EXPECT_NEAR(s.tap_h1 / s.tap_hn, std::sqrt(s.g[1] / s.g[3]), 1e-12);
  EXPECT_LT(s.tap_h1, s.tap_hn);
  const double h1 = s.tap_h1;
  s.r_source = 300;  // not an input of the taps
  compute_tap_heights(s);
  EXPECT_EQ(s.tap_h1, h1);
}

// Loading at one end replaces g[N+1]: only the output inverter, the output
// coupling line, the last strip and their mutual entry change.
TEST(Combline, OneEndLoadingChangesOnlyTheOutputEnd) {
  DesignState both = reference_case();
  DesignState one = reference_case();
  one.g[4] = 150.0 / 50.0;
  compute_combline(both);
  compute_combline(one);
  compute_tap_heights(both);
  compute_tap_heights(one);

  EXPECT_NE(one.jnn1_sq, both.jnn1_sq);
  EXPECT_NE(one.c_self[4], both.c_self[4]);
  EXPECT_NE(one.c_self[3], both.c_self[3]);
  EXPECT_NE(one.c_mut[3], both.c_mut[3]);
  EXPECT_NEAR(one.jnn1_sq, both.jnn1_sq / 3.0, 1e-15);

  EXPECT_EQ(one.j01_sq, both.j01_sq);
  for (int k = 1; k <= 2; ++k) EXPECT_EQ(one.j_norm[k], both.j_norm[k]) << k;
  for (int k = 0; k <= 2; ++k) EXPECT_EQ(one.c_self[k], both.c_self[k]) << k;
  for (int k = 0; k <= 2; ++k) EXPECT_EQ(one.c_mut[k], both.c_mut[k]) << k;
  EXPECT_EQ(one.cs_pf, both.cs_pf);
  EXPECT_EQ(one.tap_h1, both.tap_h1);
  EXPECT_EQ(one.tap_hn, both.tap_hn);
}

// Zero bandwidth: no coupling at all, and nothing divides by zero.
TEST(Combline, ZeroBandwidth) {
  for (int n : {2, 5, 8}) {
    SCOPED_TRACE(n);
    DesignState s = reference_case();
    s.n_sections = static_cast<std::int16_t>(n);
    proto_chebyshev_doubly(n, 0.5, s.g);
    s.f_low_mhz = s.f_high_mhz = 1000;
    s.bw_frac = 0;
    s.z_res = 25;
    compute_combline(s);
    compute_tap_heights(s);
    EXPECT_EQ(s.j01_sq, 0);
    EXPECT_EQ(s.jnn1_sq, 0);
    for (int i = 1; i <= n - 1; ++i) EXPECT_EQ(s.j_norm[i], 0) << i;
    for (int i = 0; i <= n; ++i) EXPECT_EQ(s.c_mut[i], 0) << i;
    EXPECT_EQ(s.c_self[0], s.c_scale);
    EXPECT_EQ(s.c_self[n + 1], s.c_scale);
    for (int i = 1; i <= n; ++i)
      EXPECT_NEAR(s.c_self[i], s.y_ratio * s.c_scale, 1e-14) << i;
    EXPECT_EQ(s.tap_h1, 0);
    EXPECT_EQ(s.tap_hn, 0);
    EXPECT_TRUE(std::isfinite(s.cs_pf));
  }
}

// Strong coupling drives inner strips below zero; the value is passed on.
TEST(Combline, StrongCouplingGivesNonPositiveStrip) {
  DesignState s = reference_case();
  s.n_sections = 5;
  proto_butterworth_doubly(5, s.g);
  s.f_low_mhz = 30;
  s.f_high_mhz = 5000;
  s.bw_frac = 2 * 4970.0 / 5030.0;
  s.f0_ghz = 2.515;
  s.len_mm = 19.76424 / 2.515;  // eighth wave again: tan theta0 = 1
  compute_combline(s);
  // Inner inverters near 1.4 each against y_ratio = 1.
  EXPECT_NEAR(s.theta0, 0.7853982, 1e-6);
  EXPECT_LT(s.c_self[3], 0.0);
}

}  // namespace
}  // namespace lorvexad
