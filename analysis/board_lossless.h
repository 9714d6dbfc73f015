// The board model at one frequency when nothing in it is lossy (the lossless
// design searches), in real arithmetic.
//
// Without loss the coupled lines' modes are real and fixed (T and
// Ym⁻¹ = diag(zc)·T'), every section's coth and csch at a real frequency
// are −j·cot βℓ and −j·csc βℓ, and every lumped element inside the board
// (the short, Cs with its ESL and return, the lands, the steps) is a pure
// susceptance: the nodal system without the ports is −j times a real one.
// Scaled by diag(1/zc) a row at a time it is even symmetric. So the
// internal network is solved in real arithmetic for the 2×2 impedance
// matrix Z = j·X at the two tap nodes (two right-hand sides), and the tee
// capacitances, the feeds and the port resistances are attached at the
// 2×2 level. The algebra is the general solve's (board_model.cpp), only
// reordered: the same S to rounding, with one exception it checks for.
// Near a resonance of the board with its taps open, X is large and nearly
// of rank one, and det X loses digits to cancellation; where that loss
// could reach 1e3 rounding units the point is refused and the general
// (complex) solve takes it.
#pragma once

#include <Eigen/Dense>
#include <array>
#include <vector>

#include "analysis/board_model.h"
#include "analysis/network.h"

namespace analysis {

class LosslessBoardPoint {
 public:
  // heights_m: the rows of nodes, [0] = 0 at the bar's edge, the last at the
  // strips' open ends; port_row: each port's row; short_inv_per_h: the
  // inverse of BoardElements::short_h. `el` must outlive this.
  LosslessBoardPoint(const BoardElements& el, const std::vector<double>& heights_m,
                     std::array<int, 2> port_row, const Eigen::MatrixXd& short_inv_per_h,
                     const CoupledLines::Lossless& modes);
  // S at f_hz, each port referred to its resistance. False, with s
  // untouched, where the result is not vouched for (see above, or a figure
  // that is not finite).
  bool s_at(double f_hz, Eigen::Matrix2cd& s);

 private:
  const BoardElements& el_;
  Eigen::MatrixXd t_;            // T
  Eigen::VectorXd inv_zc_, beta_s_per_m_;
  Eigen::MatrixXd short_;        // T'·L⁻¹·T: the short in the scaled modal rows, times 1/ω
  std::vector<double> length_m_;  // [r]: the section below row r (r ≥ 1)
  std::array<int, 2> port_row_;
  bool same_node_ = false;       // both taps on one node (one strip, one height)
  // Buffers kept from one frequency to the next.
  std::array<Eigen::MatrixXd, 2> diag_;  // the dense rows: the bar's, the open ends'
  std::array<std::vector<Eigen::Index>, 2> perm_;
  std::array<Eigen::VectorXd, 2> inv_pivot_;
  std::vector<Eigen::VectorXd> cot_, csc_;   // [r]: the section below row r, scaled by 1/zc
  std::vector<Eigen::VectorXd> pivot_, coupling_;  // [m]: a row between, per mode
  Eigen::VectorXd g_, carried_, to_d0_;
  Eigen::Matrix<double, Eigen::Dynamic, 2> bp_;
  std::vector<Eigen::Matrix<double, Eigen::Dynamic, 2>> u_;
  Eigen::MatrixXd x_, bt_;
  Eigen::VectorXd b_top_;
};

}  // namespace analysis
