#include "accurate/synthesis.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace accurate {
namespace {

constexpr double PI = std::numbers::pi;

Band band(char response, int n, double ripple_db, double fl = 900.0, double fh = 1100.0) {
  Band b;
  b.response = response;
  b.n = n;
  b.ripple_db = ripple_db;
  b.f_low_mhz = fl;
  b.f_high_mhz = fh;
  return b;
}

// Matthaei, Young & Jones 1964, tables 4.05-1 and 4.05-2(a): doubly
// terminated element values, four decimals.
TEST(Synthesis, DoublyTerminatedPrototypeMatchesTheTables) {
  struct Case {
    char response;
    int n;
    double ripple_db;
    std::vector<double> g;
  };
  const Case cases[] = {
      {'B', 4, 0, {1, 0.7654, 1.8478, 1.8478, 0.7654, 1}},
      {'C', 3, 0.5, {1, 1.5963, 1.0967, 1.5963, 1}},
      {'C', 4, 0.1, {1, 1.1088, 1.3061, 1.7703, 0.8180, 1.3554}},
      {'C', 2, 0.01, {1, 0.4489, 0.4078, 1.1007}},
      {'C', 8, 0.5, {1, 1.7451, 1.2647, 2.6564, 1.3590, 2.6964, 1.3389, 2.5093, 0.8796, 1.9841}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.response << c.n << " " << c.ripple_db);
    const auto g = doubly_terminated_g(band(c.response, c.n, c.ripple_db));
    for (int k = 0; k <= c.n + 1; ++k) EXPECT_NEAR(g[k], c.g[k], 1.01e-4) << "g[" << k << "]";
  }
}

// The structure is built mirror-symmetric, which holds only if the coupling
// coefficients and the two external Q of the prototype are symmetric, even N
// Chebyshev (g(N+1) ≠ 1) included.
TEST(Synthesis, CouplingsAndExternalQAreMirrorSymmetric) {
  for (int n = 2; n <= 8; ++n)
    for (char r : {'B', 'C'}) {
      SCOPED_TRACE(testing::Message() << r << n);
      const Band b = band(r, n, 0.5);
      const auto g = doubly_terminated_g(b);
      const auto k = coupling_coefficients(g, n, analysis::fractional_bandwidth(b));
      ASSERT_EQ(k.size(), static_cast<std::size_t>(n - 1));
      for (int i = 0; i < n - 1; ++i) EXPECT_NEAR(k[i], k[n - 2 - i], 1e-9 * k[i]);
      EXPECT_NEAR(qe_first(g, analysis::fractional_bandwidth(b)), qe_last(g, n, analysis::fractional_bandwidth(b)), 1e-9 * qe_first(g, analysis::fractional_bandwidth(b)));
    }
}

// The band mapping's inverse lands on the band edges at Ω = ∓1 and agrees
// with the analysis's Ω(f).
TEST(Synthesis, BandFrequencyInvertsTheMapping) {
  const Band b = band('B', 3, 0.0, 800.0, 1000.0);
  EXPECT_NEAR(band_frequency_mhz(b, -1.0), 800.0, 1e-9);
  EXPECT_NEAR(band_frequency_mhz(b, 1.0), 1000.0, 1e-9);
  for (double omega : {-3.0, -0.4, 0.0, 2.5})
    EXPECT_NEAR(analysis::lowpass_omega(b, band_frequency_mhz(b, omega)), omega, 1e-12);
}

// A shorted line of admittance Y and length θ at f0 with Cs at its open end,
// worked numerically: its input susceptance at the tap, and the resonance of
// the whole.
struct Resonator {
  double y_s, theta0, f0_hz, cs_f;
  // Susceptance at electrical height phi0 (at f0) above the short, at f.
  double b_at_tap(double f_hz, double phi0) const {
    const double r = f_hz / f0_hz;
    const double phi = phi0 * r, rest = (theta0 - phi0) * r;
    const double w = 2.0 * PI * f_hz;
    const double b_short = -y_s / std::tan(phi);
    const double bl = w * cs_f;  // the open end's load, carried down the line
    const double b_top = y_s * (bl + y_s * std::tan(rest)) / (y_s - bl * std::tan(rest));
    return b_short + b_top;
  }
  double resonance_hz(double y) const {
    double lo = 0.5 * f0_hz, hi = 1.5 * f0_hz;
    auto f = [&](double fr) { return 2.0 * PI * fr * cs_f - y / std::tan(theta0 * fr / f0_hz); };
    for (int i = 0; i < 200; ++i) {
      const double m = 0.5 * (lo + hi);
      (f(m) < 0.0 ? lo : hi) = m;
    }
    return 0.5 * (lo + hi);
  }
};

TEST(Synthesis, ResonatorFormulasAgreeWithTheLineWorkedNumerically) {
  const double y_s = 1.0 / 37.5, f0_mhz = 1000.0, length_mm = 10.0;
  for (double theta0 : {PI / 8.0, PI / 4.0, 3.0 * PI / 8.0}) {
    SCOPED_TRACE(theta0);
    const Resonator res{y_s, theta0, f0_mhz * 1e6, tuning_cs_pf(y_s, theta0, f0_mhz) * 1e-12};
    EXPECT_NEAR(res.resonance_hz(y_s) / 1e6, f0_mhz, 1e-6);
    // Fractional shift per fractional admittance change, by central difference.
    const double d = 1e-4;
    const double shift = (res.resonance_hz(y_s * (1 + d)) - res.resonance_hz(y_s * (1 - d))) /
                         (2.0 * d * f0_mhz * 1e6);
    EXPECT_NEAR(shift, admittance_sensitivity(theta0), 1e-5);
    // Tap for Qe = 20 with 50 ohm: Qe = (ω0/2)(dB/dω)·R at the tap.
    const double h_mm = tap_height_mm(20.0, 50.0, y_s, theta0, length_mm);
    ASSERT_LT(h_mm, length_mm);
    const double phi0 = theta0 * h_mm / length_mm;
    const double df = 1e3;
    const double slope = (res.b_at_tap(f0_mhz * 1e6 + df, phi0) -
                          res.b_at_tap(f0_mhz * 1e6 - df, phi0)) / (2.0 * df);
    EXPECT_NEAR(0.5 * f0_mhz * 1e6 * slope * 50.0, 20.0, 20.0 * 1e-4);
  }
}

}  // namespace
}  // namespace accurate
