#include "analysis/network.h"
#include "i18n/tr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace analysis {

namespace {

using cd = std::complex<double>;
using Eigen::MatrixXcd;
using Eigen::MatrixXd;
using Eigen::VectorXcd;
using Eigen::VectorXd;

// Modal description of the N coupled lines at one frequency (Paul,
// "Analysis of Multiconductor Transmission Lines", 2nd ed., ch. 7): line
// voltages V = T·v; mode k propagates as exp(∓γk·z); the line currents of
// the forward waves are Ym·v with Ym = Z⁻¹·T·Γ.
struct Modes {
  MatrixXcd t;       // T
  VectorXcd gamma;   // γ per mode, 1/m
  MatrixXcd ym_inv;  // Ym⁻¹
  MatrixXcd p;       // Ym⁻¹·T: a lumped admittance on every line, seen by the modes
};

// 1/z as conj(z)/|z|², without the library's scaled complex division (the
// magnitudes here, of sections' functions and of Jacobi rotations, stay far
// from overflow).
cd reciprocal(cd z) {
  const double m = std::norm(z);
  return {z.real() / m, -z.imag() / m};
}

// coth(γℓ) and csch(γℓ) per mode, the diagonal of a section's modal
// admittance matrix: in modal terms a uniform section of length ℓ is
// i1 = coth·v1 − csch·v2, i2 = −csch·v1 + coth·v2 (currents as Ym⁻¹·I).
void section_functions(const VectorXcd& gamma, double length_m, VectorXcd& coth, VectorXcd& csch) {
  const Eigen::Index n = gamma.size();
  coth.resize(n);
  csch.resize(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    cd x = gamma(k) * length_m;
    // Both are odd and enter with Ym, whose sign follows γ's: take the root
    // that decays along z and keep the exponentials bounded.
    if (x.real() < 0.0) x = -x;
    if (x.real() == 0.0) {  // no loss: coth(jθ) = −j·cot θ, csch(jθ) = −j / sin θ
      const double theta = x.imag();
      coth(k) = cd(0.0, -std::cos(theta) / std::sin(theta));
      csch(k) = cd(0.0, -1.0 / std::sin(theta));
    } else {
      const cd e1 = std::exp(-x), e2 = e1 * e1;
      const cd inv = reciprocal(1.0 - e2);
      coth(k) = (1.0 + e2) * inv;
      csch(k) = 2.0 * e1 * inv;
    }
  }
}

// Surface resistance of copper, Rs = √(π·f·μ0/σ), with a floor at the
// strip's DC sheet resistance 1/(σ·t) where the skin depth exceeds t.
double surface_resistance_ohm(double f_hz, double t_m) {
  const double rs_skin = std::sqrt(std::numbers::pi * f_hz * MU0_H_PER_M / SIGMA_COPPER_S_PER_M);
  return std::max(rs_skin, 1.0 / (SIGMA_COPPER_S_PER_M * t_m));
}

struct LineModel {
  MatrixXd c, c_air, l;  // per metre
  double kappa_d = 0.0;  // G = ω·κ·(C − C_air)
  VectorXd r_per_rs;     // conductor resistance / Rs, per strip (diagonal)
  double t_m = 0.0;      // copper thickness; 0: no conductor loss
  // The modes without conductor loss: C·v = εeff·C_air·v, so T'·C_air·T
  // and T'·C·T are diagonal and so are the modal L, C and G.
  MatrixXd t;
  VectorXd a, c_modal;  // diagonals of T'·C_air·T and T'·C·T
  MatrixXd tt;          // T'·T
  MatrixXd r_modal;  // T⁻¹·diag(r_per_rs)·T'⁻¹: the conductor resistance seen by those modes
};

// The modes without loss of symmetric C and C_air (C_air positive
// definite): C·v = εeff·C_air·v, T'·C_air·T and T'·C·T diagonal, their
// diagonals a and c_modal. False when the eigensolver fails.
bool modal_basis(const MatrixXd& c, const MatrixXd& c_air, MatrixXd& t, VectorXd& a, VectorXd& c_modal) {
  Eigen::GeneralizedSelfAdjointEigenSolver<MatrixXd> ges(c, c_air);
  t = ges.eigenvectors();
  a = (t.transpose() * c_air * t).diagonal();
  c_modal = (t.transpose() * c * t).diagonal();
  return ges.info() == Eigen::Success;
}

// Each mode's z/γ = √(μ0ε0/(a·c)) and γ/(jω) = √(μ0ε0·c/a), as modes_at
// takes them without loss.
LosslessModes lossless_of(const MatrixXd& t, const VectorXd& a, const VectorXd& c_modal) {
  LosslessModes l;
  l.t = t;
  const Eigen::Index n = t.cols();
  l.zc_ohm.resize(n);
  l.beta_s_per_m.resize(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    l.zc_ohm(k) = std::sqrt(MU0_H_PER_M * EPS0_F_PER_M / (a(k) * c_modal(k)));
    l.beta_s_per_m(k) = std::sqrt(MU0_H_PER_M * EPS0_F_PER_M * c_modal(k) / a(k));
  }
  return l;
}

LineModel line_model(const board::FilterLayout& layout, const board::Substrate& sub,
                     const CapacitanceMatrices& m, const AnalysisSettings& settings) {
  LineModel lm;
  lm.c = 0.5 * (m.c_f_per_m + m.c_f_per_m.transpose());
  lm.c_air = 0.5 * (m.c_air_f_per_m + m.c_air_f_per_m.transpose());
  // Quasi-TEM: the inductance is that of the same strips in air,
  // L = μ0·ε0·C_air⁻¹.
  lm.l = MU0_H_PER_M * EPS0_F_PER_M * lm.c_air.inverse();
  const int n = layout.n();
  lm.r_per_rs = VectorXd::Zero(n);
  if (!settings.lossless) {
    // Dielectric loss by the filling factor: only the part of C due to the
    // dielectric, C − C_air, carries εr/(εr−1) of the loss tangent (the
    // matrix form of αd = k0·εr(εeff−1)·tanδ / (2√εeff·(εr−1)), Pozar,
    // "Microwave Engineering", 4th ed., §3.8).
    if (sub.tand > 0.0 && sub.er > 1.0) lm.kappa_d = sub.tand * sub.er / (sub.er - 1.0);
    // Conductor loss: each strip and the ground under it as the plates of a
    // parallel-plate line of the strip's width, R = 2·Rs/w (Pozar, §3.8:
    // αc ≈ Rs/(Z0·W)); the return currents of neighbours are not coupled.
    if (sub.copper_um > 0.0) {
      lm.t_m = sub.copper_um * 1e-6;
      for (int i = 0; i < n; ++i) lm.r_per_rs(i) = 2.0 / (layout.width_mm[i] * 1e-3);
    }
  }
  modal_basis(lm.c, lm.c_air, lm.t, lm.a, lm.c_modal);
  lm.tt = lm.t.transpose() * lm.t;
  const MatrixXd t_inv = lm.t.inverse();
  lm.r_modal = t_inv * lm.r_per_rs.asDiagonal() * t_inv.transpose();
  return lm;
}

// Diagonalises the complex symmetric `s` by cyclic Jacobi rotations with
// complex orthogonal J (c² + s² = 1; Golub & Van Loan, "Matrix
// Computations", §8.5, with complex arithmetic and no conjugates): on
// return s holds Γ² on its diagonal and q has been multiplied by every J,
// so that the input equals q·diag·q' when q started as Q with Q'·Q = I and
// s as Q'·S·Q. False when a rotation would be ill-conditioned (a nearly
// defective pair) or the sweeps do not converge.
bool jacobi_complex_symmetric(MatrixXcd& s, MatrixXcd& q) {
  const Eigen::Index n = s.rows();
  // Small matrices: coefficient-wise products beat the blocked kernels.
  s = q.transpose().lazyProduct(s.lazyProduct(q).eval()).eval();
  constexpr int MAX_SWEEPS = 12;
  for (int sweep = 0; sweep < MAX_SWEEPS; ++sweep) {
    double off2 = 0.0, diag2 = 0.0;  // squared magnitudes
    for (Eigen::Index i = 0; i < n; ++i) {
      diag2 = std::max(diag2, std::norm(s(i, i)));
      for (Eigen::Index j = i + 1; j < n; ++j) off2 = std::max(off2, std::norm(s(i, j)));
    }
    if (off2 <= 1e-30 * diag2) return true;
    for (Eigen::Index p = 0; p < n; ++p) {
      for (Eigen::Index r = p + 1; r < n; ++r) {
        const cd b = s(p, r);
        if (std::norm(b) <= 1e-36 * diag2) continue;
        const cd tau = (s(r, r) - s(p, p)) * reciprocal(2.0 * b);
        cd root = std::sqrt(1.0 + tau * tau);
        if ((std::conj(tau) * root).real() < 0.0) root = -root;
        const cd t = reciprocal(tau + root);
        const cd c = reciprocal(std::sqrt(1.0 + t * t));
        const cd sn = t * c;
        if (!(std::norm(c) < 16.0 && std::norm(sn) < 16.0)) return false;
        for (Eigen::Index i = 0; i < n; ++i) {  // columns p and r
          const cd a_p = s(i, p), a_r = s(i, r);
          s(i, p) = c * a_p - sn * a_r;
          s(i, r) = sn * a_p + c * a_r;
        }
        for (Eigen::Index i = 0; i < n; ++i) {  // rows p and r
          const cd a_p = s(p, i), a_r = s(r, i);
          s(p, i) = c * a_p - sn * a_r;
          s(r, i) = sn * a_p + c * a_r;
        }
        s(p, r) = s(r, p) = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) {
          const cd q_p = q(i, p), q_r = q(i, r);
          q(i, p) = c * q_p - sn * q_r;
          q(i, r) = sn * q_p + c * q_r;
        }
      }
    }
  }
  return false;
}

// Any loss: Z·Y decomposed by Eigen's general complex eigensolver.
Modes general_modes(const LineModel& lm, double f_hz) {
  const double omega = 2.0 * std::numbers::pi * f_hz;
  Modes m;
  MatrixXcd z = cd(0.0, omega) * lm.l.cast<cd>();
  if (lm.t_m > 0.0) z.diagonal() += (lm.r_per_rs * surface_resistance_ohm(f_hz, lm.t_m)).cast<cd>();
  const MatrixXcd y =
      (omega * lm.kappa_d) * (lm.c - lm.c_air).cast<cd>() + cd(0.0, omega) * lm.c.cast<cd>();
  Eigen::ComplexEigenSolver<MatrixXcd> es(z * y);
  m.t = es.eigenvectors();
  m.gamma = es.eigenvalues().cwiseSqrt();
  // Ym⁻¹ = Γ⁻¹·T⁻¹·Z.
  m.ym_inv = m.gamma.cwiseInverse().asDiagonal() * m.t.partialPivLu().solve(z);
  m.p = m.ym_inv * m.t;
  return m;
}

// Buffers kept from one frequency to the next, so that a sweep allocates
// once; q_track also carries the last frequency's conductor-loss modes.
struct ModeWork {
  MatrixXcd t_complex, tt_complex, q_track, s_mat, s0, q, w, tt_w;
  VectorXcd sqrt_y, ratio;
};

// `with_p`: Ym⁻¹·T as well (the lines model's open ends use it).
void modes_at(const LineModel& lm, double f_hz, ModeWork& wk, Modes& m, bool with_p = true) {
  const double omega = 2.0 * std::numbers::pi * f_hz;
  const Eigen::Index n = lm.c.rows();
  if (wk.t_complex.rows() != n) {
    wk.t_complex = lm.t.cast<cd>();
    wk.tt_complex = lm.tt.cast<cd>();
  }
  if (lm.t_m == 0.0) {
    // Modal series impedance jω·μ0ε0/a_k and shunt admittance
    // jω·c_k + ω·κ·(c_k − a_k); with I = T'⁻¹·i, Ym⁻¹ = diag(z/γ)·T'.
    m.t = wk.t_complex;
    m.gamma.resize(n);
    VectorXcd& z_over_gamma = wk.ratio;
    z_over_gamma.resize(n);
    for (Eigen::Index k = 0; k < n; ++k) {
      const cd z(0.0, omega * MU0_H_PER_M * EPS0_F_PER_M / lm.a(k));
      const cd y(omega * lm.kappa_d * (lm.c_modal(k) - lm.a(k)), omega * lm.c_modal(k));
      m.gamma(k) = lm.kappa_d == 0.0 ? cd(0.0, std::sqrt(-(z * y).real())) : std::sqrt(z * y);
      z_over_gamma(k) = z / m.gamma(k);
    }
    m.ym_inv.noalias() = z_over_gamma.asDiagonal() * wk.t_complex.transpose();
    if (with_p) m.p.noalias() = z_over_gamma.asDiagonal() * wk.tt_complex;
    return;
  }
  // Conductor loss couples the modes above. In their terms the series
  // impedance Zm = diag(jω·μ0ε0/a) + Rs·T⁻¹·R·T'⁻¹ is symmetric and the
  // shunt admittance Ym = diag(y) diagonal, so S = Ym^½·Zm·Ym^½ is complex
  // symmetric with S = Q·Γ²·Q' for a complex orthogonal Q: the modes are
  // V = T·Ym^−½·Q·x. Q comes from Jacobi rotations, started from the last
  // frequency's Q (`q_track`), which leaves little to rotate in a sweep.
  const double rs = surface_resistance_ohm(f_hz, lm.t_m);
  MatrixXcd& s_mat = wk.s_mat;
  s_mat = (rs * lm.r_modal).cast<cd>();
  VectorXcd& sqrt_y = wk.sqrt_y;
  sqrt_y.resize(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    s_mat(k, k) += cd(0.0, omega * MU0_H_PER_M * EPS0_F_PER_M / lm.a(k));
    sqrt_y(k) =
        std::sqrt(cd(omega * lm.kappa_d * (lm.c_modal(k) - lm.a(k)), omega * lm.c_modal(k)));
  }
  MatrixXcd& s0 = wk.s0;
  s0 = sqrt_y.asDiagonal() * s_mat * sqrt_y.asDiagonal();
  MatrixXcd& q_track = wk.q_track;
  if (q_track.rows() != n) q_track = MatrixXcd::Identity(n, n);
  MatrixXcd& q = wk.q;
  q = q_track;
  s_mat = s0;
  if (!jacobi_complex_symmetric(s_mat, q)) {  // again from the modes without conductor loss
    q = MatrixXcd::Identity(n, n);
    s_mat = s0;
    if (!jacobi_complex_symmetric(s_mat, q)) {
      q_track.resize(0, 0);
      m = general_modes(lm, f_hz);
      return;
    }
  }
  q_track = q;
  m.gamma = s_mat.diagonal().cwiseSqrt();
  MatrixXcd& w = wk.w;
  w = sqrt_y.cwiseInverse().asDiagonal() * q;  // Ym^−½·Q
  m.t = wk.t_complex.lazyProduct(w);
  // Ym⁻¹ = Γ·Q'·Ym^−½·T' and Ym⁻¹·T = Γ·W'·(T'·T)·W.
  m.ym_inv = m.gamma.asDiagonal() * w.transpose().lazyProduct(wk.t_complex.transpose());
  if (!with_p) return;
  wk.tt_w = wk.tt_complex.lazyProduct(w);
  m.p = m.gamma.asDiagonal() * w.transpose().lazyProduct(wk.tt_w);
}

// Where the lines are cut and where the ports sit.
struct Nodes {
  std::vector<double> lengths_m;  // section lengths from the shorted end up; one row after each
  int rows = 0;
  int n = 0;
  std::array<int, 2> row{-1, -1}, line{0, 0};  // per port; row −1: the tap is on the short
};

// The unloaded port impedances by the modes: in modal variables every
// section is diagonal, so each mode is a chain along the rows, eliminated
// from the shorted end up (Thomas' algorithm); what is left is the open
// ends' N×N system, where Cs couples the modes. False when a chain meets a
// vanishing pivot (a mode resonating between two cuts).
struct ChainWork {
  std::vector<VectorXcd> coth, csch, alpha;
  std::vector<MatrixXcd> beta, x;
  MatrixXcd top;
  Eigen::PartialPivLU<MatrixXcd> lu;
};

bool port_impedances_modal(const Modes& m, const Nodes& nd, const VectorXcd& y_cs, ChainWork& wk,
                           Eigen::Matrix2cd& z) {
  const int rows = nd.rows;
  const Eigen::Index n = nd.n;
  auto& coth = wk.coth;
  auto& csch = wk.csch;
  auto& alpha = wk.alpha;
  auto& beta = wk.beta;
  auto& x = wk.x;
  for (auto* v : {&coth, &csch, &alpha}) v->resize(static_cast<std::size_t>(rows));
  beta.resize(static_cast<std::size_t>(rows));
  x.resize(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    section_functions(m.gamma, nd.lengths_m[r], coth[r], csch[r]);
    beta[r].setZero(n, 2);
  }
  // Chain pivots α_r and the right-hand sides β_r (two columns: a unit
  // current into port 1, then into port 2).
  for (int p = 0; p < 2; ++p)
    if (nd.row[p] >= 0) beta[nd.row[p]].col(p) += m.ym_inv.col(nd.line[p]);
  for (int r = 0; r < rows; ++r) {
    alpha[r] = coth[r];
    if (r + 1 < rows) alpha[r] += coth[r + 1];
    if (r > 0) {
      for (Eigen::Index k = 0; k < n; ++k) {
        const cd q = csch[r](k) / alpha[r - 1](k);
        alpha[r](k) -= csch[r](k) * q;
        beta[r].row(k) += q * beta[r - 1].row(k);
      }
    }
    if (r + 1 < rows) {
      for (Eigen::Index k = 0; k < n; ++k)
        if (!(std::norm(alpha[r](k)) > 1e-18 * (std::norm(coth[r](k)) + std::norm(coth[r + 1](k)))))
          return false;
    }
  }
  // The capacitors at the open ends, seen by the modes: Ym⁻¹·diag(Y_cs)·T,
  // Y_cs·Ym⁻¹·T when they are all alike.
  if ((y_cs.array() == y_cs(0)).all())
    wk.top = y_cs(0) * m.p;
  else
    wk.top = m.ym_inv * y_cs.asDiagonal() * m.t;
  wk.top.diagonal() += alpha[rows - 1];
  wk.lu.compute(wk.top);
  x[rows - 1] = wk.lu.solve(beta[rows - 1]);
  for (int r = rows - 2; r >= 0; --r)
    x[r] = alpha[r].cwiseInverse().asDiagonal() * (beta[r] + csch[r + 1].asDiagonal() * x[r + 1]);
  z.setZero();
  for (int q = 0; q < 2; ++q)
    if (nd.row[q] >= 0) z.row(q) = m.t.row(nd.line[q]) * x[nd.row[q]];
  return z.allFinite();
}

// The same port impedances, loaded by the port resistances, from the whole
// nodal admittance matrix of the rows: the sure way when the chains fail.
Eigen::Matrix2cd loaded_impedances_nodal(const Modes& m, const Nodes& nd, const VectorXcd& y_cs,
                                         const Eigen::Vector2d& g_port) {
  const int n = nd.n, size = nd.rows * n;
  const MatrixXcd ym = m.ym_inv.inverse();
  const MatrixXcd t_inv = m.t.inverse();
  MatrixXcd y = MatrixXcd::Zero(size, size);
  VectorXcd coth, csch;
  for (int r = 0; r < nd.rows; ++r) {
    section_functions(m.gamma, nd.lengths_m[r], coth, csch);
    const MatrixXcd a = ym * coth.asDiagonal() * t_inv;
    const MatrixXcd b = -(ym * csch.asDiagonal() * t_inv);
    y.block(r * n, r * n, n, n) += a;
    if (r > 0) {
      y.block((r - 1) * n, (r - 1) * n, n, n) += a;
      y.block((r - 1) * n, r * n, n, n) += b;
      y.block(r * n, (r - 1) * n, n, n) += b;
    }
  }
  for (int i = 0; i < n; ++i) y((nd.rows - 1) * n + i, (nd.rows - 1) * n + i) += y_cs(i);
  Eigen::Matrix<cd, Eigen::Dynamic, 2> rhs = Eigen::Matrix<cd, Eigen::Dynamic, 2>::Zero(size, 2);
  std::array<int, 2> node{-1, -1};
  for (int p = 0; p < 2; ++p) {
    if (nd.row[p] < 0) continue;
    node[p] = nd.row[p] * n + nd.line[p];
    y(node[p], node[p]) += g_port(p);
    rhs(node[p], p) = 1.0;
  }
  const Eigen::Matrix<cd, Eigen::Dynamic, 2> v = y.partialPivLu().solve(rhs);
  Eigen::Matrix2cd zl = Eigen::Matrix2cd::Zero();
  for (int q = 0; q < 2; ++q)
    if (node[q] >= 0) zl.row(q) = v.row(node[q]);
  return zl;
}

}  // namespace

std::string check_network_input(const board::FilterLayout& layout, const CapacitanceMatrices& m) {
  const int n = layout.n();
  if (n < 1) return i18n::tr("нет полосков");
  if (static_cast<int>(layout.gap_mm.size()) != n - 1) return i18n::tr("число зазоров не равно N−1");
  for (double w : layout.width_mm)
    if (!(w > 0.0) || !std::isfinite(w)) return i18n::tr("ширина полоска должна быть положительной");
  for (double s : layout.gap_mm)
    if (!(s > 0.0) || !std::isfinite(s)) return i18n::tr("зазор должен быть положительным");
  if (!(layout.length_mm > 0.0) || !std::isfinite(layout.length_mm))
    return i18n::tr("длина резонаторов должна быть положительной");
  if (!std::isfinite(layout.tap_h1_mm) || !std::isfinite(layout.tap_hn_mm))
    return i18n::tr("высота отвода не задана");
  if (!(layout.cs_pf >= 0.0) || !std::isfinite(layout.cs_pf))
    return i18n::tr("Cs не может быть отрицательной");
  if (!layout.cs_strip_pf.empty() && static_cast<int>(layout.cs_strip_pf.size()) != n)
    return i18n::tr("число емкостей Cs не равно числу полосков");
  for (double c : layout.cs_strip_pf)
    if (!(c >= 0.0) || !std::isfinite(c)) return i18n::tr("Cs не может быть отрицательной");
  if (!(layout.r_source_ohm > 0.0) || !(layout.r_load_ohm > 0.0) ||
      !std::isfinite(layout.r_source_ohm) || !std::isfinite(layout.r_load_ohm))
    return i18n::tr("сопротивления нагрузок должны быть положительными");
  if (m.c_f_per_m.rows() != n || m.c_f_per_m.cols() != n || m.c_air_f_per_m.rows() != n ||
      m.c_air_f_per_m.cols() != n)
    return i18n::tr("размер матриц емкостей не равен числу полосков");
  if (!m.c_f_per_m.allFinite() || !m.c_air_f_per_m.allFinite())
    return i18n::tr("матрицы емкостей не определены");
  Eigen::LLT<MatrixXd> llt_air(0.5 * (m.c_air_f_per_m + m.c_air_f_per_m.transpose()));
  Eigen::LLT<MatrixXd> llt(0.5 * (m.c_f_per_m + m.c_f_per_m.transpose()));
  if (llt_air.info() != Eigen::Success || llt.info() != Eigen::Success)
    return i18n::tr("матрицы емкостей не положительно определены");
  return {};
}

struct CoupledLines::Impl {
  LineModel lm;
  ModeWork work;
  Modes modes;
  std::optional<Lossless> lossless;
};

CoupledLines::CoupledLines(const board::FilterLayout& layout, const board::Substrate& sub,
                           const CapacitanceMatrices& m, const AnalysisSettings& settings)
    : impl_(std::make_unique<Impl>()) {
  const LineModel& lm = impl_->lm = line_model(layout, sub, m, settings);
  if (lm.kappa_d != 0.0 || lm.t_m != 0.0) return;
  impl_->lossless = lossless_of(lm.t, lm.a, lm.c_modal);
}

std::optional<LosslessModes> lossless_modes(const CapacitanceMatrices& m) {
  const MatrixXd c = 0.5 * (m.c_f_per_m + m.c_f_per_m.transpose());
  const MatrixXd c_air = 0.5 * (m.c_air_f_per_m + m.c_air_f_per_m.transpose());
  MatrixXd t;
  VectorXd a, c_modal;
  if (c.rows() == 0 || c.rows() != c_air.rows() || Eigen::LLT<MatrixXd>(c_air).info() != Eigen::Success ||
      !modal_basis(c, c_air, t, a, c_modal))
    return std::nullopt;
  if (!t.allFinite() || !(a.minCoeff() > 0.0) || !(c_modal.minCoeff() > 0.0)) return std::nullopt;
  return lossless_of(t, a, c_modal);
}

const std::optional<CoupledLines::Lossless>& CoupledLines::lossless() const { return impl_->lossless; }

CoupledLines::~CoupledLines() = default;

void CoupledLines::set_frequency(double f_hz) { modes_at(impl_->lm, f_hz, impl_->work, impl_->modes, false); }

const MatrixXcd& CoupledLines::t() const { return impl_->modes.t; }

const MatrixXcd& CoupledLines::ym_inv() const { return impl_->modes.ym_inv; }

void CoupledLines::section(double length_m, VectorXcd& coth, VectorXcd& csch) const {
  section_functions(impl_->modes.gamma, length_m, coth, csch);
}

std::vector<double> linear_sweep_hz(double f_start_hz, double f_stop_hz, int points) {
  std::vector<double> f;
  if (points < 1) return f;
  f.reserve(static_cast<std::size_t>(points));
  if (points == 1) {
    f.push_back(f_start_hz);
    return f;
  }
  const double step = (f_stop_hz - f_start_hz) / (points - 1);
  for (int i = 0; i < points; ++i) f.push_back(i == points - 1 ? f_stop_hz : f_start_hz + step * i);
  return f;
}

SParameters filter_sparameters(const board::FilterLayout& layout, const board::Substrate& sub,
                               const CapacitanceMatrices& matrices, const std::vector<double>& f_hz,
                               const AnalysisSettings& settings) {
  SParameters out;
  out.z1_ohm = layout.r_source_ohm;
  out.z2_ohm = layout.r_load_ohm;
  if (!check_network_input(layout, matrices).empty()) return out;

  const int n = layout.n();
  const double len_m = layout.length_mm * 1e-3;
  const double h1_m = std::clamp(layout.tap_h1_mm * 1e-3, 0.0, len_m);
  const double hn_m = std::clamp(layout.tap_hn_mm * 1e-3, 0.0, len_m);

  // Rows of nodes along the lines: every line is cut at both tap heights,
  // so the sections between the cuts share the one cross-section. Height 0
  // is the shorted end; the last row is the open end. Heights closer than
  // a millionth of the length are one (a section of 1e-19 m would be all
  // rounding: coth(γℓ) of 1e17), and so are a tap that close to an end
  // and the end.
  const double merge_m = 1e-6 * len_m;
  const auto snap = [&](double h) {
    return h <= merge_m ? 0.0 : (h >= len_m - merge_m ? len_m : h);
  };
  const double tap_n = snap(hn_m),
               tap_1 = std::abs(snap(h1_m) - snap(hn_m)) <= merge_m ? tap_n : snap(h1_m);
  std::vector<double> rows_m = {len_m};
  for (double h : {tap_1, tap_n})
    if (h > 0.0 && h < len_m) rows_m.push_back(h);
  std::sort(rows_m.begin(), rows_m.end());
  rows_m.erase(std::unique(rows_m.begin(), rows_m.end()), rows_m.end());
  Nodes nd;
  nd.n = n;
  nd.rows = static_cast<int>(rows_m.size());
  double below_m = 0.0;
  for (double h : rows_m) {
    nd.lengths_m.push_back(h - below_m);
    below_m = h;
  }
  const auto row_of = [&](double h) {
    return h > 0.0 ? static_cast<int>(std::find(rows_m.begin(), rows_m.end(), h) - rows_m.begin())
                   : -1;
  };
  nd.row = {row_of(tap_n),
            row_of(tap_1)};  // port 1: the source on strip N; port 2: the load on strip 1
  nd.line = {n - 1, 0};

  const LineModel lm = line_model(layout, sub, matrices, settings);
  const Eigen::Vector2d r_port(layout.r_source_ohm, layout.r_load_ohm);
  const Eigen::Vector2d g_port = r_port.cwiseInverse();
  const Eigen::Vector2d rs_inv = r_port.cwiseSqrt().cwiseInverse();
  VectorXd cs_f(n);
  for (int i = 0; i < n; ++i) cs_f(i) = layout.cs_of(i) * 1e-12;
  const double cap_q = settings.lossless ? std::numeric_limits<double>::infinity() : settings.cap_q;

  out.f_hz = f_hz;
  out.s.reserve(f_hz.size());
  ModeWork mode_work;
  ChainWork chain_work;
  Modes modes;
  for (double f : f_hz) {
    const double omega = 2.0 * std::numbers::pi * f;
    modes_at(lm, f, mode_work, modes);
    // Cs at every open end, its loss as ω·Cs/Q (at the frequency Q is given for, if any).
    const double omega_q =
        settings.cap_q_at_mhz > 0.0 ? 2.0 * std::numbers::pi * settings.cap_q_at_mhz * 1e6 : omega;
    const double loss = std::isfinite(cap_q) && cap_q > 0.0 ? omega_q / (omega * cap_q) : 0.0;
    const VectorXcd y_cs = (omega * cs_f).cast<cd>() * cd(loss, 1.0);
    // Both ports terminated in their resistances: the loaded impedances
    // Zl = Z·(I + G·Z)⁻¹, and with power waves on real references
    // S = 2·R^−½·Zl·R^−½ − I.
    Eigen::Matrix2cd z, zl = Eigen::Matrix2cd::Constant(std::nan(""));
    if (port_impedances_modal(modes, nd, y_cs, chain_work, z))
      zl = z * (Eigen::Matrix2cd::Identity() + g_port.asDiagonal() * z).inverse();
    if (!zl.allFinite()) zl = loaded_impedances_nodal(modes, nd, y_cs, g_port);
    out.s.push_back(2.0 * rs_inv.asDiagonal() * zl * rs_inv.asDiagonal() -
                    Eigen::Matrix2cd::Identity());
  }
  return out;
}

}  // namespace analysis
