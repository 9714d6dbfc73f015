#include "analysis/board_ends.h"

#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <vector>

namespace analysis {

namespace {

using cd = std::complex<double>;

// The cross-section of one row of lands: width w_mm each, centred on the
// strips' centres (strip 1 first).
CrossSection land_row(const board::BoardGeometry& g, double w_mm) {
  CrossSection xs;
  xs.er = g.substrate.er;
  xs.h_mm = g.substrate.h_mm;
  xs.t_mm = g.substrate.copper_um * 1e-3;
  for (std::size_t k = 0; k < g.strips.size(); ++k) {
    xs.width_mm.push_back(w_mm);
    if (k > 0) xs.gap_mm.push_back(std::abs(g.strips[k - 1].cx_mm() - g.strips[k].cx_mm()) - w_mm);
  }
  return xs;
}

bool same(const CrossSection& a, const CrossSection& b) {
  return a.er == b.er && a.h_mm == b.h_mm && a.t_mm == b.t_mm && a.width_mm == b.width_mm && a.gap_mm == b.gap_mm;
}

// The last few field solutions of the end rows (one board evaluated many
// times over a fit or a design asks for the same rows each time).
CapacitanceMatrices solved(const CrossSection& xs, const MeshOptions& mesh) {
  struct Entry {
    CrossSection xs;
    MeshOptions mesh;
    CapacitanceMatrices m;
  };
  static std::mutex lock;
  static std::vector<Entry> kept;
  const auto same_mesh = [](const MeshOptions& a, const MeshOptions& b) {
    return a.cells_per_h == b.cells_per_h && a.edge_cell_h == b.edge_cell_h && a.growth == b.growth &&
           a.far_h == b.far_h && a.levels == b.levels;
  };
  {
    const std::lock_guard<std::mutex> hold(lock);
    for (const Entry& e : kept)
      if (same(e.xs, xs) && same_mesh(e.mesh, mesh)) return e.m;
  }
  CapacitanceMatrices m = solve_cross_section(xs, mesh);
  const std::lock_guard<std::mutex> hold(lock);
  if (kept.size() >= 8) kept.erase(kept.begin());
  kept.push_back({xs, mesh, m});
  return m;
}

// The vias at the capacitors: each by Goldfarb & Pucel, any two by their
// partial mutual inductance when `mutual`.
Eigen::MatrixXd cap_vias_h(const board::BoardGeometry& g, bool mutual) {
  const Eigen::Index n = static_cast<Eigen::Index>(g.caps.size());
  const double h_mm = g.substrate.h_mm;
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index k = 0; k < n; ++k) {
      const board::Point& a = g.caps[static_cast<std::size_t>(i)].via;
      const board::Point& b = g.caps[static_cast<std::size_t>(k)].via;
      if (i == k)
        l(i, k) = 1e-9 * via_inductance_nh(h_mm, g.via_drill_mm / 2.0);
      else if (mutual)
        l(i, k) = 1e-9 * via_mutual_nh(h_mm, std::hypot(a.x_mm - b.x_mm, a.y_mm - b.y_mm));
    }
  return l;
}

}  // namespace

EndMatrices end_matrices(const board::BoardGeometry& g, const MeshOptions& mesh) {
  EndMatrices out;
  if (g.caps.empty() || g.caps.size() != g.strips.size()) return out;
  out.land = solved(land_row(g, g.caps[0].strip_land.width_mm()), mesh);
  const CapacitanceMatrices ret = solved(land_row(g, g.caps[0].ground_land.width_mm()), mesh);
  if (out.land.c_f_per_m.size() == 0 || ret.c_air_f_per_m.size() == 0) return {};
  // Quasi-TEM: L·C_air = μ0·ε0·1.
  out.return_h_per_m = MU0_H_PER_M * EPS0_F_PER_M * ret.c_air_f_per_m.inverse();
  out.via_h = cap_vias_h(g, true);
  return out;
}

EndMatrices uncoupled_end_matrices(const board::BoardGeometry& g) {
  const Eigen::Index n = static_cast<Eigen::Index>(g.caps.size());
  EndMatrices out;
  out.land.c_f_per_m = out.land.c_air_f_per_m = out.return_h_per_m = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index k = 0; k < n; ++k) {
    const board::CapSite& c = g.caps[static_cast<std::size_t>(k)];
    const LineSection land = microstrip_section(c.strip_land.width_mm(), 0.0, g.substrate);
    const LineSection ret = microstrip_section(c.ground_land.width_mm(), 0.0, g.substrate);
    // A line of Z0 and εeff: C = √εeff/(c0·Z0), C_air = 1/(c0·Z0·√εeff), L = Z0·√εeff/c0.
    out.land.c_f_per_m(k, k) = std::sqrt(land.eeff) / (C0_M_PER_S * land.z0_ohm);
    out.land.c_air_f_per_m(k, k) = 1.0 / (C0_M_PER_S * land.z0_ohm * std::sqrt(land.eeff));
    out.return_h_per_m(k, k) = ret.z0_ohm * std::sqrt(ret.eeff) / C0_M_PER_S;
  }
  out.via_h = cap_vias_h(g, false);
  return out;
}

CoupledEnds::CoupledEnds(const board::BoardGeometry& g, const BoardElements& el, const EndMatrices& m) {
  n_ = static_cast<Eigen::Index>(el.ends.size());
  const Eigen::MatrixXd& c = m.land.c_f_per_m;
  if (n_ == 0 || g.caps.size() != el.ends.size() || c.rows() != n_ || m.land.c_air_f_per_m.rows() != n_ ||
      m.return_h_per_m.rows() != n_ || m.via_h.rows() != n_)
    return;
  // The lands' lossless modes as the strips' (LosslessModes): V = T·u and
  // I = Ym·i with Ym = (diag(zc)·T')⁻¹ = T'⁻¹·diag(1/zc), so that a section
  // in modal terms is one line of unit admittance per mode, its delay per
  // metre β/ω.
  const std::optional<LosslessModes> modes = lossless_modes(m.land);
  if (!modes) return;
  delay_s_per_m_ = modes->beta_s_per_m;
  t_inv_ = modes->t.inverse();
  ym_ = t_inv_.transpose() * modes->zc_ohm.cwiseInverse().asDiagonal();
  // The lengths as the default model takes them: strip end to the land's
  // centre, and on to the land's open end with its extension.
  land_m_ = el.ends[0].land.length_m;
  stub_m_ = el.ends[0].stub.length_m;
  step_f_.resize(n_);
  cs_f_.resize(n_);
  cs_g_s_.resize(n_);
  for (Eigen::Index k = 0; k < n_; ++k) {
    const StripEnds& e = el.ends[static_cast<std::size_t>(k)];
    step_f_(k) = e.step_f;
    cs_f_(k) = e.cs_f;
    cs_g_s_(k) = e.cs_g_s;
  }
  esl_h_ = el.esl_h;
  // The returns: ground land's centre to the via, then the vias.
  const board::CapSite& c0 = g.caps[0];
  const double ret_m = (c0.via.y_mm - c0.ground_land.cy_mm()) * 1e-3;
  return_h_ = m.return_h_per_m * ret_m + m.via_h;
  return_inv_ = return_h_.inverse();
  ok_ = return_inv_.allFinite() && t_inv_.allFinite() && ym_.allFinite();
}

Eigen::MatrixXcd CoupledEnds::top_admittance(double f_hz) const {
  const double omega = 2.0 * std::numbers::pi * f_hz;
  const cd j(0.0, 1.0);
  // A lossless section of θ per mode: Y11 = Ym·(−j·cot θ)·T⁻¹, Y12 =
  // Ym·(j/sin θ)·T⁻¹; an open stub's input Ym·(j·tan θ)·T⁻¹.
  Eigen::VectorXcd cot(n_), csc(n_), tan(n_);
  for (Eigen::Index k = 0; k < n_; ++k) {
    const double th_land = omega * delay_s_per_m_(k) * land_m_, th_stub = omega * delay_s_per_m_(k) * stub_m_;
    cot(k) = -j / std::tan(th_land);
    csc(k) = j / std::sin(th_land);
    tan(k) = j * std::tan(th_stub);
  }
  const Eigen::MatrixXcd ym = ym_.cast<cd>(), t_inv = t_inv_.cast<cd>();
  const Eigen::MatrixXcd y11 = ym * cot.asDiagonal() * t_inv;
  const Eigen::MatrixXcd y12 = ym * csc.asDiagonal() * t_inv;
  const Eigen::MatrixXcd y_stub = ym * tan.asDiagonal() * t_inv;
  // Cs in series with its ESL on each strip, from the land's centre to the
  // ground land, and the returns' (jω·L)⁻¹ behind them: seen from the
  // lands' centres Ycs − Ycs·(Ycs + Yr)⁻¹·Ycs.
  Eigen::VectorXcd y_cs = Eigen::VectorXcd::Zero(n_);
  for (Eigen::Index k = 0; k < n_; ++k)
    if (cs_f_(k) > 0.0) y_cs(k) = 1.0 / (1.0 / cd(cs_g_s_(k), omega * cs_f_(k)) + j * omega * esl_h_);
  Eigen::MatrixXcd y_ret = (-j / omega) * return_inv_.cast<cd>();
  y_ret.diagonal() += y_cs;
  const Eigen::MatrixXcd y_cs_d = y_cs.asDiagonal();
  const Eigen::MatrixXcd y_beyond = y_cs_d - y_cs_d * y_ret.partialPivLu().solve(y_cs_d);
  // The lands' centres eliminated: Y = Y11 + jω·Cstep − Y12·(Y11 + Ystub + Ybeyond)⁻¹·Y12.
  const Eigen::MatrixXcd y_centre = y11 + y_stub + y_beyond;
  Eigen::MatrixXcd y = y11 - y12 * y_centre.partialPivLu().solve(y12);
  y.diagonal() += j * omega * step_f_;
  return y;
}

}  // namespace analysis
