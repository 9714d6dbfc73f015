#include "accurate/minimax.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlopt.hpp>

namespace accurate {
namespace {

constexpr double FEASIBLE = 1e-6;  // how far a one-sided miss may pass 0

struct Problem {
  const Misses& f;
  const std::vector<bool>& one_sided;
  const Penalty& penalty;
  std::vector<int> free;  // indices of x that move
  Eigen::VectorXd x_full;
  double step;
  int evaluations = 0;
  int budget = 0;
  // The best feasible-looking point seen: smallest worst miss.
  double best_worst = std::numeric_limits<double>::infinity();
  Eigen::VectorXd best_x;

  Eigen::VectorXd full(const double* y) const {
    Eigen::VectorXd x = x_full;
    for (std::size_t k = 0; k < free.size(); ++k) x[free[k]] = y[k];
    return x;
  }
  Eigen::VectorXd eval(const Eigen::VectorXd& x) {
    ++evaluations;
    Eigen::VectorXd r = f(x);
    double worst = 0.0;
    bool feasible = true;
    for (Eigen::Index i = 0; i < r.size(); ++i) {
      if (one_sided[static_cast<std::size_t>(i)])
        feasible = feasible && r[i] <= FEASIBLE;
      else
        worst = std::max(worst, std::abs(r[i]));
    }
    if (feasible && std::isfinite(worst) && worst < best_worst) {
      best_worst = worst;
      best_x = x;
    }
    return r;
  }
};

// y = (free unknowns, t). Objective: t + penalty.
double objective(unsigned n, const double* y, double* grad, void* data) {
  auto& p = *static_cast<Problem*>(data);
  const unsigned nf = n - 1;
  double value = y[nf];
  if (grad) {
    std::fill(grad, grad + n, 0.0);
    grad[nf] = 1.0;
  }
  if (p.penalty) {
    Eigen::VectorXd g = Eigen::VectorXd::Zero(p.x_full.size());
    value += p.penalty(p.full(y), grad ? &g : nullptr);
    if (grad)
      for (unsigned k = 0; k < nf; ++k) grad[k] = g[p.free[k]];
  }
  return value;
}

// Constraints: ±r_i(x) − t ≤ 0 for a two-sided miss, r_i(x) ≤ 0 for a
// one-sided one.
void constraints(unsigned m, double* result, unsigned n, const double* y, double* grad, void* data) {
  auto& p = *static_cast<Problem*>(data);
  if (p.evaluations >= p.budget) throw nlopt::forced_stop();
  const unsigned nf = n - 1;
  const Eigen::VectorXd x = p.full(y);
  const Eigen::VectorXd r = p.eval(x);
  const double t = y[nf];
  Eigen::MatrixXd jac;
  if (grad) {
    jac.resize(r.size(), nf);
    for (unsigned k = 0; k < nf; ++k) {
      Eigen::VectorXd xk = x;
      xk[p.free[k]] += p.step;
      jac.col(k) = (p.eval(xk) - r) / p.step;
    }
  }
  unsigned row = 0;
  for (Eigen::Index i = 0; i < r.size() && row < m; ++i) {
    const bool one = p.one_sided[static_cast<std::size_t>(i)];
    for (int sign : {1, -1}) {
      if (sign < 0 && one) continue;
      result[row] = sign * r[i] - (one ? 0.0 : t);
      if (grad) {
        for (unsigned k = 0; k < nf; ++k) grad[row * n + k] = sign * jac(i, k);
        grad[row * n + nf] = one ? 0.0 : -1.0;
      }
      ++row;
    }
  }
}

}  // namespace

MinimaxResult minimax(const Misses& f, const std::vector<bool>& one_sided, const Eigen::VectorXd& x0,
                      const Eigen::VectorXd& lo, const Eigen::VectorXd& hi, const MinimaxOptions& options,
                      const Penalty& penalty) {
  Problem p{f, one_sided, penalty, {}, x0.cwiseMax(lo).cwiseMin(hi), options.step, 0, 0,
            std::numeric_limits<double>::infinity(), Eigen::VectorXd()};
  p.budget = options.max_evaluations;
  for (Eigen::Index j = 0; j < x0.size(); ++j)
    if (lo[j] < hi[j]) p.free.push_back(static_cast<int>(j));
  const Eigen::VectorXd r0 = p.eval(p.x_full);
  MinimaxResult out;
  if (p.free.empty() || static_cast<std::size_t>(r0.size()) != one_sided.size()) {
    out.x = p.x_full;
    out.worst = p.best_worst;
    out.evaluations = p.evaluations;
    return out;
  }
  const unsigned nf = static_cast<unsigned>(p.free.size());
  unsigned m = 0;
  for (bool one : one_sided) m += one ? 1 : 2;

  // Forward differences step inwards: keep the box one step inside the upper bounds.
  std::vector<double> y(nf + 1), ylo(nf + 1), yhi(nf + 1);
  for (unsigned k = 0; k < nf; ++k) {
    const int j = p.free[k];
    ylo[k] = lo[j];
    yhi[k] = std::max(lo[j], hi[j] - options.step);
    y[k] = std::clamp(p.x_full[j], ylo[k], yhi[k]);
  }
  y[nf] = p.best_worst;
  ylo[nf] = -HUGE_VAL;
  yhi[nf] = HUGE_VAL;

  nlopt::opt opt(nlopt::LD_SLSQP, nf + 1);
  opt.set_lower_bounds(ylo);
  opt.set_upper_bounds(yhi);
  opt.set_min_objective(objective, &p);
  opt.add_inequality_mconstraint(constraints, &p, std::vector<double>(m, FEASIBLE));
  opt.set_xtol_abs(1e-5);
  opt.set_ftol_abs(1e-5);
  opt.set_maxeval(std::max(1, options.max_evaluations / static_cast<int>(nf + 1)));
  double value = 0.0;
  try {
    opt.optimize(y, value);
  } catch (const std::exception&) {
    // Out of budget or a failed line search: the best point seen stands.
  }
  out.x = p.best_x.size() ? p.best_x : p.x_full;
  out.worst = p.best_worst;
  out.evaluations = p.evaluations;
  return out;
}

}  // namespace accurate
