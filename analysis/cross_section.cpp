#include "analysis/cross_section.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <numbers>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "analysis/grid_cholesky.h"

namespace analysis {
namespace {

// Mesh lines through the sorted breakpoints, cell size given by `size_at` (all in h):
// the lines between consecutive breakpoints sit at equal steps of the integral of
// 1/size, so that they move smoothly with the breakpoints. The integral is sampled
// densest at the breakpoints, where the size is smallest.
// With `counts` holding one count per interval, those counts are used; otherwise
// each interval gets the integral rounded up, and `counts` is set to them.
template <typename SizeAt>
std::vector<double> graded_lines(std::vector<double> breakpoints, SizeAt size_at,
                                 std::vector<int>& counts) {
  constexpr int SAMPLES = 512;
  std::sort(breakpoints.begin(), breakpoints.end());
  breakpoints.erase(std::unique(breakpoints.begin(), breakpoints.end(),
                                [](double a, double b) { return b - a < 1e-9; }),
                    breakpoints.end());
  const bool given = counts.size() + 1 == breakpoints.size();
  if (!given) counts.assign(breakpoints.size() - 1, 0);
  std::vector<double> lines{breakpoints.front()};
  std::vector<double> pos(SAMPLES + 1), cum(SAMPLES + 1);
  for (std::size_t b = 0; b + 1 < breakpoints.size(); ++b) {
    const double a = breakpoints[b], z = breakpoints[b + 1];
    for (int k = 0; k <= SAMPLES; ++k)
      pos[k] = a + (z - a) * 0.5 * (1.0 - std::cos(std::numbers::pi * k / SAMPLES));
    cum[0] = 0.0;
    double prev = 1.0 / size_at(a);
    for (int k = 1; k <= SAMPLES; ++k) {
      const double cur = 1.0 / size_at(pos[k]);
      cum[k] = cum[k - 1] + 0.5 * (prev + cur) * (pos[k] - pos[k - 1]);
      prev = cur;
    }
    const int cells = given ? counts[b]
                            : std::max(1, static_cast<int>(std::ceil(cum[SAMPLES] - 1e-9)));
    counts[b] = cells;
    int k = 0;
    for (int c = 1; c < cells; ++c) {
      const double target = cum[SAMPLES] * c / cells;
      while (k < SAMPLES - 1 && cum[k + 1] < target) ++k;
      const double frac = (target - cum[k]) / (cum[k + 1] - cum[k]);
      lines.push_back(pos[k] + frac * (pos[k + 1] - pos[k]));
    }
    lines.push_back(z);
  }
  return lines;
}

// Every cell of `lines` cut into `parts` equal cells.
std::vector<double> subdivide(const std::vector<double>& lines, int parts) {
  std::vector<double> out;
  out.reserve((lines.size() - 1) * parts + 1);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    for (int p = 0; p < parts; ++p)
      out.push_back(lines[i] + (lines[i + 1] - lines[i]) * p / parts);
  out.push_back(lines.back());
  return out;
}

double distance_to(const std::vector<double>& keys, double x) {
  double d = std::numeric_limits<double>::infinity();
  for (double k : keys) d = std::min(d, std::fabs(x - k));
  return d;
}

struct Geometry {
  int n = 0;
  std::vector<double> left_h, right_h;  // strip edges, in h
  double t_h = 0.0;
};

struct Mesh {
  std::vector<double> x, y;  // in h; y = 0 ground, y = 1 slab top
};

// Most nodes of the base mesh; a wider layout gets longer cells over its strips.
constexpr std::size_t MAX_BASE_NODES = 20000;

// The base mesh; `plan` as for graded_lines: used when it fits, else set.
Mesh base_mesh(const Geometry& g, const MeshOptions& m, MeshPlan& plan) {
  const double core_cell = 1.0 / m.cells_per_h;
  double min_feature = g.right_h[0] - g.left_h[0];
  for (int k = 0; k < g.n; ++k) min_feature = std::min(min_feature, g.right_h[k] - g.left_h[k]);
  for (int k = 0; k + 1 < g.n; ++k) min_feature = std::min(min_feature, g.left_h[k + 1] - g.right_h[k]);
  const double edge_cell = std::min({m.edge_cell_h, min_feature / 4.0, core_cell});
  const double grow = m.growth - 1.0;

  // Across: fine at every edge, at most core_cell over the strips and one h beside
  // them, then growing on to the far boundary.
  std::vector<double> xkeys;
  for (int k = 0; k < g.n; ++k) {
    xkeys.push_back(g.left_h[k]);
    xkeys.push_back(g.right_h[k]);
  }
  const double core_lo = g.left_h.front() - 1.0, core_hi = g.right_h.back() + 1.0;
  // A wide layout's field reaches out in proportion to its span: the boundary stands
  // far_h slab heights or ten spans away, whichever is farther.
  const double far = std::max(m.far_h, 10.0 * (g.right_h.back() - g.left_h.front()));
  const double x_lo = g.left_h.front() - far, x_hi = g.right_h.back() + far;
  double core_cell_x = plan.core_cell_x > 0.0 ? plan.core_cell_x : core_cell;
  auto x_size = [&](double x) {
    const double outside = std::max({0.0, core_lo - x, x - core_hi});
    return std::min(edge_cell + grow * distance_to(xkeys, x), core_cell_x + grow * outside);
  };
  std::vector<double> xb{x_lo, core_lo};
  xb.insert(xb.end(), xkeys.begin(), xkeys.end());
  xb.push_back(core_hi);
  xb.push_back(x_hi);

  // Upward: fine at the slab top (and the strips' top), at most core_cell up to 2 h.
  std::vector<double> ykeys{1.0};
  if (g.t_h > 0.0) ykeys.push_back(1.0 + g.t_h);
  const double y_core = 2.0 + g.t_h, y_hi = 1.0 + g.t_h + far;
  auto y_size = [&](double y) {
    const double outside = std::max(0.0, y - y_core);
    return std::min(edge_cell + grow * distance_to(ykeys, y), core_cell + grow * outside);
  };
  std::vector<double> yb{0.0};
  yb.insert(yb.end(), ykeys.begin(), ykeys.end());
  yb.push_back(y_core);
  yb.push_back(y_hi);
  Mesh mesh;
  // The x breakpoints are distinct: features are at least MIN_FEATURE_H apart.
  const bool given = plan.core_cell_x > 0.0 && plan.x_cells.size() + 1 == xb.size();
  mesh.y = graded_lines(yb, y_size, plan.y_cells);
  if (given) {
    mesh.x = graded_lines(xb, x_size, plan.x_cells);
    return mesh;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {  // each one 1.5 times longer cells
    plan.x_cells.clear();
    mesh.x = graded_lines(xb, x_size, plan.x_cells);
    if (mesh.x.size() * mesh.y.size() <= MAX_BASE_NODES) break;
    core_cell_x *= 1.5;
  }
  plan.core_cell_x = core_cell_x;
  return mesh;
}


// Maxwell capacitance matrices of the strips on `mesh`, in units of eps0, for a slab
// of each permittivity in `ers`. Nodes: the ground row y = 0 and the far boundary at
// potential 0, strip nodes at their strip's potential, the rest unknown. The
// five-point finite-volume scheme takes each face's permittivity from the cells it
// crosses; the interface lies on a mesh line. One symbolic factorisation serves
// every permittivity, since the pattern does not depend on it (GridCholesky keeps
// it for the whole process).
std::vector<Eigen::MatrixXd> solve_mesh(const Geometry& g, const Mesh& mesh,
                                        const std::vector<double>& ers, SolveCost* cost) {
  const int nx = static_cast<int>(mesh.x.size()), ny = static_cast<int>(mesh.y.size());
  auto node = [nx](int i, int j) { return j * nx + i; };
  constexpr double TOL = 1e-9;

  // Owner of each node: -2 fixed at zero, -1 free, k on strip k.
  std::vector<int> owner(static_cast<std::size_t>(nx) * ny, -1);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      int o = -1;
      if (j == 0 || j == ny - 1 || i == 0 || i == nx - 1) o = -2;
      const double y = mesh.y[j];
      if (o == -1 && y > 1.0 - TOL && y < 1.0 + g.t_h + TOL) {
        for (int k = 0; k < g.n; ++k)
          if (mesh.x[i] > g.left_h[k] - TOL && mesh.x[i] < g.right_h[k] + TOL) o = k;
      }
      owner[node(i, j)] = o;
    }
  std::vector<int> index(owner.size(), -1);
  int unknowns = 0;
  for (std::size_t p = 0; p < owner.size(); ++p)
    if (owner[p] == -1) index[p] = unknowns++;

  // Every face between two nodes as its weight in air plus the slab's share, which
  // the permittivity multiplies.
  struct Face { int p, q; double w_air, w_slab; };
  std::vector<Face> faces;
  faces.reserve(2 * owner.size());
  auto below_top = [&](int j) { return mesh.y[j + 1] <= 1.0 + TOL; };  // row j is slab
  for (int j = 1; j + 1 < ny; ++j) {
    const double half_s = 0.5 * (mesh.y[j] - mesh.y[j - 1]), half_n = 0.5 * (mesh.y[j + 1] - mesh.y[j]);
    const double air = (below_top(j - 1) ? 0.0 : half_s) + (below_top(j) ? 0.0 : half_n);
    const double slab = (below_top(j - 1) ? half_s : 0.0) + (below_top(j) ? half_n : 0.0);
    for (int i = 0; i + 1 < nx; ++i) {
      const double dx = mesh.x[i + 1] - mesh.x[i];
      faces.push_back({node(i, j), node(i + 1, j), air / dx, slab / dx});
    }
  }
  for (int j = 0; j + 1 < ny; ++j) {
    const double dy = mesh.y[j + 1] - mesh.y[j];
    const bool slab = below_top(j);
    for (int i = 1; i + 1 < nx; ++i) {
      const double w = 0.5 * (mesh.x[i + 1] - mesh.x[i - 1]) / dy;
      faces.push_back({node(i, j), node(i, j + 1), slab ? 0.0 : w, slab ? w : 0.0});
    }
  }
  std::vector<Eigen::MatrixXd> out;
  GridPattern pattern{nx, ny, index};
  GridCholesky cholesky(pattern);
  GridMatrix a;
  for (std::size_t e = 0; e < ers.size(); ++e) {
    const double er = ers[e];
    a.face.assign(2 * owner.size(), 0.0);
    a.diagonal.assign(static_cast<std::size_t>(unknowns), 0.0);
    // The charge on strip s with strip k at 1 V is the flux leaving its nodes:
    // C = D - R^T phi, with D the strips' direct faces (to held nodes and to free
    // ones), R the right-hand sides (strip k's faces to free nodes) and phi the free
    // potentials, A phi = R. With A = L L^T, R^T A^-1 R = Y^T Y for Y = L^-1 R: the
    // forward pass alone, done front by front inside the elimination (no factor
    // kept), gives the symmetric matrix, without the backward pass.
    Eigen::MatrixXd c = Eigen::MatrixXd::Zero(g.n, g.n);
    RowMajorMatrix y = RowMajorMatrix::Zero(unknowns, g.n);
    for (const Face& f : faces) {
      const double w = f.w_air + er * f.w_slab;
      const int op = owner[f.p], oq = owner[f.q];
      a.face[f.q == f.p + 1 ? f.p : owner.size() + f.p] = w;
      if (op == -1) a.diagonal[index[f.p]] += w;
      if (oq == -1) a.diagonal[index[f.q]] += w;
      if (op >= 0 && op != oq) c(op, op) += w;
      if (oq >= 0 && op != oq) c(oq, oq) += w;
      if (op >= 0 && oq >= 0 && op != oq) {
        c(op, oq) -= w;
        c(oq, op) -= w;
      }
      if (op == -1 && oq >= 0) y(index[f.p], oq) += w;
      if (oq == -1 && op >= 0) y(index[f.q], op) += w;
    }
    if (!cholesky.forward_eliminate(a, y)) return {};
    c.noalias() -= y.transpose() * y;
    if (cost) {
      cost->unknowns += unknowns;
      cost->factor_nonzeros += cholesky.factor_nonzeros();
      cost->factor_flops += cholesky.factor_flops();
      cost->solve_flops += cholesky.forward_flops_done();
    }
    out.push_back(c);
  }
  return out;
}

// The cores this process may run on (its affinity mask, as taskset sets it).
unsigned usable_cores() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// The matrices for each permittivity, extrapolated to zero cell size over the base
// mesh and its copies with every cell cut in 2, 3, ... parts. The error of the
// scheme goes as a d + b d^2 + ... in the cell size d (first order from the singular
// field at the strip edges), so the polynomial through the levels' results, taken at
// d = 0, removes one more term with every level (Richardson).
//
// Every level and every permittivity is a factorisation of its own, and they are
// independent: they run side by side, one thread each, and are summed in a fixed
// order afterwards, so the result does not depend on which finishes first.
std::vector<Eigen::MatrixXd> extrapolated(const Geometry& g, const Mesh& base,
                                          const std::vector<double>& ers, int levels,
                                          SolveCost* cost) {
  std::vector<Mesh> meshes;
  for (int l = 1; l <= levels; ++l) meshes.push_back({subdivide(base.x, l), subdivide(base.y, l)});
  // A small mesh (the coarse one of an optimisation loop) solves faster than a
  // thread starts; on a single core threads only take turns, each pushing the
  // others' factors out of the cache.
  constexpr std::size_t SIDE_BY_SIDE_NODES = 10000;
  const Mesh& finest = meshes.back();
  const auto policy = finest.x.size() * finest.y.size() >= SIDE_BY_SIDE_NODES &&
                              usable_cores() > 1
                          ? std::launch::async
                          : std::launch::deferred;
  // A large mesh solves each permittivity in a thread of its own; a small one
  // solves them in turn, sharing the symbolic factorisation.
  const bool side_by_side = policy == std::launch::async;
  std::vector<std::future<std::vector<Eigen::MatrixXd>>> solves;
  std::vector<SolveCost> costs(static_cast<std::size_t>(levels) * ers.size());
  SolveCost* task_cost = costs.data();
  for (int l = 1; l <= levels; ++l) {
    const Mesh& mesh = meshes[static_cast<std::size_t>(l - 1)];
    if (side_by_side) {
      for (double er : ers)
        solves.push_back(std::async(policy, [&g, &mesh, er, c = cost ? task_cost++ : nullptr] {
          return solve_mesh(g, mesh, {er}, c);
        }));
    } else {
      solves.push_back(std::async(policy, [&g, &mesh, &ers, c = cost ? task_cost++ : nullptr] {
        return solve_mesh(g, mesh, ers, c);
      }));
    }
  }

  std::vector<Eigen::MatrixXd> out(ers.size(), Eigen::MatrixXd::Zero(g.n, g.n));
  bool failed = false;
  std::size_t task = 0;
  for (int l = 1; l <= levels; ++l) {
    // Lagrange weight of level l at d = 0 over the cell sizes d_m = 1/m, m = 1..levels.
    double weight = 1.0;
    for (int m = 1; m <= levels; ++m)
      if (m != l) weight *= (0.0 - 1.0 / m) / (1.0 / l - 1.0 / m);
    std::vector<Eigen::MatrixXd> sol;
    if (side_by_side) {
      for (std::size_t e = 0; e < ers.size(); ++e) {
        std::vector<Eigen::MatrixXd> one = solves[task++].get();
        if (one.size() == 1) sol.push_back(std::move(one[0]));
      }
    } else {
      sol = solves[task++].get();
    }
    if (sol.size() != ers.size()) {
      failed = true;
      continue;
    }
    for (std::size_t e = 0; e < ers.size(); ++e) out[e] += weight * sol[e];
  }
  if (cost)
    for (const SolveCost& c : costs) {
      cost->unknowns += c.unknowns;
      cost->factor_nonzeros += c.factor_nonzeros;
      cost->factor_flops += c.factor_flops;
      cost->solve_flops += c.solve_flops;
    }
  if (failed) return {};
  return out;
}

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

// About 6 ms for eight strips; self capacitances some 2 % and mutual ones some 7 %
// below the fine mesh's, but smooth in the dimensions.
MeshOptions coarse_mesh() {
  MeshOptions m;
  m.cells_per_h = 2.0;
  m.edge_cell_h = 0.2;
  m.growth = 2.5;
  m.levels = 2;
  return m;
}

// About 0.1 % from the converged solution: the defaults.
MeshOptions fine_mesh() { return {}; }

CrossSectionCheck check_cross_section(const CrossSection& xs) {
  const std::size_t n = xs.width_mm.size();
  if (n < 1) return CrossSectionCheck::no_strips;
  if (n > static_cast<std::size_t>(MAX_STRIPS)) return CrossSectionCheck::too_many_strips;
  if (xs.gap_mm.size() != n - 1) return CrossSectionCheck::gap_count;
  if (!std::isfinite(xs.er) || xs.er < 1.0 || xs.er > 100.0 || !finite_positive(xs.h_mm))
    return CrossSectionCheck::bad_substrate;
  if (!std::isfinite(xs.t_mm) || xs.t_mm < 0.0 || xs.t_mm > xs.h_mm)
    return CrossSectionCheck::bad_thickness;
  auto in_range = [&](double v) {
    return std::isfinite(v) && v >= MIN_FEATURE_H * xs.h_mm && v <= MAX_FEATURE_H * xs.h_mm;
  };
  for (double w : xs.width_mm)
    if (!in_range(w)) return CrossSectionCheck::bad_width;
  for (double s : xs.gap_mm)
    if (!in_range(s)) return CrossSectionCheck::bad_gap;
  return CrossSectionCheck::ok;
}

namespace {

bool usable(const MeshOptions& mesh) {
  return mesh.cells_per_h >= 1.0 && mesh.cells_per_h <= 200.0 && mesh.edge_cell_h > 1e-4 &&
         mesh.edge_cell_h <= 1.0 && mesh.growth > 1.01 && mesh.growth <= 3.0 &&
         mesh.far_h >= 2.0 && mesh.far_h <= 10000.0 && mesh.levels >= 1 && mesh.levels <= 4;
}

Geometry geometry_of(const CrossSection& xs) {
  Geometry g;
  g.n = static_cast<int>(xs.width_mm.size());
  g.t_h = xs.t_mm / xs.h_mm;
  double x = 0.0;
  for (int k = 0; k < g.n; ++k) {
    if (k > 0) x += xs.gap_mm[k - 1] / xs.h_mm;
    g.left_h.push_back(x);
    x += xs.width_mm[k] / xs.h_mm;
    g.right_h.push_back(x);
  }
  return g;
}

}  // namespace

MeshPlan plan_mesh(const CrossSection& xs, const MeshOptions& mesh) {
  MeshPlan plan;
  if (check_cross_section(xs) != CrossSectionCheck::ok || !usable(mesh)) return plan;
  base_mesh(geometry_of(xs), mesh, plan);
  return plan;
}

CapacitanceMatrices solve_cross_section(const CrossSection& xs, const MeshOptions& mesh) {
  return solve_cross_section(xs, mesh, MeshPlan{});
}

CapacitanceMatrices solve_cross_section(const CrossSection& xs, const MeshOptions& mesh,
                                        const MeshPlan& plan) {
  return solve_cross_section(xs, mesh, plan, nullptr);
}

SolveCost solve_cost(const CrossSection& xs, const MeshOptions& mesh) {
  SolveCost cost;
  solve_cross_section(xs, mesh, MeshPlan{}, &cost);
  return cost;
}

CapacitanceMatrices solve_cross_section(const CrossSection& xs, const MeshOptions& mesh,
                                        const MeshPlan& plan, SolveCost* cost) {
  CapacitanceMatrices out;
  if (check_cross_section(xs) != CrossSectionCheck::ok || !usable(mesh)) return out;
  const Geometry g = geometry_of(xs);
  MeshPlan used = plan;
  const Mesh base = base_mesh(g, mesh, used);
  const std::vector<Eigen::MatrixXd> c = extrapolated(g, base, {xs.er, 1.0}, mesh.levels, cost);
  if (c.size() != 2 || !c[0].allFinite() || !c[1].allFinite()) return out;
  out.c_f_per_m = EPS0_F_PER_M * c[0];
  out.c_air_f_per_m = EPS0_F_PER_M * c[1];
  return out;
}

double line_impedance_ohm(double c_f_per_m, double c_air_f_per_m) {
  return 1.0 / (C0_M_PER_S * std::sqrt(c_f_per_m * c_air_f_per_m));
}

double effective_permittivity(double c_f_per_m, double c_air_f_per_m) {
  return c_f_per_m / c_air_f_per_m;
}

}  // namespace analysis
