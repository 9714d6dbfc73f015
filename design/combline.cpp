// Comb-line band-pass design after G. L. Matthaei, "Comb-line band-pass
// filters of narrow or moderate bandwidth", Microwave Journal, Aug. 1963, and
// Matthaei, Young & Jones, "Microwave Filters, Impedance-Matching Networks,
// and Coupling Structures", 1964, sec. 10.03 (the design equations of the
// comb-line filter in its coupled-line form, lines 0 and N+1 being the
// input and output coupling lines).
#include "design/combline.h"

#include <cmath>

#include "design/microstrip.h"

namespace lorvexad {
namespace {

// The design's own rounding of 2 pi and pi, kept as the equations carry them.
constexpr double TWO_PI = 6.283185307;
constexpr double PI = 3.141592654;
// Free-space wave impedance as the capacitance scale uses it, ohm.
constexpr double ETA0_OHM = 376.7;
// Free-space wavelength in mm times frequency in GHz.
constexpr double LAMBDA_MM_GHZ = 300.0;

// Folds an end coupling line (mutual capacitance c_end) into its strip.
double fold_end_line(double c_strip, double c_end) {
  return (c_strip + c_end) - c_end * c_end / (c_strip * c_strip + c_end * c_end);
}

}  // namespace

void compute_combline(DesignState& s) {
  const int n = s.n_sections;
  auto& g = s.g;

  s.y_load = 1.0 / s.r_load;
  s.y_res = 1.0 / s.z_res;
  s.y_ratio = s.y_res / s.y_load;

  // Midband electrical length of the resonators.
  s.theta0 = TWO_PI * s.f0_ghz * std::sqrt(s.eeff_res) * s.len_mm / LAMBDA_MM_GHZ;
  const double tan_t = tangent(s.theta0);
  const double sin_t = std::sin(s.theta0);

  // Susceptance slope of a short-circuited line loaded by a capacitance that
  // resonates it at theta0, normalised to y_load.
  s.b_slope = (1.0 / tan_t + (1.0 / sin_t) * (1.0 / sin_t) * s.theta0) * s.y_ratio / 2.0;

  s.c_scale = ETA0_OHM * s.y_load / std::sqrt(s.eeff_res);

  // Admittance inverters, normalised to y_load.
  s.j01_sq = s.bw_frac * s.b_slope / (g[0] * g[1]);
  s.jnn1_sq = s.bw_frac * s.b_slope / (g[n + 1] * g[n]);
  for (int i = 1; i <= n - 1; ++i)
    s.j_norm[i] = s.bw_frac * s.b_slope * std::sqrt(1.0 / (g[i + 1] * g[i]));

  // Self capacitances of the coupled-line form.
  s.c_self[0] = (1.0 - std::sqrt(s.j01_sq)) * s.c_scale;
  s.c_self[1] = (s.y_ratio - 1.0 + s.j01_sq - tan_t * s.j_norm[1]) * s.c_scale + s.c_self[0];
  for (int i = 2; i <= n - 1; ++i)
    s.c_self[i] = (s.y_ratio - s.j_norm[i - 1] * tan_t - s.j_norm[i] * tan_t) * s.c_scale;
  s.c_self[n + 1] = (1.0 - std::sqrt(s.jnn1_sq)) * s.c_scale;
  s.c_self[n] = (s.y_ratio - 1.0 + s.jnn1_sq - s.j_norm[n - 1] * tan_t) * s.c_scale +
                s.c_self[n + 1];

  // Mutual capacitances.
  s.c_mut[0] = s.c_scale - s.c_self[0];
  for (int i = 1; i <= n - 1; ++i) s.c_mut[i] = s.c_scale * s.j_norm[i] * tan_t;
  s.c_mut[n] = s.c_scale - s.c_self[n + 1];

  // Lumped capacitance y_res cot(theta0) / omega0, in pF.
  s.cs_pf = s.y_res / tan_t / 2.0 / PI / s.f0_ghz * 1000.0;

  // Fold the end coupling lines into the first and the last strip.
  s.c_self[1] = fold_end_line(s.c_self[1], s.c_mut[0]);
  s.c_self[n] = fold_end_line(s.c_self[n], s.c_mut[n]);
}

void compute_tap_heights(DesignState& s) {
  const int n = s.n_sections;
  // Bandwidth in rad/s times cs in farads: 1e6 (MHz) and 1e-12 (pF) combined.
  const double d = TWO_PI * (s.f_high_mhz - s.f_low_mhz) * 1e-6 * s.cs_pf;
  // H1 takes g[N] and Hn takes g[1]; both ends use the load admittance.
  s.tap_hn = std::sqrt(d / s.g[1] / s.y_load) * s.len_mm;
  s.tap_h1 = std::sqrt(d / s.g[n] / s.y_load) * s.len_mm;
}

}  // namespace lorvexad
