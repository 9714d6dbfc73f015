#include "accurate/minimax.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "accurate/levenberg_marquardt.h"

namespace accurate {
namespace {

// The in-band miss that counts as one.
constexpr double PASSBAND_TARGET_DB = 0.5;
// The power of the mean, the pull of the inner widths (per unit of
// log(width) against 1 per 0.5 dB miss), the iterations of a round.
constexpr double POWER_MEAN = 8.0;
constexpr double MINIMAX_PULL = 0.3;
constexpr int MINIMAX_ITERATIONS = 40;

using Misses = std::function<Eigen::VectorXd(const Eigen::VectorXd& x)>;

// The power mean's residuals of the misses f.
Residuals near_minimax(const MinimaxMisses& misses, const Shape& sh, const Request& rq, const Misses& f) {
  return [&misses, &sh, &rq, f](const Eigen::VectorXd& v) {
    const double log_wz = std::log(rq.w_z_mm);
    const Eigen::VectorXd rr = f(v);
    Eigen::VectorXd out(rr.size() + sh.inner());
    for (Eigen::Index i = 0; i < rr.size(); ++i) {
      const double a = misses.one_sided[static_cast<std::size_t>(i)]
                           ? 10.0 * std::max(rr[i], 0.0) / PASSBAND_TARGET_DB
                           : std::abs(rr[i]) / PASSBAND_TARGET_DB;
      out[i] = std::pow(a, 0.5 * POWER_MEAN);
    }
    for (int k = 1; k <= sh.inner(); ++k) out[rr.size() + k - 1] = MINIMAX_PULL * (v[k] - log_wz);
    return out;
  };
}

}  // namespace

void MinimaxStage::run(Eigen::VectorXd& x, const Bounds& b, int rounds) {
  double radius = 0.08;
  for (int round = 0; round < rounds; ++round) {
    // The coarse mesh corrected by the fine solution here: the model is
    // exact at x.
    field_.set_correction(geometry_of(sh_, x));
    const LocalModel m(field_, sh_, x, b.lo, b.hi);
    misses_.allowance.clear();
    misses_.allow(misses_(rq_, layout_of(rq_, sh_, x), m.anchor()), rq_.trace);
    const Misses f = [&](const Eigen::VectorXd& v) { return misses_(rq_, layout_of(rq_, sh_, v), m.at(v)); };
    const double worst_now = misses_.worst(f(x));
    const Bounds trust = b.around(x, sh_.geometric(), radius);
    LmOptions opt;
    opt.max_iterations = MINIMAX_ITERATIONS;
    opt.x_tolerance = STEP_TOLERANCE;
    const Eigen::VectorXd xr =
        levenberg_marquardt(near_minimax(misses_, sh_, rq_, f), x, trust.lo, trust.hi, opt).x;
    const analysis::CapacitanceMatrices at_xr = field_.corrected(geometry_of(sh_, xr));
    const double worst_true = misses_.worst(misses_(rq_, layout_of(rq_, sh_, xr), at_xr));
    if (worst_true < worst_now) {
      x = xr;
      report_(rq_, sh_, x, at_xr);
    } else {
      radius *= 0.3;
    }
    if (radius < 5e-3) break;
  }
}

}  // namespace accurate
