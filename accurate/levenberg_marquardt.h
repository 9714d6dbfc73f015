// A bounded Levenberg–Marquardt least-squares search on Eigen (Marquardt
// 1963, with the diagonal scaling of Moré 1978), box constraints by
// projection, forward-difference Jacobian. An unknown whose bounds meet is
// held fixed and costs no evaluation.
#pragma once

#include <functional>

#include <Eigen/Dense>

namespace accurate {

struct LmOptions {
  int max_iterations = 20;    // accepted or rejected steps together
  double step = 2e-3;         // forward-difference step in the variables
  double tolerance = 1e-6;    // relative decrease of the cost that ends the search
  // An accepted step that moves no variable by more than this ends the
  // search too (0: never).
  double x_tolerance = 0.0;
};

struct LmResult {
  Eigen::VectorXd x;
  double cost = 0.0;  // ½‖r‖²
  int iterations = 0;
  int evaluations = 0;
};

using Residuals = std::function<Eigen::VectorXd(const Eigen::VectorXd& x)>;
// Called after every accepted step with the iteration number and the point.
using LmStep = std::function<void(int iteration, const Eigen::VectorXd& x, double cost)>;

LmResult levenberg_marquardt(const Residuals& f, Eigen::VectorXd x, const Eigen::VectorXd& lo,
                             const Eigen::VectorXd& hi, const LmOptions& options,
                             const LmStep& on_step = {});

}  // namespace accurate
