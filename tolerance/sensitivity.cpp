#include "tolerance/sensitivity.h"
#include "i18n/tr.h"

#include <algorithm>
#include <cmath>

namespace tolerance {
namespace {

using analysis::CapacitanceMatrices;

// A matrix pair's derivative along one parameter, and the board moved by ε
// along it (the matrices linear in ε).
struct MatrixSlope {
  Eigen::MatrixXd c, c_air;
};

Perturbed along(const board::FilterLayout& layout, const CapacitanceMatrices& m0, const MatrixSlope& d) {
  return [&layout, &m0, d](double eps) {
    return std::make_pair(layout, CapacitanceMatrices{m0.c_f_per_m + eps * d.c, m0.c_air_f_per_m + eps * d.c_air});
  };
}

}  // namespace

EdgeSlope edge_slope(const board::Substrate& lossless, const analysis::RequestedBand& band, const BandEdges& at,
                     const Perturbed& move, double eps) {
  (void)band;
  const auto [lay0, m0] = move(0.0);
  const auto [lay_p, m_p] = move(eps);
  const auto [lay_m, m_m] = move(-eps);
  const std::vector<double> edges = {at.lo_mhz, at.hi_mhz};
  const std::vector<double> gp = lossless_s21_db(lay_p, lossless, m_p, edges);
  const std::vector<double> gm = lossless_s21_db(lay_m, lossless, m_m, edges);
  const double hf = 1e-5 * (at.hi_mhz - at.lo_mhz);
  const std::vector<double> gf =
      lossless_s21_db(lay0, lossless, m0, {at.lo_mhz - hf, at.lo_mhz + hf, at.hi_mhz - hf, at.hi_mhz + hf});
  EdgeSlope s;
  const double dlo_df = (gf[1] - gf[0]) / (2.0 * hf), dhi_df = (gf[3] - gf[2]) / (2.0 * hf);
  s.lo = -((gp[0] - gm[0]) / (2.0 * eps)) / dlo_df;
  s.hi = -((gp[1] - gm[1]) / (2.0 * eps)) / dhi_df;
  return s;
}

Sensitivity sensitivity(const board::FilterLayout& layout, const board::Substrate& substrate,
                        const analysis::RequestedBand& band, const analysis::MeshOptions& mesh) {
  Sensitivity out;
  out.level_db = judge_level_db(band);
  board::Substrate lossless = substrate;
  lossless.tand = 0.0;
  analysis::CrossSection xs0;
  xs0.er = substrate.er;
  xs0.h_mm = substrate.h_mm;
  xs0.t_mm = substrate.copper_um / 1000.0;
  xs0.width_mm = layout.width_mm;
  xs0.gap_mm = layout.gap_mm;
  const analysis::MeshPlan plan = analysis::plan_mesh(xs0, mesh);
  const CapacitanceMatrices m0 = analysis::solve_cross_section(xs0, mesh, plan);
  if (m0.c_f_per_m.rows() != layout.n()) {
    out.error = i18n::tr("поперечное сечение полосков не решается");
    return out;
  }
  const double f0 = analysis::centre_mhz(band);
  out.edges = find_edges(layout, lossless, m0, band, 1e-9 * f0, 201);
  if (!out.edges.found) {
    out.error = i18n::tr("АЧХ не достигает уровня края полосы");
    return out;
  }
  // ∂C/∂p from the cross-section moved by ±step (one-sided from a
  // zero-thickness copper, which has no thinner side).
  auto slope = [&](const std::function<void(analysis::CrossSection&, double)>& set, double step, bool central) {
    analysis::CrossSection p = xs0, m = xs0;
    set(p, step);
    if (central) set(m, -step);
    const CapacitanceMatrices cp = analysis::solve_cross_section(p, mesh, plan);
    const CapacitanceMatrices cm = central ? analysis::solve_cross_section(m, mesh, plan) : m0;
    const double span = central ? 2.0 * step : step;
    if (cp.c_f_per_m.rows() != layout.n() || cm.c_f_per_m.rows() != layout.n())
      return MatrixSlope{Eigen::MatrixXd::Constant(layout.n(), layout.n(), std::nan("")),
                         Eigen::MatrixXd::Constant(layout.n(), layout.n(), std::nan(""))};
    return MatrixSlope{(cp.c_f_per_m - cm.c_f_per_m) / span, (cp.c_air_f_per_m - cm.c_air_f_per_m) / span};
  };
  auto of_matrices = [&](const MatrixSlope& d) {
    // ε so that the matrices move by about 1e-6 of themselves.
    const double scale = std::max(d.c.cwiseAbs().maxCoeff(), 1e-300);
    const double eps = 1e-6 * m0.c_f_per_m.cwiseAbs().maxCoeff() / scale;
    return edge_slope(lossless, band, out.edges, along(layout, m0, d), eps);
  };
  const MatrixSlope d_er = slope([](analysis::CrossSection& x, double s) { x.er += s; }, 0.02, true);
  const MatrixSlope d_h = slope([](analysis::CrossSection& x, double s) { x.h_mm += s; }, 0.005 * xs0.h_mm, true);
  out.er = of_matrices(d_er);
  out.h_mm = of_matrices(d_h);
  MatrixSlope d_etch{Eigen::MatrixXd::Zero(layout.n(), layout.n()), Eigen::MatrixXd::Zero(layout.n(), layout.n())};
  for (int i = 0; i < layout.n(); ++i) {
    const double step = std::max(0.005 * xs0.width_mm[static_cast<std::size_t>(i)], 1e-3);
    const MatrixSlope d = slope([i](analysis::CrossSection& x, double s) { x.width_mm[static_cast<std::size_t>(i)] += s; },
                                step, true);
    out.width_mm.push_back(of_matrices(d));
    d_etch.c -= d.c;
    d_etch.c_air -= d.c_air;
  }
  for (int i = 0; i + 1 < layout.n(); ++i) {
    const double step = std::max(0.005 * xs0.gap_mm[static_cast<std::size_t>(i)], 1e-3);
    const MatrixSlope d = slope([i](analysis::CrossSection& x, double s) { x.gap_mm[static_cast<std::size_t>(i)] += s; },
                                step, true);
    out.gap_mm.push_back(of_matrices(d));
    d_etch.c += d.c;
    d_etch.c_air += d.c_air;
  }
  out.etch_mm = of_matrices(d_etch);
  // Copper per µm: the strips' thickness.
  const bool thick = xs0.t_mm >= 2e-3;
  const MatrixSlope d_t = slope([](analysis::CrossSection& x, double s) { x.t_mm += s; }, 1e-3, thick);
  MatrixSlope d_t_um{d_t.c * 1e-3, d_t.c_air * 1e-3};
  out.copper_um = of_matrices(d_t_um);
  // The lumped parts: the network alone.
  auto moved = [&](auto change) -> Perturbed {
    return [&layout, &m0, change](double eps) {
      board::FilterLayout l = layout;
      change(l, eps);
      return std::make_pair(l, m0);
    };
  };
  out.cs_pf = edge_slope(lossless, band, out.edges, moved([](board::FilterLayout& l, double e) {
                           l.cs_pf += e;
                           for (double& c : l.cs_strip_pf) c += e;
                         }),
                         1e-5 * std::max(layout.cs_pf, 0.1));
  out.tap_h1_mm = edge_slope(lossless, band, out.edges,
                             moved([](board::FilterLayout& l, double e) { l.tap_h1_mm += e; }), 1e-5 * layout.length_mm);
  out.tap_hn_mm = edge_slope(lossless, band, out.edges,
                             moved([](board::FilterLayout& l, double e) { l.tap_hn_mm += e; }), 1e-5 * layout.length_mm);
  return out;
}

}  // namespace tolerance
