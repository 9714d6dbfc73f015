#include "design/coupled_lines.h"

namespace lorvexad {

// Clamped cubic spline by second derivatives (the "M" form; e.g. Ahlberg,
// Nilson & Walsh, "The Theory of Splines and Their Applications", 1967).
// Arrays are numbered from 1 as in the derivation.
void clamped_spline_detail(int n, const double* x_knots, const double* y_knots,
                           double x, double slope_first, double slope_last,
                           SplineDetail& d) {
  d = SplineDetail{};
  double xs[SPLINE_MAX_KNOTS + 1] = {};
  double ys[SPLINE_MAX_KNOTS + 1] = {};
  for (int k = 1; k <= n; ++k) {
    xs[k] = x_knots[k - 1];
    ys[k] = y_knots[k - 1];
  }
  double h[SPLINE_MAX_KNOTS + 1] = {};  // h[k] = xs[k+1] - xs[k]
  for (int k = 1; k <= n - 1; ++k) h[k] = xs[k + 1] - xs[k];

  // Tridiagonal system mu[k] M[k-1] + 2 M[k] + lambda[k] M[k+1] = rhs[k].
  double mu[SPLINE_MAX_KNOTS + 1] = {};
  double lambda[SPLINE_MAX_KNOTS + 1] = {};
  lambda[1] = 1.0;
  d.rhs[1] = (6.0 / h[1]) * ((ys[2] - ys[1]) / h[1] - slope_first);
  for (int k = 2; k <= n - 1; ++k) {
    const double span = h[k - 1] + h[k];
    mu[k] = h[k - 1] / span;
    lambda[k] = h[k] / span;
    d.rhs[k] = 6.0 * ((ys[k + 1] - ys[k]) / h[k] - (ys[k] - ys[k - 1]) / h[k - 1]) / span;
  }
  mu[n] = 1.0;
  d.rhs[n] = (6.0 / h[n - 1]) * (slope_last - (ys[n] - ys[n - 1]) / h[n - 1]);

  // Elimination without pivoting: the system is diagonally dominant, every
  // pivot is at least 1.
  double piv[SPLINE_MAX_KNOTS + 1] = {};
  double q[SPLINE_MAX_KNOTS + 1] = {};
  piv[1] = 2.0;
  q[1] = d.rhs[1];
  for (int k = 2; k <= n; ++k) {
    const double m = mu[k] / piv[k - 1];
    piv[k] = 2.0 - m * lambda[k - 1];
    q[k] = d.rhs[k] - m * q[k - 1];
  }
  d.m[n] = q[n] / piv[n];
  for (int k = n - 1; k >= 1; --k) d.m[k] = (q[k] - lambda[k] * d.m[k + 1]) / piv[k];

  // Smallest k in 2..n with x <= xs[k], or n beyond the last knot.
  int lo = 2;
  int hi = n;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (x <= xs[mid]) hi = mid;
    else lo = mid + 1;
  }
  const int k = lo;
  const double len = xs[k] - xs[k - 1];
  d.k = k;
  d.t = x - xs[k - 1];
  d.c3 = (d.m[k] - d.m[k - 1]) / (6.0 * len);
  d.c2 = d.m[k - 1] / 2.0;
  d.c1 = (ys[k] - ys[k - 1]) / len - len * (2.0 * d.m[k - 1] + d.m[k]) / 6.0;
  d.value = ((d.c3 * d.t + d.c2) * d.t + d.c1) * d.t + ys[k - 1];
}

double clamped_spline(int n, const double* x_knots, const double* y_knots, double x,
                      double slope_first, double slope_last) {
  SplineDetail d;
  clamped_spline_detail(n, x_knots, y_knots, x, slope_first, slope_last, d);
  return d.value;
}

namespace {

// The weights of one axis at x: w[k] (k = 1..n) of the unit vector that is 1
// at knot k, with end slopes 0, 0; and the weights of a unit first-end and
// a unit last-end slope over zero values.
void axis_weights(int n, const double* knots, double x, double* w, double& w_first,
                  double& w_last) {
  const double zeros[SPLINE_MAX_KNOTS] = {};
  for (int k = 1; k <= n; ++k) {
    double unit[SPLINE_MAX_KNOTS] = {};
    unit[k - 1] = 1.0;
    w[k] = clamped_spline(n, knots, unit, x, 0.0, 0.0);
  }
  w_first = clamped_spline(n, knots, zeros, x, 1.0, 0.0);
  w_last = clamped_spline(n, knots, zeros, x, 0.0, 1.0);
}

}  // namespace

// The spline is linear in its values and end slopes together, so the bicubic
// value is a sum of weights times table entries and end differences: the
// weights of the unit vectors and of the two unit end slopes on each axis.
double interp_mutual_cap(int n_wh, int n_sh, const double* wh_knots,
                         const double* sh_knots, const double* table, double wh,
                         double sh) {
  auto at = [&](int i, int j) { return table[(i - 1) * n_sh + (j - 1)]; };

  double b[SPLINE_MAX_KNOTS + 1];  // gap-axis weights at sh
  double t_first = 0.0, t_last = 0.0;
  axis_weights(n_sh, sh_knots, sh, b, t_first, t_last);
  double a[SPLINE_MAX_KNOTS + 1];  // width-axis weights at wh
  double u_first = 0.0, u_last = 0.0;
  axis_weights(n_wh, wh_knots, wh, a, u_first, u_last);

  const double dsh_first = sh_knots[1] - sh_knots[0];
  const double dsh_last = sh_knots[n_sh - 1] - sh_knots[n_sh - 2];
  const double dwh_first = wh_knots[1] - wh_knots[0];
  const double dwh_last = wh_knots[n_wh - 1] - wh_knots[n_wh - 2];

  double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0;
  for (int i = 1; i <= n_wh; ++i) {
    for (int j = 1; j <= n_sh; ++j) s1 += a[i] * b[j] * at(i, j);
    s2 += a[i] * t_first * (at(i, 2) - at(i, 1)) / dsh_first;
    s3 += a[i] * t_last * (at(i, n_sh) - at(i, n_sh - 1)) / dsh_last;
  }
  for (int j = 1; j <= n_sh; ++j) {
    s4 += b[j] * u_first * (at(2, j) - at(1, j)) / dwh_first;
    s5 += b[j] * u_last * (at(n_wh, j) - at(n_wh - 1, j)) / dwh_last;
  }
  return s1 + s2 + s3 + s4 + s5;
}

}  // namespace lorvexad
