// The board model: the filter as the export draws it, seen at its edge
// connectors. The coupled lines of the strips (the same network as the
// lines model, from the field solution) sit between the elements of the
// board around them:
// - the short as drawn: each strip runs on into the ground bar to the via
//   row (the inductance of a line of the strip's share of the bar), and
//   the via row is an inductance matrix over the strips (each via by
//   Goldfarb & Pucel, the partial mutual inductance between any two, each
//   strip's current divided among the vias of its share);
// - the capacitor as mounted: a width step and the strip land as a line
//   section to the land's centre, the rest of the land as an open stub with
//   its open-end extension (Kirschning, Jansen & Koster), then Cs (with its
//   loss as a parallel resistance of Q at the given frequency) in series
//   with its ESL and the ground return (ground land and tab as a line's
//   inductance, the via by Goldfarb & Pucel);
// - at each tap a T-junction (Hammerstad's model in its quasi-static form:
//   the junction capacitance and the branch line to the strip's edge) and the feed
//   as a microstrip line to the board edge, where the port is.
// Left out: the main arms' reference-plane shift of the T-junction, the
// coupling of the open ends and of the lands to their neighbours (held with
// AnalysisSettings::coupled_ends, analysis/board_ends.h), the gap
// capacitance between a strip land and its ground land, loss in the
// lumped elements and the short sections other than Cs's Q, the bar beyond
// the via row, radiation and surface waves, dispersion of the single lines.
#pragma once

#include <Eigen/Dense>
#include <memory>
#include <vector>

#include "analysis/network.h"
#include "board/board_geometry.h"
#include "i18n/tr.h"

namespace analysis {

// The inductance of one via hole to the ground plane, substrate h_mm, hole
// radius r_mm. M. E. Goldfarb and R. A. Pucel, "Modeling via hole grounds in
// microstrip", IEEE Microwave and Guided Wave Letters 1(6), 1991, pp.
// 135-137: L = μ0/2π·[h·ln((h + √(r² + h²))/r) + 1.5·(r − √(r² + h²))].
double via_inductance_nh(double h_mm, double r_mm);

// The partial mutual inductance of two parallel filaments of length h_mm,
// s_mm apart (F. W. Grover, "Inductance Calculations", 1946; C. R. Paul,
// "Inductance: Loop and Partial", Wiley 2010, ch. 5):
// M = μ0/2π·[h·ln(h/s + √(1 + h²/s²)) − √(h² + s²) + s].
double via_mutual_nh(double h_mm, double s_mm);

// The open end's length extension of a microstrip line of width w_mm on a
// slab h_mm of permittivity er (static εeff of Hammerstad-Jensen). M.
// Kirschning, R. H. Jansen and N. H. L. Koster, "Accurate model for open end
// effect of microstrip lines", Electronics Letters 17(3), 1981, pp.
// 123-125; stated within 0.2 % for 0.01 ≤ w/h ≤ 100, εr ≤ 128.
double open_end_extension_mm(double w_mm, double h_mm, double er);

// A single microstrip line section as the board model takes it: lossless,
// static Hammerstad-Jensen impedance and permittivity (zero thickness).
struct LineSection {
  double z0_ohm = 50.0;
  double eeff = 1.0;
  double length_m = 0.0;
};
LineSection microstrip_section(double w_mm, double length_mm, const board::Substrate&);

// Every element of the board model of one board, in SI units: what the
// model solves and what a check may rebuild in another simulator.
struct StripEnds {
  LineSection bar;          // bar edge to the via row, the strip's share of the bar: its inductance
  double step_f = 0.0;      // width step strip → land, a shunt capacitance at the strip's end
  LineSection land;         // strip's end to the land's centre, where Cs sits
  LineSection stub;         // the rest of the land with its open-end extension, open
  double return_h = 0.0;    // ground land, tab and via: Cs's return to ground
  double cs_f = 0.0;        // the strip's Cs (FilterLayout::cs_of)
  double cs_g_s = 0.0;      // its parallel conductance (0: ideal)
};
struct FeedElements {
  int line = 0;             // 0-based strip index of the tap
  double tap_m = 0.0;       // tap height above the bar's edge
  double tee_f = 0.0;       // the T-junction's shunt capacitance at the tap
  LineSection feed;         // the junction to the board edge
  double r_ohm = 50.0;      // the port at the board edge
};
struct BoardElements {
  std::vector<StripEnds> ends;  // [0] = strip 1
  // The strips' bottom ends to ground: the via row's inductance matrix
  // with each bar section's inductance on its diagonal.
  Eigen::MatrixXd short_h;
  FeedElements port[2];         // port 1: input on strip N; port 2: output on strip 1
  double esl_h = 0.0;           // every Cs's ESL (one part type)
};

// The elements of a built geometry (build_geometry with strips). Settings:
// cs_esl_nh (or the package's typical value), cap_q at cap_q_at_mhz
// (ignored when lossless, and when cap_q_at_mhz is 0: Cs's Q needs the
// frequency it holds at, which the response sets to the band's centre
// before it builds the board), the correction's end capacitances (in
// step_f) and tap shifts.
BoardElements board_elements(const board::BoardGeometry&, const AnalysisSettings&);

// The inductance in series with Cs on a strip of w_mm (its ESL and the
// ground return), in H; 0 for the lines model. For a start that puts the
// mounted Cs where a bare one would be: Cs = C/(1 + ω²·L·C).
double cs_series_inductance_h(double w_mm, double length_mm, const board::Substrate&,
                              const AnalysisSettings&);

// The matrices with the mutual capacitance of each pair of neighbouring
// strips i+1, i+2 times scale[i], each strip's capacitance to ground kept
// (both the substrate's and the air's matrix, so the mutual inductance too);
// scale empty or of another size: the matrices unchanged.
CapacitanceMatrices coupling_scaled(const CapacitanceMatrices&, const std::vector<double>& scale);
// The same with the substrate's matrix scaled by scale·electric (electric
// empty or of another size: by scale alone), the air's by scale: the
// electric and the magnetic coupling of each pair apart.
CapacitanceMatrices coupling_scaled(const CapacitanceMatrices&, const std::vector<double>& scale,
                                    const std::vector<double>& electric);

// The board's S-parameters at its edge connectors, each port referred to
// its resistance. Empty (no frequencies) when check_network_input refuses
// the layout or the geometry has no strips.
SParameters board_sparameters(const board::BoardGeometry&, const CapacitanceMatrices&,
                              const std::vector<double>& f_hz, const AnalysisSettings&);

// How BoardNetwork solves a frequency point. `fastest`: without any loss
// (no tan δ, no conductor loss, no Q of Cs) in real arithmetic
// (LosslessBoardPoint, analysis/board_lossless.h), falling back to the
// general complex solve at the rare point it does not vouch for, and with
// loss by the general solve; `general`: the general solve at every point,
// a check on the other.
enum class BoardSolve { fastest, general };

// One board's network with everything that does not depend on the
// frequency (its elements, the coupled lines' model, the rows of nodes)
// built once, for a board evaluated on several sweeps in turn (an edge
// search); each sweep is board_sparameters' of the same input.
class BoardNetwork {
 public:
  BoardNetwork(const board::BoardGeometry&, const CapacitanceMatrices&, const AnalysisSettings&,
               BoardSolve solve = BoardSolve::fastest);
  ~BoardNetwork();
  BoardNetwork(const BoardNetwork&) = delete;
  BoardNetwork& operator=(const BoardNetwork&) = delete;
  SParameters sparameters(const std::vector<double>& f_hz);
  // The frequency points the general solve has taken so far.
  long general_points() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The network settings.model names: the board (its geometry built from the
// layout with settings.board) or the bare coupled lines (filter_sparameters).
SParameters model_sparameters(const board::FilterLayout&, const board::Substrate&,
                              const CapacitanceMatrices&, const std::vector<double>& f_hz,
                              const AnalysisSettings&);

// Whether the board model takes the board's end regions coupled:
// settings.coupled_ends on the board model, and the lands make a
// cross-section and a network (lands that overlap their neighbours' make
// none, and the ends are then taken one strip at a time, as without it).
bool ends_coupled(const board::BoardGeometry&, const AnalysisSettings&);

// What a user is told when --coupled-ends was asked for and the ends were
// taken single (Russian, UTF-8, marked for the catalogue).
inline constexpr const char* ENDS_LEFT_SINGLE = N_(
    "--coupled-ends не применен: площадки Cs соседних полосков перекрываются (полоски ближе "
    "ширины площадки), концевые области взяты по одному полоску");

// "board" or "lines".
const char* model_name(Model model);

}  // namespace analysis
