#include "design/coupled_lines.h"

#include <optional>

namespace lorvexad {

// Clamped cubic spline by second derivatives (the "M" form; e.g. Ahlberg,
// Nilson & Walsh, "The Theory of Splines and Their Applications", 1967).
// Arrays are numbered from 1 as in the derivation.
namespace {

// The knots and values numbered from 1.
void number_from_one(int n, const double* x_knots, const double* y_knots, double* xs,
                     double* ys) {
  for (int k = 1; k <= n; ++k) {
    xs[k] = x_knots[k - 1];
    ys[k] = y_knots[k - 1];
  }
}

// The right sides and the second derivatives M[1..n]: they depend on the
// knots, the values and the end slopes, not on where the spline is read.
void solve_second_derivatives(int n, const double* xs, const double* ys, double slope_first,
                              double slope_last, double* rhs, double* m_out) {
  double h[SPLINE_MAX_KNOTS + 1] = {};  // h[k] = xs[k+1] - xs[k]
  for (int k = 1; k <= n - 1; ++k) h[k] = xs[k + 1] - xs[k];
  // Tridiagonal system mu[k] M[k-1] + 2 M[k] + lambda[k] M[k+1] = rhs[k].
  double mu[SPLINE_MAX_KNOTS + 1] = {};
  double lambda[SPLINE_MAX_KNOTS + 1] = {};
  lambda[1] = 1.0;
  rhs[1] = (6.0 / h[1]) * ((ys[2] - ys[1]) / h[1] - slope_first);
  for (int k = 2; k <= n - 1; ++k) {
    const double span = h[k - 1] + h[k];
    mu[k] = h[k - 1] / span;
    lambda[k] = h[k] / span;
    rhs[k] = 6.0 * ((ys[k + 1] - ys[k]) / h[k] - (ys[k] - ys[k - 1]) / h[k - 1]) / span;
  }
  mu[n] = 1.0;
  rhs[n] = (6.0 / h[n - 1]) * (slope_last - (ys[n] - ys[n - 1]) / h[n - 1]);
  // Elimination without pivoting: the system is diagonally dominant, every
  // pivot is at least 1.
  double piv[SPLINE_MAX_KNOTS + 1] = {};
  double q[SPLINE_MAX_KNOTS + 1] = {};
  piv[1] = 2.0;
  q[1] = rhs[1];
  for (int k = 2; k <= n; ++k) {
    const double m = mu[k] / piv[k - 1];
    piv[k] = 2.0 - m * lambda[k - 1];
    q[k] = rhs[k] - m * q[k - 1];
  }
  m_out[n] = q[n] / piv[n];
  for (int k = n - 1; k >= 1; --k) m_out[k] = (q[k] - lambda[k] * m_out[k + 1]) / piv[k];
}

// Smallest k in 2..n with x <= xs[k], or n beyond the last knot.
int interval_of(int n, const double* xs, double x) {
  int lo = 2;
  int hi = n;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (x <= xs[mid]) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The cubic on [xs[k-1], xs[k]] in powers of t = x - xs[k-1]; its constant
// term is ys[k-1].
struct Cubic {
  double c1 = 0.0, c2 = 0.0, c3 = 0.0, y0 = 0.0;
  double at(double t) const { return ((c3 * t + c2) * t + c1) * t + y0; }
};

Cubic cubic_on(int k, const double* xs, const double* ys, const double* m) {
  const double len = xs[k] - xs[k - 1];
  Cubic c;
  c.c3 = (m[k] - m[k - 1]) / (6.0 * len);
  c.c2 = m[k - 1] / 2.0;
  c.c1 = (ys[k] - ys[k - 1]) / len - len * (2.0 * m[k - 1] + m[k]) / 6.0;
  c.y0 = ys[k - 1];
  return c;
}

}  // namespace

void clamped_spline_detail(int n, const double* x_knots, const double* y_knots,
                           double x, double slope_first, double slope_last,
                           SplineDetail& d) {
  d = SplineDetail{};
  double xs[SPLINE_MAX_KNOTS + 1] = {};
  double ys[SPLINE_MAX_KNOTS + 1] = {};
  number_from_one(n, x_knots, y_knots, xs, ys);
  solve_second_derivatives(n, xs, ys, slope_first, slope_last, d.rhs, d.m);
  const int k = interval_of(n, xs, x);
  const Cubic c = cubic_on(k, xs, ys, d.m);
  d.k = k;
  d.t = x - xs[k - 1];
  d.c3 = c.c3;
  d.c2 = c.c2;
  d.c1 = c.c1;
  d.value = c.at(d.t);
}

double clamped_spline(int n, const double* x_knots, const double* y_knots, double x,
                      double slope_first, double slope_last) {
  SplineDetail d;
  clamped_spline_detail(n, x_knots, y_knots, x, slope_first, slope_last, d);
  return d.value;
}

// Spline n + 1 of an axis is the unit first-end slope over zero values,
// n + 2 the unit last-end slope; 1..n the unit vectors with slopes 0, 0.
SplineAxis::SplineAxis(int n, const double* knots) : n_(n) {
  for (int k = 1; k <= n; ++k) xs_[k] = knots[k - 1];
  for (int s = 1; s <= n + 2; ++s) {
    double unit[SPLINE_MAX_KNOTS + 1] = {};
    if (s <= n) unit[s] = 1.0;
    const double slope_first = s == n + 1 ? 1.0 : 0.0;
    const double slope_last = s == n + 2 ? 1.0 : 0.0;
    double rhs[SPLINE_MAX_KNOTS + 1] = {};
    double m[SPLINE_MAX_KNOTS + 1] = {};
    solve_second_derivatives(n, xs_, unit, slope_first, slope_last, rhs, m);
    for (int k = 2; k <= n; ++k) {
      const Cubic c = cubic_on(k, xs_, unit, m);
      Coefficients& out = cubic_[k][s];
      out = {c.c1, c.c2, c.c3, c.y0};
    }
  }
}

void SplineAxis::weights(double x, double* w, double& w_first, double& w_last) const {
  const int k = interval_of(n_, xs_, x);
  const double t = x - xs_[k - 1];
  auto value = [&](int s) {
    const Coefficients& c = cubic_[k][s];
    return Cubic{c.c1, c.c2, c.c3, c.y0}.at(t);
  };
  for (int s = 1; s <= n_; ++s) w[s] = value(s);
  w_first = value(n_ + 1);
  w_last = value(n_ + 2);
}

namespace {

const SplineAxis& builtin_wh_axis() {
  static const SplineAxis axis(WH_KNOT_COUNT, WH_KNOTS);
  return axis;
}

const SplineAxis& builtin_sh_axis() {
  static const SplineAxis axis(SH_KNOT_COUNT, SH_KNOTS);
  return axis;
}

// The built-in axes for the built-in knots; otherwise the knots' own, made
// in `local`.
const SplineAxis& axis_of(int n, const double* knots, std::optional<SplineAxis>& local) {
  if (knots == WH_KNOTS && n == WH_KNOT_COUNT) return builtin_wh_axis();
  if (knots == SH_KNOTS && n == SH_KNOT_COUNT) return builtin_sh_axis();
  return local.emplace(n, knots);
}

// The bicubic value from the weights of both axes: a[1..n_wh], u_first,
// u_last on the width axis, b[1..n_sh], t_first, t_last on the gap axis.
double superpose(int n_wh, int n_sh, const double* wh_knots, const double* sh_knots,
                 const double* table, const double* a, double u_first, double u_last,
                 const double* b, double t_first, double t_last) {
  auto at = [&](int i, int j) { return table[(i - 1) * n_sh + (j - 1)]; };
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

}  // namespace

// The spline is linear in its values and end slopes together, so the bicubic
// value is a sum of weights times table entries and end differences: the
// weights of the unit vectors and of the two unit end slopes on each axis.
double interp_mutual_cap(int n_wh, int n_sh, const double* wh_knots,
                         const double* sh_knots, const double* table, double wh,
                         double sh) {
  std::optional<SplineAxis> own_sh, own_wh;
  double b[SPLINE_MAX_KNOTS + 1];  // gap-axis weights at sh
  double t_first = 0.0, t_last = 0.0;
  axis_of(n_sh, sh_knots, own_sh).weights(sh, b, t_first, t_last);
  double a[SPLINE_MAX_KNOTS + 1];  // width-axis weights at wh
  double u_first = 0.0, u_last = 0.0;
  axis_of(n_wh, wh_knots, own_wh).weights(wh, a, u_first, u_last);
  return superpose(n_wh, n_sh, wh_knots, sh_knots, table, a, u_first, u_last, b, t_first,
                   t_last);
}

MutualCapAtWidth::MutualCapAtWidth(double wh) {
  builtin_wh_axis().weights(wh, a_, u_first_, u_last_);
}

double MutualCapAtWidth::at(double sh) const {
  double b[SPLINE_MAX_KNOTS + 1];
  double t_first = 0.0, t_last = 0.0;
  builtin_sh_axis().weights(sh, b, t_first, t_last);
  return superpose(WH_KNOT_COUNT, SH_KNOT_COUNT, WH_KNOTS, SH_KNOTS, MUTUAL_CAP_TABLE, a_,
                   u_first_, u_last_, b, t_first, t_last);
}

}  // namespace lorvexad
