#include "design/layout.h"

#include <cmath>

#include "design/coupled_lines.h"
#include "design/microstrip.h"

namespace lorvexad {
namespace {

constexpr double LIGHT_SPEED_M_S = 3e8;
constexpr double EPS0_F_M = 8.854e-12;

}  // namespace

bool compute_strip_widths(DesignState& s, int& bad_strip) {
  const int n = s.n_sections;
  bad_strip = 0;
  for (int i = 1; i <= n; ++i) {
    if (!(s.c_self[i] > 0.0)) {
      bad_strip = i;
      return false;
    }
  }
  LineArray width_mm{};
  for (int i = 1; i <= n; ++i) {
    // A lone line of capacitance c_self * eps0 * eeff per metre and wave
    // speed c / sqrt(eeff): Z = 1 / (v C).
    const double z_strip_ohm =
        1.0 / (LIGHT_SPEED_M_S * s.c_self[i] * std::sqrt(s.eeff_res) * EPS0_F_M);
    double eps_eff_strip = 0.0;  // not used: eeff_res stays the resonator's
    synthesize_microstrip(ER_SUBSTRATE, s.h_mm, z_strip_ohm, eps_eff_strip, width_mm[i]);
    // A self capacitance only just above zero asks for thousands of ohms:
    // the narrow-strip equation's e^(2A) overflows and the width comes out
    // zero. Such a strip has no width either.
    if (!(width_mm[i] > 0.0) || !std::isfinite(width_mm[i])) {
      bad_strip = i;
      return false;
    }
  }
  for (int i = 1; i <= n; ++i) s.strip_width[i] = width_mm[i];
  return true;
}

GapSearchResult search_gaps(DesignState& s, GapProgress* progress) {
  GapSearchResult result;
  const int n = s.n_sections;
  for (int i = 1; i <= n - 1; ++i) {
    // Target in the table's unit, 1e-11 F/m.
    const double c_target = s.c_mut[i] * s.eeff_res * EPS0_F_M * 1e11;
    if (progress) progress->target(i, s.c_mut[i], c_target);

    const double wh_mean = (s.strip_width[i + 1] + s.strip_width[i]) / 2.0 / s.h_mm;
    double sh_low = 0.0;
    double sh_high = SH_SEARCH_MAX;
    double sh_mid = sh_low;
    bool met = false;
    for (int pass = 1; pass <= SH_PASS_MAX; ++pass) {
      const double sh_next = (sh_low + sh_high) / 2.0;
      if (sh_next == sh_low || sh_next == sh_high) break;  // cannot shrink further
      sh_mid = sh_next;
      const double c_table = interp_mutual_cap(WH_KNOT_COUNT, SH_KNOT_COUNT, WH_KNOTS,
                                               SH_KNOTS, MUTUAL_CAP_TABLE, wh_mean, sh_mid);
      // Coupling still at least as strong as asked: the gap grows.
      if (c_table >= c_target) sh_low = sh_mid;
      else sh_high = sh_mid;
      if (progress) progress->trial(i, sh_mid);
      ++result.trials;
      // No finite gap has zero mutual capacitance: a target of zero (zero
      // bandwidth) is never met, although the table's extrapolation falls
      // below zero near S/h = 8 for very narrow strips.
      if (c_target > 0.0 && std::fabs(c_table - c_target) < GAP_TOLERANCE) {
        met = true;
        break;
      }
    }
    if (!met) {
      // A failed search has drawn its interval to one end of 0..8.
      const bool wide = c_target <= 0.0 || sh_mid > SH_SEARCH_MAX / 2.0;
      const GapDirection dir = wide ? GapDirection::towards_wide : GapDirection::towards_narrow;
      result.ok = false;
      result.pair = i;
      result.direction = dir;
      return result;
    }
    s.strip_gap[i] = sh_mid * s.h_mm;
  }
  return result;
}

}  // namespace lorvexad
