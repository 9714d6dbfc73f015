#include "analysis/board_lossless.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace analysis {

namespace {

using cd = std::complex<double>;
using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double C0_M_PER_S = 299792458.0;
// The rounding units a point may lose to cancellation or growth before the
// general solve takes it instead: some 2e-13 of S.
constexpr double MAX_LOSS = 1e3;

// The electrical length βℓ of a lossless single-line section at f_hz.
double phase(const LineSection& s, double f_hz) {
  return 2.0 * std::numbers::pi * f_hz * std::sqrt(s.eeff) / C0_M_PER_S * s.length_m;
}

// Input susceptance of a lossless section closed by the susceptance b_load:
// Y = jY0·(B + Y0·tan βℓ)/(Y0 − B·tan βℓ).
double input_susceptance(const LineSection& s, double f_hz, double b_load) {
  const double y0 = 1.0 / s.z0_ohm, t = std::tan(phase(s, f_hz));
  return y0 * (b_load + y0 * t) / (y0 - b_load * t);
}

// LU factors with partial pivoting of one row's real block, in place; the
// pivots' reciprocals kept for the solves.
void factor(MatrixXd& a, std::vector<Index>& perm, VectorXd& inv_pivot) {
  const Index n = a.rows();
  perm.resize(static_cast<std::size_t>(n));
  inv_pivot.resize(n);
  for (Index k = 0; k < n; ++k) {
    Index p = k;
    double best = std::abs(a(k, k));
    for (Index i = k + 1; i < n; ++i)
      if (const double m = std::abs(a(i, k)); m > best) {
        best = m;
        p = i;
      }
    perm[static_cast<std::size_t>(k)] = p;
    if (p != k) a.row(k).swap(a.row(p));
    const double inv = best > 0.0 ? 1.0 / a(k, k) : std::numeric_limits<double>::infinity();
    inv_pivot(k) = inv;
    for (Index i = k + 1; i < n; ++i) a(i, k) *= inv;
    for (Index j = k + 1; j < n; ++j) {
      const double akj = a(k, j);
      for (Index i = k + 1; i < n; ++i) a(i, j) -= a(i, k) * akj;
    }
  }
}

// b ← A⁻¹·b in place, A as factor() left it.
template <typename Mat>
void solve(const MatrixXd& a, const std::vector<Index>& perm, const VectorXd& inv_pivot, Mat& b) {
  const Index n = a.rows();
  for (Index k = 0; k < n; ++k)
    if (const Index p = perm[static_cast<std::size_t>(k)]; p != k) b.row(k).swap(b.row(p));
  for (Index c = 0; c < b.cols(); ++c) {
    double* x = &b(0, c);
    for (Index k = 0; k + 1 < n; ++k)
      if (const double xk = x[k]; xk != 0.0)
        for (Index i = k + 1; i < n; ++i) x[i] -= a(i, k) * xk;
    for (Index k = n - 1; k >= 0; --k) {
      const double xk = x[k] *= inv_pivot(k);
      for (Index i = 0; i < k; ++i) x[i] -= a(i, k) * xk;
    }
  }
}

}  // namespace

LosslessBoardPoint::LosslessBoardPoint(const BoardElements& el, const std::vector<double>& heights_m,
                                       std::array<int, 2> port_row, const MatrixXd& short_inv_per_h,
                                       const CoupledLines::Lossless& modes)
    : el_(el), t_(modes.t), inv_zc_(modes.zc_ohm.cwiseInverse()), beta_s_per_m_(modes.beta_s_per_m),
      port_row_(port_row) {
  // The general solve's rows are Ym⁻¹·(nodal rows) = diag(zc)·T'·(...):
  // each scaled by 1/zc here, which leaves T'·Y·T, symmetric.
  short_ = t_.transpose() * short_inv_per_h * t_;
  const std::size_t rows = heights_m.size();
  length_m_.assign(rows, 0.0);
  for (std::size_t r = 1; r < rows; ++r) length_m_[r] = heights_m[r] - heights_m[r - 1];
  same_node_ = port_row[0] == port_row[1] && el.port[0].line == el.port[1].line;
  cot_.resize(rows);
  csc_.resize(rows);
  pivot_.resize(rows);
  coupling_.resize(rows);
  u_.resize(rows);
  b_top_.resize(t_.rows());
}

bool LosslessBoardPoint::s_at(double f, Eigen::Matrix2cd& s) {
  const int rows = static_cast<int>(length_m_.size());
  const double omega = 2.0 * std::numbers::pi * f;
  const Index n = t_.rows();
  // The sections: −j·cot θ and −j·csc θ of each mode, θ = β·ℓ, in the
  // rows scaled by 1/zc (and times j: everything below is M of A = −j·M).
  for (int r = 1; r < rows; ++r) {
    cot_[r].resize(n);
    csc_[r].resize(n);
    for (Index k = 0; k < n; ++k) {
      const double theta = omega * beta_s_per_m_(k) * length_m_[r];
      const double sn = std::sin(theta), cs = std::cos(theta);
      cot_[r](k) = cs / sn * inv_zc_(k);
      csc_[r](k) = inv_zc_(k) / sn;
    }
  }
  // Only the bar's edge (the short) and the open ends (the capacitors)
  // hold lumped elements; the rows between them, the taps' without their
  // ports, are diagonal: each mode a chain. So the rows between are
  // eliminated mode by mode (Thomas' algorithm) from the bar up, which
  // leaves two dense blocks: D0 at the bar, D1 at the open ends, coupled
  // by −diag(g).
  MatrixXd& d0 = diag_[0];
  MatrixXd& d1 = diag_[1];
  d0.setZero(n, n);
  d0.diagonal() = cot_[1];
  d1.setZero(n, n);
  d1.diagonal() = cot_[rows - 1];
  for (int r = 0; r < rows; ++r) u_[r].setZero(n, 2);
  // The short: jω·L on the strips' bottom ends, (jωL)⁻¹ = −j·L⁻¹/ω.
  d0.noalias() += (1.0 / omega) * short_;
  // The capacitor as mounted on every strip, a susceptance B at the open
  // end: Cs in series with its ESL and return, ωCs/(1 − ω²·L·Cs), the
  // stub beside it, the land to it, the step.
  for (Index k = 0; k < n; ++k) {
    const StripEnds& e = el_.ends[static_cast<std::size_t>(k)];
    double b_cs = 0.0;
    if (e.cs_f > 0.0) b_cs = omega * e.cs_f / (1.0 - omega * omega * (el_.esl_h + e.return_h) * e.cs_f);
    const double b_land_end = b_cs + input_susceptance(e.stub, f, 0.0);
    b_top_(k) = omega * e.step_f + input_susceptance(e.land, f, b_land_end);
  }
  // jB at the open ends, T'·diag(jB)·T in the scaled rows: −T'·diag(B)·T in M.
  bt_.noalias() = b_top_.asDiagonal() * t_;
  d1.noalias() -= t_.transpose().lazyProduct(bt_);
  // A unit current into each tap node: Ym⁻¹·e, scaled, T' of its strip.
  for (int p = 0; p < 2; ++p) u_[port_row_[p]].col(p) += t_.row(el_.port[p].line).transpose();
  // Without the ports' resistances nothing damps a resonance of a part of
  // the board (below a row with that row grounded, say): a pivot can be
  // nearly zero, and its reciprocal then swamps or cancels the terms it
  // is added to. Where that costs more than MAX_LOSS rounding units the
  // general solve, damped, decides.
  const auto lossy = [](double own, double added, double left) {
    return own != 0.0 && !(std::max(own, added) < MAX_LOSS * std::min(own, left));
  };
  const double d0_own = d0.cwiseAbs().maxCoeff();
  // Row m between, per mode: p·u_m − g·u_0 − s·u_{m+1} = b with the
  // coupling g to the bar's row carried up (−csc of the first section).
  g_ = csc_[1];
  VectorXd& carried = carried_;
  carried.setZero(n);
  double d0_added = 0.0;
  for (int m = 1; m + 1 < rows; ++m) {
    VectorXd& p = pivot_[m];
    p = cot_[m] + cot_[m + 1] + carried;
    for (Index k = 0; k < n; ++k)
      if (lossy(std::abs(cot_[m](k) + cot_[m + 1](k)), std::abs(carried(k)), std::abs(p(k)))) return false;
    const VectorXd& sm = csc_[m + 1];
    Eigen::Matrix<double, Eigen::Dynamic, 2>& bp = bp_;
    bp.noalias() = p.cwiseInverse().asDiagonal() * u_[m];
    VectorXd& to_d0 = to_d0_;
    to_d0 = g_.cwiseProduct(g_).cwiseQuotient(p);
    d0_added = std::max(d0_added, to_d0.cwiseAbs().maxCoeff());
    d0.diagonal() -= to_d0;
    u_[0].noalias() += g_.asDiagonal() * bp;
    u_[m + 1].noalias() += sm.asDiagonal() * bp;
    carried = -sm.cwiseProduct(sm).cwiseQuotient(p);
    coupling_[m] = g_;
    g_.array() *= sm.array() / p.array();
  }
  if (rows > 2) {
    for (Index k = 0; k < n; ++k)
      if (lossy(std::abs(d1(k, k)), std::abs(carried(k)), std::abs(d1(k, k) + carried(k)))) return false;
    d1.diagonal() += carried;
    if (lossy(d0_own, d0_added, d0.cwiseAbs().maxCoeff())) return false;
  }
  // The two dense rows: D1 − diag(g)·D0⁻¹·diag(g), and back.
  Eigen::Matrix<double, Eigen::Dynamic, 2>& u_top = u_[rows - 1];
  factor(d0, perm_[0], inv_pivot_[0]);
  if (x_.rows() != n || x_.cols() != n + 2) x_.resize(n, n + 2);
  x_.leftCols(n) = g_.asDiagonal();
  x_.rightCols(2) = u_[0];
  solve(d0, perm_[0], inv_pivot_[0], x_);
  const double d1_own = d1.cwiseAbs().maxCoeff();
  d1.noalias() -= g_.asDiagonal() * x_.leftCols(n);
  const double added = (g_.cwiseAbs().asDiagonal() * x_.leftCols(n).cwiseAbs()).maxCoeff();
  if (lossy(d1_own, added, d1.cwiseAbs().maxCoeff())) return false;
  u_top.noalias() += g_.asDiagonal() * x_.rightCols(2);
  factor(d1, perm_[1], inv_pivot_[1]);
  solve(d1, perm_[1], inv_pivot_[1], u_top);
  u_[0].noalias() += g_.asDiagonal() * u_top;
  solve(d0, perm_[0], inv_pivot_[0], u_[0]);
  // The rows between, from the top down: u_m = (b + g·u_0 + s·u_{m+1})/p.
  for (int m = rows - 2; m >= 1; --m) {
    u_[m].noalias() += coupling_[m].asDiagonal() * u_[0];
    u_[m].noalias() += csc_[m + 1].asDiagonal() * u_[m + 1];
    u_[m].array().colwise() /= pivot_[m].array();
  }
  // The open network's impedances at the taps, Z = j·X (A·u = e with
  // A = −j·M gives u = j·M⁻¹·e).
  Eigen::Matrix2d x;
  for (int p = 0; p < 2; ++p)
    for (int q = 0; q < 2; ++q) x(p, q) = t_.row(el_.port[p].line).dot(u_[port_row_[p]].col(q));
  // Each tap loaded by its junction's capacitance and its feed to the port
  // (the feed's ABCD from the connector to the tap, a 1 V source behind R:
  // the tap sees the current 1/(B + R·D) in the admittance
  // (A + R·C)/(B + R·D)).
  std::array<Eigen::Matrix2cd, 2> abcd;
  std::array<cd, 2> inv_den, y_feed, y;
  for (int p = 0; p < 2; ++p) {
    const FeedElements& fe = el_.port[p];
    const double phi = phase(fe.feed, f), c = std::cos(phi), sn = std::sin(phi);
    abcd[p] << c, cd(0.0, fe.feed.z0_ohm * sn), cd(0.0, sn / fe.feed.z0_ohm), c;
    inv_den[p] = 1.0 / cd(fe.r_ohm * c, fe.feed.z0_ohm * sn);
    y_feed[p] = cd(c, fe.r_ohm * sn / fe.feed.z0_ohm) * inv_den[p];
    y[p] = y_feed[p] + cd(0.0, omega * fe.tee_f);
  }
  // The taps' voltages V = (I + Z·Yd)⁻¹·Z·J, written out: with
  // Δ = det Z, det(I + Z·Yd) = 1 + z11·y1 + z22·y2 + Δ·y1·y2 and
  // (I + Z·Yd)⁻¹·Z = [z11 + Δ·y2, z12; z21, z22 + Δ·y1] / det.
  const cd z11(0.0, x(0, 0)), z12(0.0, x(0, 1)), z21(0.0, x(1, 0)), z22(0.0, x(1, 1));
  const double product = std::abs(x(0, 0) * x(1, 1)) + std::abs(x(0, 1) * x(1, 0));
  const double dx = same_node_ ? 0.0 : x(0, 0) * x(1, 1) - x(0, 1) * x(1, 0);
  const cd delta = -dx;  // det(j·X)
  const cd det = 1.0 + z11 * y[0] + z22 * y[1] + delta * y[0] * y[1];
  const cd w11 = z11 + delta * y[1], w22 = z22 + delta * y[0];
  // Δ carries rounding of the size of `product`; where that is MAX_LOSS
  // times what is left of it in the terms it enters, the general solve
  // decides.
  if (!same_node_ && !(std::abs(y[0] * y[1]) * product < MAX_LOSS * std::abs(det) &&
                       std::abs(y[1]) * product < MAX_LOSS * std::abs(w11) &&
                       std::abs(y[0]) * product < MAX_LOSS * std::abs(w22)))
    return false;
  const cd inv_det = 1.0 / det;
  Eigen::Matrix2cd w;
  w << w11 * inv_det, z12 * inv_det, z21 * inv_det, w22 * inv_det;
  // Connector voltages V1 = A·V2 + B·I2, I2 = I_N − Y·V2 at each tap, for
  // a 1 V source at port q; S from power waves on real references.
  Eigen::Matrix2cd out;
  for (int q = 0; q < 2; ++q)
    for (int p = 0; p < 2; ++p) {
      const cd v_tap = w(p, q) * inv_den[q];
      const cd i_tap = (p == q ? inv_den[p] : 0.0) - y_feed[p] * v_tap;
      const cd v_conn = abcd[p](0, 0) * v_tap + abcd[p](0, 1) * i_tap;
      out(p, q) = p == q ? 2.0 * v_conn - 1.0
                         : 2.0 * v_conn * std::sqrt(el_.port[q].r_ohm / el_.port[p].r_ohm);
    }
  if (!out.allFinite()) return false;
  s = out;
  return true;
}

}  // namespace analysis
