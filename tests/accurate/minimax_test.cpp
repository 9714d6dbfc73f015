// The minimax search against closed forms from Chebyshev's alternation
// theorem: the best line a·x + b to x² on [0, 1] has the error 1/8 (a = 1,
// b = −1/8); held to a ≤ 1/2 its best error is (1/2 + 1/16)/2 = 0.28125 (the
// error x² − x/2 − b runs from −1/16 − b at x = 1/4 to 1/2 − b at x = 1, b
// centres it). Tolerance 1e-3 on 41 sample points, which hold the extremes.
#include "accurate/minimax.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace accurate {
namespace {

constexpr int SAMPLES = 41;

struct LineFit {
  bool slope_held;
  double worst, a, b;
};

class MinimaxLine : public testing::TestWithParam<LineFit> {};

TEST_P(MinimaxLine, ReachesTheEquioscillatingFit) {
  const LineFit& c = GetParam();
  const bool held = c.slope_held;
  const Misses f = [held](const Eigen::VectorXd& v) {
    Eigen::VectorXd r(SAMPLES + (held ? 1 : 0));
    for (int i = 0; i < SAMPLES; ++i) {
      const double x = i / (SAMPLES - 1.0);
      r[i] = x * x - v[0] * x - v[1];
    }
    if (held) r[SAMPLES] = v[0] - 0.5;  // a ≤ 1/2
    return r;
  };
  std::vector<bool> one_sided(SAMPLES, false);
  if (held) one_sided.push_back(true);
  const Eigen::Vector2d lo(-5.0, -5.0), hi(5.0, 5.0);
  const MinimaxResult r = minimax(f, one_sided, Eigen::Vector2d(0.0, 0.0), lo, hi, MinimaxOptions{});
  EXPECT_NEAR(r.worst, c.worst, 1e-3);
  EXPECT_NEAR(r.x[0], c.a, 1e-3);
  EXPECT_NEAR(r.x[1], c.b, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Chebyshev, MinimaxLine,
                         testing::Values(LineFit{false, 0.125, 1.0, -0.125},
                                         LineFit{true, 0.28125, 0.5, 0.5 - 0.28125}),
                         [](const auto& info) { return info.param.slope_held ? "slope_held" : "free"; });

// Bounds hold and a fixed unknown stays put: with b fixed at 0 the best
// slope for x² on [0, 1] makes max|x² − a·x| smallest at a = 2√2 − 2, where
// the error a²/4 at x = a/2 equals 1 − a at x = 1 (0.17157).
TEST(Minimax, KeepsAFixedUnknown) {
  const Misses f = [](const Eigen::VectorXd& v) {
    Eigen::VectorXd r(SAMPLES * 4);
    for (int i = 0; i < r.size(); ++i) {
      const double x = i / (r.size() - 1.0);
      r[i] = x * x - v[0] * x - v[1];
    }
    return r;
  };
  const MinimaxResult r = minimax(f, std::vector<bool>(SAMPLES * 4, false), Eigen::Vector2d(0.0, 0.0),
                                  Eigen::Vector2d(-5.0, 0.0), Eigen::Vector2d(5.0, 0.0), MinimaxOptions{});
  EXPECT_DOUBLE_EQ(r.x[1], 0.0);
  EXPECT_NEAR(r.x[0], 2.0 * std::sqrt(2.0) - 2.0, 2e-3);
  EXPECT_NEAR(r.worst, 3.0 - 2.0 * std::sqrt(2.0), 2e-3);
  EXPECT_LE(r.evaluations, MinimaxOptions{}.max_evaluations + 3);
}

}  // namespace
}  // namespace accurate
