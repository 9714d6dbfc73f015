// The quasi-static field solution of the strips' cross-section: N coplanar strips
// on a grounded dielectric slab under open air, and their Maxwell capacitance
// matrices per unit length with the substrate and with air in its place.
#pragma once

#include <vector>

#include <Eigen/Dense>

namespace analysis {

struct CrossSection {
  double er = 4.8;
  double h_mm = 1.5;
  double t_mm = 0.0;              // strip thickness; 0 = zero-thickness strips
  std::vector<double> width_mm;   // N strips, left to right (strip 1 first)
  std::vector<double> gap_mm;     // N-1 gaps
};

// Why a cross-section cannot be solved; `ok` when it can.
enum class CrossSectionCheck {
  ok,
  no_strips,         // N < 1
  too_many_strips,   // N > MAX_STRIPS
  gap_count,         // gap_mm does not hold N-1 values
  bad_substrate,     // er outside [1, 100] or h_mm not positive (or not finite)
  bad_thickness,     // t_mm negative or above h_mm
  bad_width,         // a width outside [MIN_FEATURE_H, MAX_FEATURE_H] * h
  bad_gap,           // a gap outside the same range (a zero gap shorts two strips)
};

inline constexpr int MAX_STRIPS = 32;
// Widths and gaps the mesh can hold, in units of h.
inline constexpr double MIN_FEATURE_H = 1e-3;
inline constexpr double MAX_FEATURE_H = 200.0;

CrossSectionCheck check_cross_section(const CrossSection& xs);

// The finite-volume mesh. Lines are graded: cells of `edge_cell_h` (in h, and at most a
// quarter of the narrowest strip or gap) at every strip edge, the slab top and the
// strips' tops, growing by `growth` to at most h/`cells_per_h` over the strips and
// the slab, and on outward to the far boundary, `far_h` slab heights (or ten times
// the strips' span, if that is more) from the strips on every side. The solution is repeated on `levels` meshes, the base mesh with
// every cell cut in 1, 2, ... levels parts, and extrapolated to zero cell size
// (Richardson).
//
// Open space. The far boundary is grounded, and a grounded wall at distance b takes
// a near-constant share, falling as 1/b², off every mutual capacitance: at 60 h some
// 0.005 pF/m, which is 2 to 10 % of the weak terms between distant strips. The
// boundary therefore stands at 1000 h (or ten spans), where that share is some
// 1e-4 pF/m at most, under 0.5 % of the weakest terms of an 8-strip filter; the
// cells grow geometrically, so the far region costs only a few cells per decade of
// distance (about 30 % more unknowns than at 60 h). Against an open-space method of
// moments (tests/analysis/mom) every term at least 1 % of its row's diagonal is
// within 0.5 %, the weaker ones within 2 %, the self terms within 0.1 %.
// CODATA 2018.
inline constexpr double C0_M_PER_S = 299792458.0;
inline constexpr double MU0_H_PER_M = 1.25663706212e-6;
inline constexpr double EPS0_F_PER_M = 8.8541878128e-12;

struct MeshOptions {
  double cells_per_h = 3.0;
  double edge_cell_h = 0.08;
  double growth = 1.7;
  double far_h = 1000.0;  // at most 10000
  int levels = 3;  // 1 to 4
};
MeshOptions coarse_mesh();  // fast, for optimisation loops
MeshOptions fine_mesh();    // the accuracy the tests assert (default)

struct CapacitanceMatrices {
  Eigen::MatrixXd c_f_per_m;      // N×N Maxwell capacitance matrix with the substrate, F/m
  Eigen::MatrixXd c_air_f_per_m;  // the same with the substrate replaced by air, F/m
};

// The two matrices of `xs`; both 0×0 when check_cross_section(xs) is not ok or
// the mesh options are unusable.
CapacitanceMatrices solve_cross_section(const CrossSection& xs,
                                        const MeshOptions& mesh = fine_mesh());

// The cell counts of a base mesh, between its breakpoints (strip edges, slab top,
// strips' tops, the ends of the fine region, the far boundary). A mesh built to the
// counts of a plan moves its lines smoothly with the strip edges, so that the
// matrices are smooth functions of the dimensions, as an optimisation loop wants;
// a fresh mesh for every layout changes its counts in steps, and the matrices jump
// by up to about 0.05 % (coarse mesh) there. A plan fits layouts with the same
// number of strips and the same thickness (zero or not) and should be renewed when
// the layout has moved far from the one it was made for; one that does not fit is
// ignored.
struct MeshPlan {
  std::vector<int> x_cells, y_cells;
  double core_cell_x = 0.0;  // cell length over the strips, in h (0: not planned)
};
MeshPlan plan_mesh(const CrossSection& xs, const MeshOptions& mesh = fine_mesh());
CapacitanceMatrices solve_cross_section(const CrossSection& xs, const MeshOptions& mesh,
                                        const MeshPlan& plan);

// The arithmetic of a solve, summed over its mesh levels and both dielectrics: the
// unknowns, the nonzeros of the factors, and the flops of the factorisations and of
// the forward passes for the N right-hand sides, as the solver does them (the fronts
// on whose rows the right-hand sides are still zero skipped), for benchmarks.
// solve_cost runs the solve.
struct SolveCost {
  long unknowns = 0;
  long factor_nonzeros = 0;
  double factor_flops = 0.0, solve_flops = 0.0;
};
SolveCost solve_cost(const CrossSection& xs, const MeshOptions& mesh = fine_mesh());
CapacitanceMatrices solve_cross_section(const CrossSection& xs, const MeshOptions& mesh,
                                        const MeshPlan& plan, SolveCost* cost);

// Quasi-TEM figures of a solved single line (1×1 matrices): impedance in ohms and
// effective permittivity.
double line_impedance_ohm(double c_f_per_m, double c_air_f_per_m);
double effective_permittivity(double c_f_per_m, double c_air_f_per_m);

}  // namespace analysis
