// The accurate method's request and its unknowns: what one search is asked
// for (the band, the ports, the board, the rules it goes by), the layout's
// free numbers as one vector and the bounds on them.
#pragma once

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <Eigen/Dense>

#include "accurate/accurate.h"
#include "accurate/board_limits.h"
#include "accurate/cost.h"
#include "accurate/synthesis.h"

namespace accurate {

inline constexpr double GRID_MM = 0.1;      // the results file's resolution of widths, gaps, taps
inline constexpr double CS_GRID_PF = 0.01;  // and of Cs under this method
inline constexpr double MIN_WIDTH_MM = 0.1;
// A step of the searches' Levenberg–Marquardt that moves no unknown by more
// than this ends it: 5e-4 of log width or gap (1.5 µm on 3 mm), of a tap in
// mm or of log Cs (0.05 %, a twentieth of the 0.01 pF grid at 1 pF): moves
// the grid does not show. Without it N = 8 (0.5 dB, 1800-1990 MHz) took
// 2.19 million frequency points of the network, with it 1.04 million. The
// re-tuning picks Cs from the grid values either side of
// its optimum, so that must be good to a small part of a grid step: at 1e-3
// and 2e-3 the N = 8, 0.01 dB, 358.7-372.9 MHz request took other grid
// values and missed its edges (3.6 %).
inline constexpr double STEP_TOLERANCE = 5e-4;

// The skirts' floor once the prototype's skirts have placed the resonances
// (see fit_points).
inline constexpr double SKIRT_FLOOR_DB = -10.0;

// A value on a grid as k / (steps per unit), not k * step: the quotient is
// the double nearest the decimal k/10 (k/100), so its shortest text is that
// decimal ("4.1", where 41 * 0.1 gives 4.1000000000000005).
double on_grid(double v, double step);

struct Request {
  Band band;
  lorvexad::LineArray g{};
  board::Substrate substrate;  // lossless copy: tan δ 0, thickness kept
  double length_mm = 0.0;
  double r_port1_ohm = 50.0;  // source, strip N
  double r_port2_ohm = 50.0;  // load, strip 1
  double min_gap_mm = 0.1;
  analysis::Targets targets;
  // Where the taps may go: strip 1's (the output's feed) and strip N's (the
  // input's), inside the board the export makes with these options.
  TapRange tap_out, tap_in;
  layout_export::ExportOptions board;
  double w_z_mm = 0.0;        // width of the line of impedance z_res
  double eeff_z = 0.0;        // and its effective permittivity (Hammerstad)
  analysis::AnalysisSettings network;  // the model designed in, lossless
  double cs_series_h = 0.0;            // in series with Cs there: ESL and ground return
  std::optional<double> fixed_cs_pf;   // Cs held at a standard value
  std::optional<board::FilterLayout> start;  // AccurateSettings::start
  // The search's present rule for the skirts: |S21| may always rise to this
  // level (−∞: the prototype's skirts with their margins hold).
  double skirt_floor_db = -std::numeric_limits<double>::infinity();
  // How this search goes about it.
  struct Rules {
    // How the skirts are freed once the resonances are placed: the floor,
    // and whether every skirt point held at the edge level weighs as a
    // target (as the guard does) rather than as a shape.
    double free_floor_db = SKIRT_FLOOR_DB;
    bool edge_level_points_are_targets = false;
    // Whether the array keeps its mirror symmetry (halves the unknowns).
    bool mirrored = true;
  } rules;
  // Where the sweeps are counted and a miss that the rules would weigh
  // otherwise is noted (none: nothing counted).
  SearchTrace* trace = nullptr;
};

// The request of the eleven inputs in `s` (len_mm 0: the offered length)
// under these settings: the band, the doubly terminated g-values, the ports,
// the width for z_res, the taps' room on the board the export makes.
Request request_of(const lorvexad::DesignState& s, const AccurateSettings& settings);

// The layout's free numbers with the mirror symmetry about the middle of the
// array: widths W1..W(⌈N/2⌉), gaps S12..(⌊N/2⌋ of them), the tap of strip 1,
// the tap of strip N when the ports differ, and Cs. Internally log(width),
// log(gap), tap in mm and log(Cs).
// Without the symmetry (`mirrored` false) every width and gap is its own
// unknown and both taps are: W1..WN, S12..S(N−1)N.
struct Shape {
  int n = 3;
  bool two_taps = false;
  bool mirrored = true;
  int nw() const { return mirrored ? (n + 1) / 2 : n; }
  int ns() const { return mirrored ? n / 2 : n - 1; }
  int width_index(int strip) const { return mirrored ? std::min(strip, n - 1 - strip) : strip; }
  int gap_index(int gap) const { return nw() + (mirrored ? std::min(gap, n - 2 - gap) : gap); }
  // The inner strips' widths: x[1..inner()].
  int inner() const { return mirrored ? nw() - 1 : n - 2; }
  int geometric() const { return nw() + ns(); }
  int tap1() const { return geometric(); }
  int tapn() const { return two_taps ? geometric() + 1 : geometric(); }
  int cs() const { return tapn() + 1; }
  int size() const { return cs() + 1; }
};

// The unknowns of a request under its rules: one tap when the array is
// mirrored and the ports are equal.
Shape shape_of(const Request& rq);

// A point of one shape as the same layout's point in another shape of the
// request: each strip takes its width, each gap its gap, each port its tap
// (from a mirrored point: the mirror's; into one, the later strip's).
Eigen::VectorXd reshaped(const Shape& from, const Eigen::VectorXd& x, const Shape& to);

// The strips' widths and gaps of a point, mm, left to right.
struct Geometry {
  std::vector<double> width_mm, gap_mm;
  bool operator==(const Geometry&) const = default;
};

Geometry geometry_of(const Shape& sh, const Eigen::VectorXd& x);
board::FilterLayout layout_of(const Request& rq, const Shape& sh, const Eigen::VectorXd& x);

// The point's layout on the printed grid: widths, gaps and taps to 0.1 mm,
// Cs to 0.01 pF (a held Cs as it is).
board::FilterLayout printed_layout(const Request& rq, const Shape& sh, const Eigen::VectorXd& x);

struct Bounds {
  Eigen::VectorXd lo, hi;
  // These bounds with the unknowns from..to−1 held at x's values.
  Bounds fixed(int from, int to, const Eigen::VectorXd& x) const;
  // A trust region: the first `count` unknowns (the geometry) held within
  // radius of x's, inside these bounds; the rest as they are.
  Bounds around(const Eigen::VectorXd& x, int count, double radius) const;
};

// Widths 0.1 mm … 10 h, gaps the board house's narrowest … 10 h, the taps
// where their feeds fit, Cs 0.01 … 1000 pF or held.
Bounds bounds_of(const Request& rq, const Shape& sh);

}  // namespace accurate
