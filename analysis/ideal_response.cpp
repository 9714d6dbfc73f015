#include "analysis/ideal_response.h"

#include <cmath>

namespace analysis {

RequestedBand requested_band(const lorvexad::DesignState& s) {
  RequestedBand b;
  b.response = static_cast<char>(s.response);
  b.n = s.n_sections;
  b.ripple_db = s.ripple_db;
  b.f_low_mhz = s.f_low_mhz;
  b.f_high_mhz = s.f_high_mhz;
  return b;
}

double centre_mhz(const RequestedBand& b) { return std::sqrt(b.f_low_mhz * b.f_high_mhz); }

double fractional_bandwidth(const RequestedBand& b) {
  return (b.f_high_mhz - b.f_low_mhz) / centre_mhz(b);
}

double lowpass_omega(const RequestedBand& b, double f_mhz) {
  const double f0 = centre_mhz(b);
  return (f_mhz / f0 - f0 / f_mhz) / fractional_bandwidth(b);
}

namespace {

// Chebyshev polynomial T_N(x) for any real x.
double chebyshev_t(int n, double x) {
  if (std::abs(x) <= 1.0) return std::cos(n * std::acos(x));
  const double t = std::cosh(n * std::acosh(std::abs(x)));
  return (x < 0.0 && n % 2 == 1) ? -t : t;
}

// 10·log10 of the attenuation function 1 + F(Ω) at a low-pass frequency.
double attenuation_db(const RequestedBand& b, double omega) {
  if (b.response == 'B') return 10.0 * std::log10(1.0 + std::pow(omega * omega, b.n));
  const double eps2 = std::pow(10.0, b.ripple_db / 10.0) - 1.0;
  const double t = chebyshev_t(b.n, omega);
  return 10.0 * std::log10(1.0 + eps2 * t * t);
}

}  // namespace

double ideal_s21_db(const RequestedBand& b, double f_mhz) {
  return -attenuation_db(b, lowpass_omega(b, f_mhz));
}

bool ideal_edges_mhz(const RequestedBand& b, double level_db, double& lower_mhz,
                     double& upper_mhz) {
  if (!(level_db < 0.0)) return false;
  const double a_db = -level_db;
  // Ω at the level: above Ω = 1 the attenuation rises monotonically for
  // both kinds; at or below the ripple a Chebyshev's level is Ω = 1.
  double omega;
  if (b.response == 'B') {
    omega = std::pow(std::pow(10.0, a_db / 10.0) - 1.0, 1.0 / (2.0 * b.n));
  } else {
    if (a_db < b.ripple_db - 1e-12) return false;
    const double eps2 = std::pow(10.0, b.ripple_db / 10.0) - 1.0;
    const double t = std::sqrt((std::pow(10.0, a_db / 10.0) - 1.0) / eps2);
    omega = std::cosh(std::acosh(std::max(t, 1.0)) / b.n);
  }
  if (!std::isfinite(omega)) return false;
  // f/f0 − f0/f = Ω·FBW, the upper root; the lower edge is its image f0²/f.
  const double w = omega * fractional_bandwidth(b);
  const double x = 0.5 * (w + std::sqrt(w * w + 4.0));
  const double f0 = centre_mhz(b);
  upper_mhz = f0 * x;
  lower_mhz = f0 / x;
  return true;
}

}  // namespace analysis
