// The mutual capacitance per unit length of two coupled microstrips, as a
// table over the normalised width w/h and gap s/h, and its two-dimensional
// cubic-spline interpolation.
#pragma once

namespace lorvexad {

inline constexpr int WH_KNOT_COUNT = 5;
inline constexpr int SH_KNOT_COUNT = 6;

// Normalised widths w/h of the table rows.
inline constexpr double WH_KNOTS[WH_KNOT_COUNT] = {0.67, 1.33, 2.0, 3.33, 5.33};
// Normalised gaps s/h of the table columns.
inline constexpr double SH_KNOTS[SH_KNOT_COUNT] = {0.733, 1.2, 1.8, 3.33, 5.3, 8.0};
// Mutual capacitance per unit length, in units of 1e-11 F/m, stored by rows:
// row i belongs to WH_KNOTS[i], entry j of the row to SH_KNOTS[j].
inline constexpr double MUTUAL_CAP_TABLE[WH_KNOT_COUNT * SH_KNOT_COUNT] = {
    12.81, 7.06, 3.73, 0.94, 0.335, 0.01,   //
    13.12, 7.35, 4.05, 1.16, 0.48,  0.07,   //
    13.4,  7.62, 4.34, 1.38, 0.624, 0.14,   //
    13.84, 8.07, 4.82, 1.82, 0.902, 0.311,  //
    14.25, 8.52, 5.28, 2.48, 1.3,   0.644,  //
};

// Most knots a spline takes.
inline constexpr int SPLINE_MAX_KNOTS = 10;

// The working values of one clamped-spline evaluation, numbered like the
// knots from 1 (index 0 unused).
struct SplineDetail {
  double rhs[SPLINE_MAX_KNOTS + 1] = {};  // right side of row k of the system
  double m[SPLINE_MAX_KNOTS + 1] = {};    // second derivative at knot k
  int k = 0;         // the cubic used lies on [x[k-1], x[k]]
  double t = 0.0;    // x - x[k-1]
  double c1 = 0.0, c2 = 0.0, c3 = 0.0;
  double value = 0.0;
};

// The value at x of the cubic spline through (x_knots[i], y_knots[i]),
// i = 0..n-1, whose slopes at the first and last knot are slope_first and
// slope_last. 3 <= n <= 10, knots strictly increasing. Outside the knots the
// end cubics continue unchanged.
double clamped_spline(int n, const double* x_knots, const double* y_knots, double x,
                      double slope_first, double slope_last);
// The same, keeping the working values.
void clamped_spline_detail(int n, const double* x_knots, const double* y_knots,
                           double x, double slope_first, double slope_last,
                           SplineDetail& detail);

// One axis of clamped splines on fixed knots (3..10, strictly increasing):
// the splines of each unit vector (end slopes 0, 0) and of a unit first-end
// and last-end slope over zero values, each solved once and kept as its
// cubics. weights(x) gives what clamped_spline gives for them at x, bit for
// bit.
class SplineAxis {
 public:
  SplineAxis(int n, const double* knots);
  // w[k], k = 1..n: the unit vector at knot k; w_first, w_last: the unit
  // end slopes.
  void weights(double x, double* w, double& w_first, double& w_last) const;

 private:
  struct Coefficients {
    double c1 = 0.0, c2 = 0.0, c3 = 0.0, y0 = 0.0;
  };
  int n_;
  double xs_[SPLINE_MAX_KNOTS + 1] = {};
  // cubic_[k][s]: spline s (1..n the unit vectors, n + 1 and n + 2 the end
  // slopes) on [xs_[k-1], xs_[k]], k = 2..n.
  Coefficients cubic_[SPLINE_MAX_KNOTS + 1][SPLINE_MAX_KNOTS + 3] = {};
};

// The table (n_wh rows of n_sh values) at the normalised width wh and gap sh:
// the bicubic spline whose end slopes on every row and column are the
// one-sided end differences of the table, formed by superposition of 15
// one-dimensional splines. The splines of the built-in knots are solved
// once for the run.
double interp_mutual_cap(int n_wh, int n_sh, const double* wh_knots,
                         const double* sh_knots, const double* table, double wh,
                         double sh);

// The built-in table at one normalised width for many gaps, as a gap search
// asks it: the width axis's weights are worked out once. at(sh) is
// interp_mutual_cap of the built-in table at (wh, sh), bit for bit.
class MutualCapAtWidth {
 public:
  explicit MutualCapAtWidth(double wh);
  double at(double sh) const;

 private:
  double a_[SPLINE_MAX_KNOTS + 1] = {};
  double u_first_ = 0.0, u_last_ = 0.0;
};

}  // namespace lorvexad
