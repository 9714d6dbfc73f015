// The laid-out comb-line filter as a two-port: N coupled quasi-TEM lines,
// grounded at one end, loaded by Cs at the other, fed by the two taps.
#pragma once

#include <Eigen/Dense>
#include <complex>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/cross_section.h"
#include "board/board_geometry.h"
#include "board/filter_layout.h"

namespace analysis {

// Which network stands for the filter: the board as the export draws it,
// seen at its edge connectors, or the bare coupled lines between the taps.
enum class Model { board, lines };

// A correction's coupling scale as a law of the gap s between two
// neighbouring strips on a substrate of height h: 1 + a·(s/h)^b, held to
// 0.25-4. One law
// over the pairs carries to a layout with other gaps, where per-pair numbers
// would be carried by the pairs' places alone.
struct GapLaw {
  double a = 0.0, b = 0.0;
  double at(double gap_mm, double h_mm) const;
};

// Corrections of the board model fitted to a full-wave or measured response
// of the board (space mapping, fullwave/extraction.h). The defaults leave the
// board model as it is; the lines model ignores them.
struct BoardCorrection {
  std::vector<double> end_pf;          // added at each strip's open end, strip 1 first; empty: none
  std::vector<double> coupling_scale;  // the mutual C and L of strips i+1 and i+2 times [i]; empty: 1
  double tap_shift_mm[2] = {0.0, 0.0}; // port 1's tap (strip N), port 2's (strip 1), moved up
  // The strips' widths end_pf holds at: on a strip of another width its end
  // capacitance is carried in proportion to the width (what the open end
  // and the lands add grows with it). Empty: end_pf as it is on any strip.
  std::vector<double> end_width_mm;
  // The electric coupling apart from the magnetic: the mutual capacitance
  // of pair i in the substrate's matrix times [i] again (the air matrix's,
  // which sets the inductances, by coupling_scale alone); empty: 1.
  std::vector<double> electric_scale;
  // In place of the lists above when set: the same scales as laws of each
  // pair's gap.
  std::optional<GapLaw> coupling_law, electric_law;
  bool neutral() const {
    for (double c : end_pf)
      if (c != 0.0) return false;
    for (double s : coupling_scale)
      if (s != 1.0) return false;
    for (double s : electric_scale)
      if (s != 1.0) return false;
    if (coupling_law || electric_law) return false;
    return tap_shift_mm[0] == 0.0 && tap_shift_mm[1] == 0.0;
  }
};

// The end capacitance, pF, a correction adds to each strip of these widths
// (end_pf, carried in proportion to the width where end_width_mm holds
// the widths it was fitted at; empty: none).
std::vector<double> end_capacitances_pf(const BoardCorrection&, const std::vector<double>& width_mm);

// The per-pair scales a correction puts on a layout with these gaps on a
// substrate of h_mm: the law's where it has one, else its list (empty: 1).
std::vector<double> coupling_scales(const BoardCorrection&, const std::vector<double>& gap_mm, double h_mm);
std::vector<double> electric_scales(const BoardCorrection&, const std::vector<double>& gap_mm, double h_mm);

struct AnalysisSettings {
  Model model = Model::board;
  bool lossless = false;  // drops tan δ and conductor loss, keeps the thickness
  std::optional<double> f_start_mhz, f_stop_mhz;  // default 0.1·f0 .. 3·f0
  int points = 1001;
  double cap_q = std::numeric_limits<double>::infinity();  // Q of Cs; inf = ideal
  // Where Q holds: 0 takes it at every frequency (a conductance ω·Cs/Q);
  // otherwise Cs has the fixed parallel resistance Q/(2π·f·Cs) of this f.
  double cap_q_at_mhz = 0.0;
  // The board model's board: vias, the capacitor's package, the margin.
  board::BoardOptions board;
  // The capacitor's series inductance; unset: the package's typical value.
  std::optional<double> cs_esl_nh;
  BoardCorrection correction;  // the board model's only
  // The board model's end regions beyond the strips' open ends (strip
  // lands, Cs, ground lands, tabs, vias) as coupled lines and mutual
  // inductances over all strips (analysis/board_ends.h) instead of single
  // lines per strip.
  bool coupled_ends = false;
};

// Frequencies and 2×2 scattering matrices referred to the two port
// resistances (power waves on real references).
struct SParameters {
  std::vector<double> f_hz;
  std::vector<Eigen::Matrix2cd> s;
  double z1_ohm = 50.0;  // port 1: the source, on the tap of strip N
  double z2_ohm = 50.0;  // port 2: the load, on the tap of strip 1
};

inline constexpr double SIGMA_COPPER_S_PER_M = 5.8e7;

// Empty when the layout and the matrices make a network; otherwise a
// Russian message (UTF-8) naming what is wrong.
std::string check_network_input(const board::FilterLayout&, const CapacitanceMatrices&);

// The filter's S-parameters at f_hz from given per-unit-length matrices (so
// callers may reuse a field solution). Taps outside 0..length are held at
// the nearest end. An input that check_network_input refuses gives an
// empty result (no frequencies).
SParameters filter_sparameters(const board::FilterLayout&, const board::Substrate&,
                               const CapacitanceMatrices&, const std::vector<double>& f_hz,
                               const AnalysisSettings&);

// The modes of N coupled lossless quasi-TEM lines of per-metre C and C_air
// (C. R. Paul, "Analysis of Multiconductor Transmission Lines", 2nd ed.,
// Wiley 2008, ch. 7): C·T = C_air·T·diag(εeff), so that T diagonalises
// L·C with L = μ0·ε0·C_air⁻¹. Line voltages V = T·u, the lines' currents
// I = (Ym⁻¹)⁻¹·i with Ym⁻¹ = diag(zc)·T' (each mode a line of unit
// characteristic admittance in u and i), and γ = jβ with β =
// ω·beta_s_per_m (per mode, β/ω in s/m).
struct LosslessModes {
  Eigen::MatrixXd t;
  Eigen::VectorXd zc_ohm, beta_s_per_m;
};

// The modes of the matrices (each taken symmetric); empty when C_air is not
// positive definite or a mode's C or C_air is not positive.
std::optional<LosslessModes> lossless_modes(const CapacitanceMatrices&);

// The N coupled lines at one frequency, for networks built around them (the
// board model), in modal terms: line voltages V = T·u, and a uniform
// section of length ℓ relates the modal currents Ym⁻¹·I into its two ends
// to the modal voltages as i1 = coth·u1 − csch·u2, i2 = −csch·u1 + coth·u2
// (diagonal, per mode). A lumped admittance Y between the lines is
// Ym⁻¹·Y·T in these terms. The layout and the matrices must pass
// check_network_input.
class CoupledLines {
 public:
  CoupledLines(const board::FilterLayout&, const board::Substrate&, const CapacitanceMatrices&,
               const AnalysisSettings&);
  ~CoupledLines();
  CoupledLines(const CoupledLines&) = delete;
  CoupledLines& operator=(const CoupledLines&) = delete;
  void set_frequency(double f_hz);
  const Eigen::MatrixXcd& t() const;       // T
  const Eigen::MatrixXcd& ym_inv() const;  // Ym⁻¹
  void section(double length_m, Eigen::VectorXcd& coth, Eigen::VectorXcd& csch) const;
  // Without any loss the modes are real and the same at every frequency
  // (LosslessModes); a section's coth and csch are then −j·cot βℓ and
  // −j·csc βℓ. Empty with any loss (tan δ or conductor loss). Needs no
  // set_frequency.
  using Lossless = LosslessModes;
  const std::optional<Lossless>& lossless() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `points` evenly spaced frequencies from f_start_hz to f_stop_hz, both included.
std::vector<double> linear_sweep_hz(double f_start_hz, double f_stop_hz, int points);

}  // namespace analysis
