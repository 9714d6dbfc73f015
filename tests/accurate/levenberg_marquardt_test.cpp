#include "accurate/levenberg_marquardt.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace accurate {
namespace {

// Rosenbrock's valley as residuals (10(y − x²), 1 − x): minimum at (1, 1).
const Residuals rosen = [](const Eigen::VectorXd& v) {
  Eigen::VectorXd r(2);
  r << 10.0 * (v[1] - v[0] * v[0]), 1.0 - v[0];
  return r;
};

// At Rosenbrock's minimum, or on the bound when the box excludes it.
TEST(LevenbergMarquardt, FindsTheMinimumInsideOrOnTheBox) {
  LmOptions opt;
  opt.max_iterations = 200;
  opt.step = 1e-7;
  opt.tolerance = 1e-14;
  const Eigen::Vector2d lo(-2.0, -2.0), hi(2.0, 2.0);
  const LmResult free = levenberg_marquardt(rosen, Eigen::Vector2d(-1.2, 1.0), lo, hi, opt);
  EXPECT_NEAR(free.x[0], 1.0, 1e-4);
  EXPECT_NEAR(free.x[1], 1.0, 1e-4);
  // With x ≤ 0.5 the constrained minimum is where 1 − x is smallest: (0.5, 0.25).
  const LmResult boxed =
      levenberg_marquardt(rosen, Eigen::Vector2d(-1.2, 1.0), lo, Eigen::Vector2d(0.5, 2.0), opt);
  EXPECT_NEAR(boxed.x[0], 0.5, 1e-6);
  EXPECT_NEAR(boxed.x[1], 0.25, 1e-3);
}

// The first accepted step that moves no variable by more than x_tolerance
// ends the search, and only that one: on Rosenbrock's valley from (−1.2, 1).
TEST(LevenbergMarquardt, EndsAtTheFirstStepBelowItsStepTolerance) {
  LmOptions opt;
  opt.max_iterations = 200;
  opt.step = 1e-7;
  opt.tolerance = 0.0;
  opt.x_tolerance = 0.05;
  std::vector<Eigen::VectorXd> path{Eigen::Vector2d(-1.2, 1.0)};
  const LmStep record = [&](int, const Eigen::VectorXd& x, double) { path.push_back(x); };
  const Eigen::Vector2d lo(-2.0, -2.0), hi(2.0, 2.0);
  const LmResult r = levenberg_marquardt(rosen, path.front(), lo, hi, opt, record);
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(r.x, path.back());
  auto moved = [&](std::size_t k) { return (path[k] - path[k - 1]).cwiseAbs().maxCoeff(); };
  EXPECT_LT(moved(path.size() - 1), opt.x_tolerance);
  for (std::size_t k = 1; k + 1 < path.size(); ++k) EXPECT_GE(moved(k), opt.x_tolerance) << "step " << k;
  opt.x_tolerance = 0.0;
  EXPECT_GT(levenberg_marquardt(rosen, path.front(), lo, hi, opt).iterations, r.iterations);
}

TEST(LevenbergMarquardt, StopsAtItsIterationBound) {
  int calls = 0;
  const Residuals slow = [&](const Eigen::VectorXd& v) {
    ++calls;
    return Eigen::VectorXd::Constant(1, std::exp(v[0]));  // no minimum: ever smaller
  };
  LmOptions opt;
  opt.max_iterations = 5;
  opt.tolerance = 0.0;
  const LmResult r = levenberg_marquardt(slow, Eigen::VectorXd::Zero(1), Eigen::VectorXd::Constant(1, -1e9),
                                         Eigen::VectorXd::Constant(1, 1e9), opt);
  EXPECT_LE(r.iterations, 5);
  EXPECT_EQ(r.evaluations, calls);
  EXPECT_LE(calls, 5 * 9 + 1);
}

}  // namespace
}  // namespace accurate
