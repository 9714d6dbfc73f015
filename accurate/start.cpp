#include "accurate/start.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/response.h"

namespace accurate {
namespace {

constexpr double PI = std::numbers::pi;
using analysis::C0_M_PER_S;

}  // namespace

// The resonance of one quasi-TEM mode of a line shorted at one end and
// loaded by cs_pf at the other: 2π·f·Cs = Y·cot(2π·f·ℓ/v), by bisection
// below the quarter-wave frequency (where the left side grows and the right
// falls). Y = c0·√(C·Ca), v = c0·√(Ca/C) from the mode's capacitances.
double mode_resonance_mhz(double c_f_per_m, double ca_f_per_m, double cs_pf, double length_mm) {
  const double y = C0_M_PER_S * std::sqrt(c_f_per_m * ca_f_per_m);
  const double v = C0_M_PER_S * std::sqrt(ca_f_per_m / c_f_per_m);
  const double tau = length_mm * 1e-3 / v;
  double lo = 0.0, hi = 0.25 / tau;  // Hz
  for (int it = 0; it < 60; ++it) {
    const double f = 0.5 * (lo + hi);
    const double w = 2.0 * PI * f;
    (w * cs_pf * 1e-12 < y / std::tan(w * tau) ? lo : hi) = f;
  }
  return 0.5 * (lo + hi) / 1e6;
}

// Coupling of two comb-line resonators on a lone pair of strips of width
// w_mm and gap s_mm, from the split of its even and odd resonances (Hong &
// Lancaster, eq. 8.8: k = (f_o² − f_e²)/(f_o² + f_e²)). On microstrip the
// odd mode is also the faster one, which adds to the coupling.
double pair_coupling(FieldModel& field, double w_mm, double s_mm, double cs_pf, double length_mm) {
  const analysis::CapacitanceMatrices m = field.coarse({{w_mm, w_mm}, {s_mm}});
  const Eigen::MatrixXd& c = m.c_f_per_m;
  const Eigen::MatrixXd& ca = m.c_air_f_per_m;
  const double fe = mode_resonance_mhz(c(0, 0) + c(0, 1), ca(0, 0) + ca(0, 1), cs_pf, length_mm);
  const double fo = mode_resonance_mhz(c(0, 0) - c(0, 1), ca(0, 0) - ca(0, 1), cs_pf, length_mm);
  return std::abs(fo * fo - fe * fe) / (fo * fo + fe * fe);
}

// The gap of that pair whose coupling is k: regula falsi (Illinois) on
// log k against the gap, bounded.
double pair_gap_mm(FieldModel& field, double w_mm, double k, double cs_pf, double length_mm,
                   double lo_mm, double hi_mm) {
  auto miss = [&](double s_mm) {
    return std::log(std::max(pair_coupling(field, w_mm, s_mm, cs_pf, length_mm), 1e-12) / k);
  };
  double a = lo_mm, b = hi_mm;
  double fa = miss(a), fb = miss(b);
  if (fa <= 0.0) return a;  // even the narrowest gap couples too weakly
  if (fb >= 0.0) return b;
  int side = 0;
  for (int it = 0; it < 12 && b - a > 1e-3; ++it) {
    const double c = (a * fb - b * fa) / (fb - fa);
    const double fc = miss(c);
    if (fc > 0.0) {
      a = c;
      fa = fc;
      if (side == 1) fb /= 2.0;
      side = 1;
    } else {
      b = c;
      fb = fc;
      if (side == -1) fa /= 2.0;
      side = -1;
    }
  }
  return (a * fb - b * fa) / (fb - fa);
}

namespace {

// A quasi-TEM line of capacitance c and air capacitance ca per metre,
// length_mm long, at f_mhz: its admittance Y = c0·√(C·Ca), S, and electrical
// length θ = 2π·f·√(C/Ca)·ℓ/c0.
struct LoneLine {
  double y_s, theta_rad;
};
LoneLine lone_line(double c, double ca, double f_mhz, double length_mm) {
  return {C0_M_PER_S * std::sqrt(c * ca),
          2.0 * PI * f_mhz * 1e6 * std::sqrt(c / ca) / C0_M_PER_S * length_mm * 1e-3};
}

// One resonator of the array with its neighbours held at zero voltage: the
// line of capacitance C_ii and inductance μ0ε0/Ca_ii. Its susceptance at the
// open end at f0, Y_i·cot θ_i, S.
double line_susceptance_s(const analysis::CapacitanceMatrices& m, int i, double f0_mhz,
                          double length_mm) {
  const LoneLine line = lone_line(m.c_f_per_m(i, i), m.c_air_f_per_m(i, i), f0_mhz, length_mm);
  return line.y_s / std::tan(line.theta_rad);
}

// Tunes the resonators of the array together: Cs puts the middle strip at
// f0, and every other strip's width is set so that it resonates there too
// (a lone line's Cs ignores the neighbours' loading, which differs between
// the end strips and the inner ones). A few bounded fixed-point steps on
// B ∝ w^0.6, near enough for the search that follows.
void synchronous_tuning(const Request& rq, const Shape& sh, FieldModel& field, Eigen::VectorXd& x) {
  const double f0 = analysis::centre_mhz(rq.band);
  const int mid = (sh.n - 1) / 2;  // the middle strip, or the left of the two
  for (int it = 0; it < 4; ++it) {
    const analysis::CapacitanceMatrices m = field.coarse(geometry_of(sh, x));
    const double b_mid = line_susceptance_s(m, mid, f0, rq.length_mm);
    if (!(b_mid > 0.0)) return;  // beyond a quarter wave: leave the start as it is
    // The mounted Cs acts larger by its series inductance: the part that
    // gives the strip's end the susceptance ω·C is C/(1 + ω²·L·C). A Cs
    // held at a standard value: every strip, the middle one too, is tuned
    // to the susceptance the mounted part gives, ω·Cs/(1 − ω²·L·Cs).
    const double omega = 2.0 * PI * f0 * 1e6, c_f = b_mid / omega;
    const double b_target =
        rq.fixed_cs_pf ? omega * *rq.fixed_cs_pf * 1e-12 /
                             std::max(1.0 - omega * omega * rq.cs_series_h * *rq.fixed_cs_pf * 1e-12, 0.05)
                       : b_mid;
    if (!rq.fixed_cs_pf)
      x[sh.cs()] = std::log(std::max(c_f / (1.0 + omega * omega * rq.cs_series_h * c_f) * 1e12, 0.02));
    for (int i = 0; i < sh.nw(); ++i) {
      if (i == mid && !rq.fixed_cs_pf) continue;
      const double b_i = line_susceptance_s(m, i, f0, rq.length_mm);
      if (!(b_i > 0.0)) continue;
      x[i] = std::clamp(x[i] + std::log(b_target / b_i) / 0.6, std::log(MIN_WIDTH_MM),
                        std::log(10.0 * rq.substrate.h_mm));
    }
  }
}

}  // namespace

Eigen::VectorXd start_point(const Request& rq, const Shape& sh, const Bounds& bd, FieldModel& field) {
  const Band& b = rq.band;
  const double fbw = analysis::fractional_bandwidth(b);
  Eigen::VectorXd x(sh.size());
  for (int i = 0; i < sh.nw(); ++i) x[i] = std::log(rq.w_z_mm);
  // The electrical length and admittance of a lone strip of that width.
  const analysis::CapacitanceMatrices one = field.coarse({{rq.w_z_mm}, {}});
  const auto [y_s, theta] =
      lone_line(one.c_f_per_m(0, 0), one.c_air_f_per_m(0, 0), analysis::centre_mhz(b), rq.length_mm);
  const double cs_pf = tuning_cs_pf(y_s, theta, analysis::centre_mhz(b));
  const std::vector<double> k = coupling_coefficients(rq.g, b.n, fbw);
  for (int i = 0; i < sh.ns(); ++i)
    x[sh.nw() + i] = std::log(pair_gap_mm(field, rq.w_z_mm, k[i], cs_pf, rq.length_mm,
                                          rq.min_gap_mm, 10.0 * rq.substrate.h_mm));
  // Strip N carries g1 and the source, strip 1 carries gN and the load.
  x[sh.tap1()] = std::clamp(tap_height_mm(qe_last(rq.g, b.n, fbw), rq.r_port2_ohm, y_s, theta,
                                          rq.length_mm),
                            bd.lo[sh.tap1()], bd.hi[sh.tap1()]);
  x[sh.tapn()] = std::clamp(tap_height_mm(qe_first(rq.g, fbw), rq.r_port1_ohm, y_s, theta,
                                          rq.length_mm),
                            bd.lo[sh.tapn()], bd.hi[sh.tapn()]);
  x[sh.cs()] = rq.fixed_cs_pf ? std::log(*rq.fixed_cs_pf) : std::log(std::max(cs_pf, 0.02));
  synchronous_tuning(rq, sh, field, x);
  return x;
}

// A comb-line resonator is tuned when its strip's susceptance at the open
// end, Y·cot θ, equals the mounted part's, ω·Cs/(1 − ω²·L·Cs) with L its
// ESL and ground return. At the user's length θ hardly moves with the
// width and Y goes about as w^0.6 (synchronous_tuning's rule), so the held
// Cs asks every width to move by (B_held/B_start)^(1/0.6), the couplings
// and taps staying near where the start's search put them: the search then
// starts next to the free design's solution instead of the synthesis's.
Eigen::VectorXd restart_point(const Request& rq, const Shape& sh, const Bounds& bd) {
  const board::FilterLayout& from = *rq.start;
  const double omega = 2.0 * PI * analysis::centre_mhz(rq.band) * 1e6;
  const auto mounted = [&](double cs_pf) {
    return cs_pf * 1e-12 / std::max(1.0 - omega * omega * rq.cs_series_h * cs_pf * 1e-12, 0.05);
  };
  const double cs_pf = rq.fixed_cs_pf ? *rq.fixed_cs_pf : from.cs_pf;
  const double width_move = std::log(mounted(cs_pf) / mounted(from.cs_pf)) / 0.6;
  Eigen::VectorXd x = Eigen::VectorXd::Zero(sh.size());
  Eigen::VectorXd count = Eigen::VectorXd::Zero(sh.size());
  // A mirrored shape takes each pair's geometric mean.
  for (int i = 0; i < sh.n; ++i) {
    x[sh.width_index(i)] += std::log(from.width_mm[static_cast<std::size_t>(i)]) + width_move;
    count[sh.width_index(i)] += 1.0;
  }
  for (int i = 0; i + 1 < sh.n; ++i) {
    x[sh.gap_index(i)] += std::log(from.gap_mm[static_cast<std::size_t>(i)]);
    count[sh.gap_index(i)] += 1.0;
  }
  for (int i = 0; i < sh.geometric(); ++i) x[i] /= count[i];
  x[sh.tap1()] = from.tap_h1_mm;
  if (sh.two_taps) x[sh.tapn()] = from.tap_hn_mm;
  x[sh.cs()] = std::log(cs_pf);
  return x.cwiseMax(bd.lo).cwiseMin(bd.hi);
}

// A coarse scan of Cs alone: the lone line's Cs ignores the loading by the
// neighbours and the start's centre sits off; a scan puts it right before
// the joint search.
void scan_cs(const Objective& obj, const Shape& sh, const Bounds& bd, Eigen::VectorXd& x) {
  double best = cost_of(obj(x));
  const double x0 = x[sh.cs()];
  double best_cs = x0;
  for (int i = -12; i <= 12; ++i) {
    Eigen::VectorXd t = x;
    t[sh.cs()] = std::clamp(x0 + 0.05 * i, bd.lo[sh.cs()], bd.hi[sh.cs()]);
    const double c = cost_of(obj(t));
    if (c < best) {
      best = c;
      best_cs = t[sh.cs()];
    }
  }
  x[sh.cs()] = best_cs;
}

}  // namespace accurate
