/*
 * Samples a band's ideal |S21| on a linear sweep and fills a symmetric 2x2 matrix per point, the
 * delay entering only the transmission terms as phase.
 */
#include "tests/support/responses.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "analysis/network.h"

namespace test_support {

analysis::Response ideal_two_port(const analysis::RequestedBand& band, double delay_s, int points) {
  analysis::Response r;
  const double f0 = analysis::centre_mhz(band);
  r.net.f_hz = analysis::linear_sweep_hz(0.1 * f0 * 1e6, 3.0 * f0 * 1e6, points);
  for (double f : r.net.f_hz) {
    // Decibels to amplitude: -20 dB gives t = 0.1, and the diagonal terms become sqrt(0.99), about
    // 0.995.
    const double t = std::pow(10.0, analysis::ideal_s21_db(band, f * 1e-6) / 20.0);
    const std::complex<double> d = std::polar(1.0, -2.0 * std::numbers::pi * f * delay_s);
    Eigen::Matrix2cd s;
    s << std::sqrt(1.0 - t * t), t * d, t * d, std::sqrt(1.0 - t * t);
    r.net.s.push_back(s);
  }
  return r;
}

}  // namespace test_support
