// Per-unit-length matrices and layouts for the network tests. The matrices
// stand for N strips of about 2 mm on 1.5 mm glass-epoxy (single-line
// figures of Hammerstad–Jensen, couplings of a few tenths of a millimetre
// gap); the network takes any matrices, so nothing here needs the solver.
#pragma once

#include <Eigen/Dense>

#include "analysis/network.h"
#include "board/filter_layout.h"

namespace analysis_test {

// A Maxwell matrix: `self` on the diagonal (total capacitance of a strip),
// −`mutual[i]` between neighbours i and i+1, −`next` two strips apart.
inline Eigen::MatrixXd maxwell(int n, double self_pf, const std::vector<double>& mutual_pf,
                               double next_pf) {
  Eigen::MatrixXd c = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i) c(i, i) = self_pf;
  for (int i = 0; i + 1 < n; ++i)
    c(i, i + 1) = c(i + 1, i) = -mutual_pf[static_cast<std::size_t>(i)];
  for (int i = 0; i + 2 < n; ++i) c(i, i + 2) = c(i + 2, i) = -next_pf;
  return c * 1e-12;
}

// N coupled strips with the given neighbour couplings (pF/m with the
// substrate; the air values scale as a quasi-static pair does, about a
// third of the self and two fifths of the mutual capacitance).
inline analysis::CapacitanceMatrices coupled_matrices(int n, const std::vector<double>& mutual_pf) {
  std::vector<double> mutual_air(mutual_pf);
  for (double& m : mutual_air) m *= 0.4;
  analysis::CapacitanceMatrices m;
  m.c_f_per_m = maxwell(n, 120.0, mutual_pf, 1.5);
  m.c_air_f_per_m = maxwell(n, 36.0, mutual_air, 0.6);
  return m;
}

inline board::FilterLayout layout(int n, double length_mm, double cs_pf, double h1_mm, double hn_mm,
                                  double r_source, double r_load) {
  board::FilterLayout l;
  l.width_mm.assign(static_cast<std::size_t>(n), 2.0);
  l.gap_mm.assign(static_cast<std::size_t>(n - 1), 0.5);
  l.length_mm = length_mm;
  l.cs_pf = cs_pf;
  l.tap_h1_mm = h1_mm;
  l.tap_hn_mm = hn_mm;
  l.r_source_ohm = r_source;
  l.r_load_ohm = r_load;
  return l;
}

}  // namespace analysis_test
