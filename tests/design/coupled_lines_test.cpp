#include "design/coupled_lines.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace lorvexad {
namespace {

double table_at(int i, int j) { return MUTUAL_CAP_TABLE[(i - 1) * SH_KNOT_COUNT + (j - 1)]; }

double interp(double wh, double sh) {
  return interp_mutual_cap(WH_KNOT_COUNT, SH_KNOT_COUNT, WH_KNOTS, SH_KNOTS, MUTUAL_CAP_TABLE,
                           wh, sh);
}

// The row of w/h = 2.0 at s/h = 2.5, worked by hand: end slopes are the
// row's one-sided differences, -5.78 / 0.467 and -0.484 / 2.7.
TEST(CoupledLines, WorkedRowSpline) {
  const double row[6] = {13.4, 7.62, 4.34, 1.38, 0.624, 0.14};
  const double slope_first = (7.62 - 13.4) / (1.2 - 0.733);
  const double slope_last = (0.14 - 0.624) / (8.0 - 5.3);
  EXPECT_NEAR(slope_first, -12.376874, 5e-7);
  EXPECT_NEAR(slope_last, -0.179259, 5e-7);

  SplineDetail d;
  clamped_spline_detail(6, SH_KNOTS, row, 2.5, slope_first, slope_last, d);
  const double rhs[7] = {0, 0, 38.857771, 9.949369, 2.658659, 0.262737, 0};
  const double m[7] = {0, -10.653285, 21.306569, 1.613511, 1.003044, -0.093744, 0.046872};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NEAR(d.rhs[k], rhs[k], 5e-6) << "rhs row " << k;
    EXPECT_NEAR(d.m[k], m[k], 5e-6) << "M[" << k << "]";
  }
  EXPECT_EQ(d.k, 4);
  EXPECT_NEAR(d.t, 0.7, 1e-12);
  EXPECT_NEAR(d.c1, -3.013307, 5e-7);
  EXPECT_NEAR(d.c2, 0.806756, 5e-7);
  EXPECT_NEAR(d.c3, -0.066500, 5e-7);
  EXPECT_NEAR(d.value, 2.603186, 5e-7);
  // At a width knot the table reading is that row's spline.
  EXPECT_NEAR(interp(2.0, 2.5), 2.603186, 5e-7);
}

// The interval is the one ending at or after x: a point on an inner knot
// takes the interval that ends there, the first knot the first interval,
// points beyond the ends the end intervals.
TEST(CoupledLines, IntervalChoice) {
  const double y[6] = {1, 2, 0, 3, 1, 2};
  struct { double x; int k; } cases[] = {
      {0.0, 2}, {0.733, 2}, {0.9, 2}, {1.2, 2}, {1.2000001, 3}, {3.33, 4},
      {5.3, 5}, {7.9, 6}, {8.0, 6}, {20.0, 6},
  };
  for (const auto& c : cases) {
    SplineDetail d;
    clamped_spline_detail(6, SH_KNOTS, y, c.x, 0, 0, d);
    EXPECT_EQ(d.k, c.k) << "x = " << c.x;
  }
}

// Read as nested splines: rows along the gaps with their one-sided end
// differences, then along the widths with end slopes from the splines of
// the end column differences.
TEST(CoupledLines, NestedReadingAgrees) {
  const double wh = 2.8255, sh = 1.5;
  double r[WH_KNOT_COUNT];
  const double r_expected[WH_KNOT_COUNT] = {4.88361, 5.18576, 5.46430, 5.92900, 6.38382};
  for (int i = 1; i <= WH_KNOT_COUNT; ++i) {
    const double* row = &MUTUAL_CAP_TABLE[(i - 1) * SH_KNOT_COUNT];
    r[i - 1] = clamped_spline(SH_KNOT_COUNT, SH_KNOTS, row, sh,
                              (row[1] - row[0]) / (SH_KNOTS[1] - SH_KNOTS[0]),
                              (row[5] - row[4]) / (SH_KNOTS[5] - SH_KNOTS[4]));
    EXPECT_NEAR(r[i - 1], r_expected[i - 1], 5e-6) << "row " << i;
  }
  double dfirst[SH_KNOT_COUNT], dlast[SH_KNOT_COUNT];
  for (int j = 1; j <= SH_KNOT_COUNT; ++j) {
    dfirst[j - 1] = (table_at(2, j) - table_at(1, j)) / (WH_KNOTS[1] - WH_KNOTS[0]);
    dlast[j - 1] = (table_at(5, j) - table_at(4, j)) / (WH_KNOTS[4] - WH_KNOTS[3]);
  }
  const double p = clamped_spline(SH_KNOT_COUNT, SH_KNOTS, dfirst, sh, 0, 0);
  const double q = clamped_spline(SH_KNOT_COUNT, SH_KNOTS, dlast, sh, 0, 0);
  EXPECT_NEAR(p, 0.45580, 5e-6);
  EXPECT_NEAR(q, 0.22877, 5e-6);
  const double nested = clamped_spline(WH_KNOT_COUNT, WH_KNOTS, r, wh, p, q);
  EXPECT_NEAR(nested, 5.770343, 5e-7);
  EXPECT_NEAR(interp(wh, sh), 5.770343, 5e-7);
}

// An axis solved once gives, at every x (on the knots, between them and
// beyond both ends), exactly what clamped_spline gives for the unit splines:
// the gap search's every trial stays what it was.
TEST(CoupledLines, AxisWeightsAreTheUnitSplinesBitForBit) {
  const double uneven[SPLINE_MAX_KNOTS] = {-1.0, -0.3, 0.0, 0.1, 0.7, 2.0, 2.05, 4.0, 9.0, 9.5};
  struct Axis {
    int n;
    const double* knots;
  } axes[] = {{WH_KNOT_COUNT, WH_KNOTS}, {SH_KNOT_COUNT, SH_KNOTS}, {SPLINE_MAX_KNOTS, uneven}, {3, uneven}};
  for (const Axis& ax : axes) {
    const SplineAxis axis(ax.n, ax.knots);
    std::vector<double> xs = {ax.knots[0] - 3.0, ax.knots[ax.n - 1] + 3.0};
    for (int k = 0; k < ax.n; ++k) xs.push_back(ax.knots[k]);
    for (double x = ax.knots[0] - 0.5; x < ax.knots[ax.n - 1] + 0.5; x += 0.0731) xs.push_back(x);
    for (double x : xs) {
      double w[SPLINE_MAX_KNOTS + 1] = {};
      double w_first = 0.0, w_last = 0.0;
      axis.weights(x, w, w_first, w_last);
      const double zeros[SPLINE_MAX_KNOTS] = {};
      for (int k = 1; k <= ax.n; ++k) {
        double unit[SPLINE_MAX_KNOTS] = {};
        unit[k - 1] = 1.0;
        ASSERT_EQ(w[k], clamped_spline(ax.n, ax.knots, unit, x, 0.0, 0.0))
            << ax.n << " knots, x = " << x << ", k = " << k;
      }
      ASSERT_EQ(w_first, clamped_spline(ax.n, ax.knots, zeros, x, 1.0, 0.0)) << "x = " << x;
      ASSERT_EQ(w_last, clamped_spline(ax.n, ax.knots, zeros, x, 0.0, 1.0)) << "x = " << x;
    }
  }
  // The table read for one width and many gaps is the table read whole.
  for (double wh : {0.3, 1.0, 2.8255, 6.0})
    for (double sh = 0.0; sh <= 8.0; sh += 0.37)
      ASSERT_EQ(MutualCapAtWidth(wh).at(sh), interp(wh, sh)) << wh << ", " << sh;
}

TEST(CoupledLines, ReproducesTheTableAtEveryKnotPair) {
  for (int i = 1; i <= WH_KNOT_COUNT; ++i)
    for (int j = 1; j <= SH_KNOT_COUNT; ++j)
      EXPECT_NEAR(interp(WH_KNOTS[i - 1], SH_KNOTS[j - 1]), table_at(i, j), 1e-12)
          << "knot " << i << ", " << j;
}

// Cubic extrapolation beyond both axes, with no clamping.
TEST(CoupledLines, Extrapolation) {
  struct { double wh, sh, value; } cases[] = {
      {2.0, 0.3, 16.834522},  {2.0, 0.05, 15.734469}, {7.0, 4.0, 2.406314},
      {0.4, 6.0, 0.224206},   {0.3, 8.0, -0.025205},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(interp(c.wh, c.sh), c.value, 5e-7) << "wh " << c.wh << " sh " << c.sh;
}

// The shape the gap search relies on: along the gaps the reading peaks
// between s/h 0.23 and 0.27 and falls strictly from there to 8.
TEST(CoupledLines, PeaksNearAQuarterThenFalls) {
  struct { double wh, peak; } cases[] = {{0.67, 16.3018}, {2.0, 16.8567}, {5.33, 17.6781}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wh);
    double best = -1e9, best_sh = -1;
    for (int s = 0; s <= 800; ++s) {
      const double v = interp(c.wh, s * 0.001);
      if (v > best) { best = v; best_sh = s * 0.001; }
    }
    EXPECT_GE(best_sh, 0.23);
    EXPECT_LE(best_sh, 0.27);
    EXPECT_NEAR(best, c.peak, 1e-4);
    double prev = interp(c.wh, 0.27);
    for (int s = 1; s <= 773; ++s) {
      const double v = interp(c.wh, 0.27 + s * 0.01);
      ASSERT_LT(v, prev) << "at sh " << 0.27 + s * 0.01;
      prev = v;
    }
  }
}

// y = 2x + 1 with its own end slopes is reproduced exactly, also outside.
TEST(CoupledLines, StraightLineReproduced) {
  const double x[7] = {-1.0, 0.2, 0.5, 1.7, 2.0, 4.5, 9.0};
  double y[7];
  for (int k = 0; k < 7; ++k) y[k] = 2 * x[k] + 1;
  for (int n : {3, 5, 7}) {
    for (double at : {-5.0, -1.0, 0.3, 1.7, 3.14, 8.99, 15.0}) {
      const double v = clamped_spline(n, x, y, at, 2, 2);
      EXPECT_NEAR(v, 2 * at + 1, 1e-10 * (1 + std::fabs(at))) << "n " << n << " x " << at;
    }
  }
}

// Ten knots, the most a spline takes, through a cubic with its own end
// slopes: every clamped cubic spline reproduces a cubic.
TEST(CoupledLines, CubicReproducedWithTenKnots) {
  auto f = [](double x) { return 0.5 * x * x * x - 2 * x * x + x - 3; };
  auto df = [](double x) { return 1.5 * x * x - 4 * x + 1; };
  double x[SPLINE_MAX_KNOTS], y[SPLINE_MAX_KNOTS];
  for (int k = 0; k < SPLINE_MAX_KNOTS; ++k) {
    x[k] = k * k * 0.1 + k;
    y[k] = f(x[k]);
  }
  const double last = x[SPLINE_MAX_KNOTS - 1];
  for (double at : {-2.0, 0.0, 0.77, 3.3, 10.0, last, last + 3}) {
    EXPECT_NEAR(clamped_spline(SPLINE_MAX_KNOTS, x, y, at, df(x[0]), df(last)), f(at),
                1e-9 * (1 + std::fabs(f(at))))
        << at;
  }
}

}  // namespace
}  // namespace lorvexad
