/*
 * Lowers half the squared residual norm inside the box, starting from the point clipped into it.
 * Each pass measures the slopes, then tries damped steps until one lowers the cost. Point,
 * residuals and cost change together and only on such a step, so the result costs no more than the
 * clipped start.
 */
#include "accurate/levenberg_marquardt.h"

#include <cmath>

namespace accurate {

LmResult levenberg_marquardt(const Residuals& f, Eigen::VectorXd x, const Eigen::VectorXd& lo,
                             const Eigen::VectorXd& hi, const LmOptions& options,
                             const LmStep& on_step) {
  const Eigen::Index n = x.size();
  x = x.cwiseMax(lo).cwiseMin(hi);
  LmResult out;
  Eigen::VectorXd r = f(x);
  ++out.evaluations;
  double cost = 0.5 * r.squaredNorm();
  double mu = 1e-2;
  Eigen::MatrixXd jac(r.size(), n);
  bool need_jacobian = true;
  for (int it = 0; it < options.max_iterations; ++it) {
    ++out.iterations;
    if (need_jacobian) {
      for (Eigen::Index j = 0; j < n; ++j) {
        if (lo[j] >= hi[j]) {  // held fixed
          jac.col(j).setZero();
          continue;
        }
        Eigen::VectorXd xj = x;
        // Step inwards at an upper bound so the point stays feasible.
        const double h = (x[j] + options.step > hi[j]) ? -options.step : options.step;
        xj[j] += h;
        jac.col(j) = (f(xj) - r) / h;
        ++out.evaluations;
      }
      need_jacobian = false;
    }
    const Eigen::MatrixXd jtj = jac.transpose() * jac;
    const Eigen::VectorXd grad = jac.transpose() * r;
    // The floor keeps the damped matrix solvable when a column is zero, as a held unknown's is;
    // its gradient is zero too, so it gets no step.
    Eigen::VectorXd diag = jtj.diagonal().cwiseMax(1e-12);
    bool accepted = false;
    for (int tries = 0; tries < 8 && !accepted; ++tries) {
      Eigen::MatrixXd a = jtj;
      a.diagonal() += mu * diag;
      const Eigen::VectorXd dx = a.ldlt().solve(-grad);
      const Eigen::VectorXd xn = (x + dx).cwiseMax(lo).cwiseMin(hi);
      // Clipping has cancelled the whole step, so the search ends here.
      if ((xn - x).norm() == 0.0) break;
      const Eigen::VectorXd rn = f(xn);
      ++out.evaluations;
      const double cn = 0.5 * rn.squaredNorm();
      // A residual that is not finite counts as a failed step and raises the damping.
      if (std::isfinite(cn) && cn < cost) {
        const double decrease = (cost - cn) / std::max(cost, 1e-300);
        const double moved = (xn - x).cwiseAbs().maxCoeff();
        x = xn;
        r = rn;
        cost = cn;
        mu = std::max(mu / 3.0, 1e-7);
        accepted = true;
        need_jacobian = true;
        if (on_step) on_step(out.iterations, x, cost);
        if (decrease < options.tolerance || moved < options.x_tolerance) {
          out.x = x;
          out.cost = cost;
          return out;
        }
      } else {
        // Eight failures in a row raise the damping 4^8 = 65536 times, after which the search
        // gives up.
        mu *= 4.0;
      }
    }
    if (!accepted) break;
  }
  out.x = x;
  out.cost = cost;
  return out;
}

}  // namespace accurate
