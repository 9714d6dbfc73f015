// A bounded minimax search: minimise the largest of a set of smooth misses,
// max_i |r_i(x)|, while one-sided conditions c_j(x) ≤ 0 hold, as the
// nonlinear programme min t subject to ±r_i(x) ≤ t and c_j(x) ≤ 0, solved
// by NLopt's SLSQP (Kraft 1988) with a
// forward-difference Jacobian. Where a least-squares fit spreads its error
// over all the points, this one drives the worst down until the misses
// equioscillate (Chebyshev's alternation), which is what a bound on the
// worst error asks for.
#pragma once

#include <functional>
#include <vector>

#include <Eigen/Dense>

namespace accurate {

struct MinimaxOptions {
  int max_evaluations = 400;  // of f, the Jacobian's columns included
  double step = 2e-3;         // forward-difference step in the variables
};

struct MinimaxResult {
  Eigen::VectorXd x;
  double worst = 0.0;  // max |r_i| at x, the penalty not counted; infinite when no point seen met the conditions
  int evaluations = 0;
};

// f gives the misses and the conditions; one_sided[i] marks a condition.
// penalty(x), with its gradient, is added to the objective: a weak pull
// towards preferred values. Bounds lo ≤ x ≤ hi; an unknown whose bounds meet
// stays fixed. The result is the best point seen that meets the conditions,
// the start when none does.
using Misses = std::function<Eigen::VectorXd(const Eigen::VectorXd& x)>;
using Penalty = std::function<double(const Eigen::VectorXd& x, Eigen::VectorXd* grad)>;

MinimaxResult minimax(const Misses& f, const std::vector<bool>& one_sided, const Eigen::VectorXd& x0,
                      const Eigen::VectorXd& lo, const Eigen::VectorXd& hi, const MinimaxOptions& options,
                      const Penalty& penalty = {});

}  // namespace accurate
