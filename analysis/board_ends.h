// The strips' end regions as coupled lines. Beyond each strip's open end
// the board carries, in line with the strip, the capacitor's strip land,
// the part, its ground land and the tab with the ground via; on a thin
// board that region is a third of the resonator's length, side by side with
// the neighbours' ends. The board model's default treats each strip's end
// as single lines and lumped elements; with AnalysisSettings::coupled_ends
// the end regions of all strips are one network instead:
// - the strip lands as N coupled lines (C. R. Paul, "Analysis of
//   Multiconductor Transmission Lines", 2nd ed., Wiley 2008, ch. 7: the
//   modal decomposition of a lossless line, T⁻¹·L·C·T diagonal), from the
//   strips' ends to the lands' centres, and beyond them as coupled open
//   stubs with the single land's open-end extension (Kirschning, Jansen &
//   Koster); their cross-section is the lands' width at the strips' centre
//   pitch, solved by the same field solver as the strips (coarse mesh);
// - each Cs with its ESL between its strip land's centre and its ground
//   land;
// - the ground returns (ground land and tab to the via) as the inductance
//   matrix per length of their cross-section, L = μ0·ε0·C_air⁻¹, times the
//   length from the ground land's centre to the via, and the vias as an
//   inductance matrix: each by Goldfarb & Pucel, any two by their partial
//   mutual inductance (Grover; Paul, "Inductance: Loop and Partial", ch. 5).
// At the strips' ends that is an N×N admittance matrix at each frequency
// (the nodes of the lands' centres eliminated, one N×N solve).
// Left out: the ground lands' and tabs' capacitance (they sit at the low
// voltage of the return), the coupled open ends' modal end extensions (the
// single land's is taken for every mode), the part's own body and its
// coupling to the neighbours' parts, the series gap between the two lands,
// couplings between the end regions and the strips below them, loss.
#pragma once

#include <Eigen/Dense>

#include "analysis/board_model.h"
#include "analysis/cross_section.h"
#include "board/board_geometry.h"

namespace analysis {

// The end regions' per-unit-length matrices, strip 1 first.
struct EndMatrices {
  CapacitanceMatrices land;       // the strip lands side by side, F/m
  Eigen::MatrixXd return_h_per_m; // the ground lands (and tabs) side by side, H/m
  Eigen::MatrixXd via_h;          // the capacitors' ground vias, H
};

// From the field solver: the lands' width at the strips' centre pitch.
// Both empty when the geometry has no caps or the cross-section is refused.
// The last few solutions are kept (an optimisation loop asks for the same
// one again and again).
EndMatrices end_matrices(const board::BoardGeometry&, const MeshOptions& = coarse_mesh());

// The single lands' figures (Hammerstad–Jensen, as the default model takes
// them) and each via alone as diagonal matrices: the end network then
// reduces to the default model's single lines strip by strip.
EndMatrices uncoupled_end_matrices(const board::BoardGeometry&);

// The end network of one board, frequency-independent parts prepared.
class CoupledEnds {
 public:
  // el: the board's elements (their step, land and stub lengths, Cs, ESL
  // and the correction's end capacitances are taken from it).
  CoupledEnds(const board::BoardGeometry&, const BoardElements& el, const EndMatrices&);
  bool ok() const { return ok_; }
  // The admittance at the strips' ends to ground, N×N, strip 1 first.
  Eigen::MatrixXcd top_admittance(double f_hz) const;
  // The ground returns' and vias' inductance matrix, H (for checks).
  const Eigen::MatrixXd& return_h() const { return return_h_; }

 private:
  bool ok_ = false;
  Eigen::Index n_ = 0;
  double land_m_ = 0.0, stub_m_ = 0.0;
  // The lands' modes: V = T·u, I = Ym·i; per mode the delay per metre β/ω.
  Eigen::MatrixXd t_inv_, ym_;
  Eigen::VectorXd delay_s_per_m_;
  Eigen::VectorXd step_f_, cs_f_, cs_g_s_;
  double esl_h_ = 0.0;
  Eigen::MatrixXd return_h_, return_inv_;
};

}  // namespace analysis
