#include "tolerance/sensitivity.h"
#include "i18n/tr.h"

#include <algorithm>
#include <cmath>

#include "tolerance/board_field.h"

namespace tolerance {
namespace {

using analysis::CapacitanceMatrices;

// A matrix pair's derivative along one parameter.
struct MatrixSlope {
  Eigen::MatrixXd c, c_air;
};

// How the made board itself moves along a parameter (its layout, its
// substrate, its etch), beside the matrices.
using BoardMove = std::function<void(MadeBoard&, double eps)>;

// The board moved by ε along one parameter: the board by `change`, the
// matrices linear in ε.
Perturbed along(const MadeBoard& b0, const CapacitanceMatrices& m0, const MatrixSlope& d, BoardMove change) {
  return [&b0, &m0, d, change](double eps) {
    MadeBoard b = b0;
    if (eps != 0.0) change(b, eps);
    return std::make_pair(b, CapacitanceMatrices{m0.c_f_per_m + eps * d.c, m0.c_air_f_per_m + eps * d.c_air});
  };
}

}  // namespace

EdgeSlope edge_slope(const BandEdges& at, const Perturbed& move, double eps,
                     const analysis::AnalysisSettings& settings) {
  const auto [b0, m0] = move(0.0);
  const auto [b_p, m_p] = move(eps);
  const auto [b_m, m_m] = move(-eps);
  const std::vector<double> edges = {at.lo_mhz, at.hi_mhz};
  const std::vector<double> gp = lossless_s21_db(b_p, m_p, edges, settings);
  const std::vector<double> gm = lossless_s21_db(b_m, m_m, edges, settings);
  const double hf = 1e-5 * (at.hi_mhz - at.lo_mhz);
  const std::vector<double> gf =
      lossless_s21_db(b0, m0, {at.lo_mhz - hf, at.lo_mhz + hf, at.hi_mhz - hf, at.hi_mhz + hf}, settings);
  EdgeSlope s;
  const double dlo_df = (gf[1] - gf[0]) / (2.0 * hf), dhi_df = (gf[3] - gf[2]) / (2.0 * hf);
  s.lo = -((gp[0] - gm[0]) / (2.0 * eps)) / dlo_df;
  s.hi = -((gp[1] - gm[1]) / (2.0 * eps)) / dhi_df;
  return s;
}

Sensitivity sensitivity(const board::FilterLayout& layout, const board::Substrate& substrate,
                        const analysis::RequestedBand& band, const analysis::AnalysisSettings& settings,
                        const analysis::MeshOptions& mesh) {
  Sensitivity out;
  out.level_db = judge_level_db(band);
  const MadeBoard b0 = as_drawn(layout, substrate);
  const analysis::CrossSection xs0 = deviated_section(layout, substrate, {});
  const analysis::MeshPlan plan = analysis::plan_mesh(xs0, mesh);
  const CapacitanceMatrices m0 = analysis::solve_cross_section(xs0, mesh, plan);
  if (m0.c_f_per_m.rows() != layout.n()) {
    out.error = i18n::tr("поперечное сечение полосков не решается");
    return out;
  }
  const double f0 = analysis::centre_mhz(band);
  out.edges = find_edges(b0, m0, band, settings, 1e-9 * f0, 201);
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
  auto of = [&](const MatrixSlope& d, const BoardMove& change) {
    // ε so that the matrices move by about 1e-6 of themselves.
    const double scale = std::max(d.c.cwiseAbs().maxCoeff(), 1e-300);
    const double eps = 1e-6 * m0.c_f_per_m.cwiseAbs().maxCoeff() / scale;
    return edge_slope(out.edges, along(b0, m0, d, change), eps, settings);
  };
  const MatrixSlope d_er = slope([](analysis::CrossSection& x, double s) { x.er += s; }, 0.02, true);
  const MatrixSlope d_h = slope([](analysis::CrossSection& x, double s) { x.h_mm += s; }, 0.005 * xs0.h_mm, true);
  out.er = of(d_er, [](MadeBoard& b, double e) { b.substrate.er += e; });
  out.h_mm = of(d_h, [](MadeBoard& b, double e) { b.substrate.h_mm += e; });
  MatrixSlope d_etch{Eigen::MatrixXd::Zero(layout.n(), layout.n()), Eigen::MatrixXd::Zero(layout.n(), layout.n())};
  for (int i = 0; i < layout.n(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double step = std::max(0.005 * xs0.width_mm[k], 1e-3);
    const MatrixSlope d = slope([k](analysis::CrossSection& x, double s) { x.width_mm[k] += s; }, step, true);
    out.width_mm.push_back(of(d, [k](MadeBoard& b, double e) { b.layout.width_mm[k] += e; }));
    d_etch.c -= d.c;
    d_etch.c_air -= d.c_air;
  }
  for (int i = 0; i + 1 < layout.n(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double step = std::max(0.005 * xs0.gap_mm[k], 1e-3);
    const MatrixSlope d = slope([k](analysis::CrossSection& x, double s) { x.gap_mm[k] += s; }, step, true);
    out.gap_mm.push_back(of(d, [k](MadeBoard& b, double e) { b.layout.gap_mm[k] += e; }));
    d_etch.c += d.c;
    d_etch.c_air += d.c_air;
  }
  out.etch_mm = of(d_etch, [](MadeBoard& b, double e) {
    b.layout = etched(b.layout, e);
    b.etch_mm += e;
  });
  // Copper per µm: the strips' thickness (the lossless network sees it in
  // the matrices only).
  const bool thick = xs0.t_mm >= 2e-3;
  const MatrixSlope d_t = slope([](analysis::CrossSection& x, double s) { x.t_mm += s; }, 1e-3, thick);
  out.copper_um = of(MatrixSlope{d_t.c * 1e-3, d_t.c_air * 1e-3}, [](MadeBoard& b, double e) { b.substrate.copper_um += e; });
  // The lumped parts: the network alone.
  const MatrixSlope none{Eigen::MatrixXd::Zero(layout.n(), layout.n()), Eigen::MatrixXd::Zero(layout.n(), layout.n())};
  auto lumped = [&](const BoardMove& change, double eps) {
    return edge_slope(out.edges, along(b0, m0, none, change), eps, settings);
  };
  out.cs_pf = lumped(
      [](MadeBoard& b, double e) {
        b.layout.cs_pf += e;
        for (double& c : b.layout.cs_strip_pf) c += e;
      },
      1e-5 * std::max(layout.cs_pf, 0.1));
  out.tap_h1_mm = lumped([](MadeBoard& b, double e) { b.layout.tap_h1_mm += e; }, 1e-5 * layout.length_mm);
  out.tap_hn_mm = lumped([](MadeBoard& b, double e) { b.layout.tap_hn_mm += e; }, 1e-5 * layout.length_mm);
  return out;
}

}  // namespace tolerance
