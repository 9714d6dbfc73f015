#include "accurate/fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "accurate/check.h"
#include "analysis/response.h"

namespace accurate {

std::vector<FitPoint> fit_points(const Band& b, int nodes, double skirt_floor_db, bool edge_level_targets) {
  std::vector<FitPoint> pts;
  // Chebyshev nodes of the band crowd towards its edges, where the response
  // turns fastest.
  // 5N + 3 of them: a count sharing no factor with the ripple's period
  // (2N extremes over the band), or the nodes would all fall on the same
  // phase of the ideal ripple and miss a response rippling between them.
  const int m = nodes;
  auto add = [&](double omega, double weight) {
    const double f = band_frequency_mhz(b, omega);
    pts.push_back({f, std::max(analysis::ideal_s21_db(b, f), -60.0), weight, std::abs(omega) <= 1.0,
                   omega});
  };
  for (int j = 0; j < m; ++j) add(std::cos(std::numbers::pi * (j + 0.5) / m), 4.0);
  add(-1.0, 4.0);
  add(1.0, 4.0);
  // Out of the band, so that no resonance wanders off while the in-band fit
  // still looks good: one-sided, a skirt may fall faster than the lumped
  // prototype's (a comb-line's does above the band, where the couplings
  // beyond the next strip put a zero of transmission). It may not pass above
  // the prototype's by more than the margin, or above the floor where that
  // is higher, and never above the edge level: a resonance that leaves the
  // band shows as a narrow lobe beside it, so the points lie densely there,
  // at fractions of the bandwidth beyond each edge. The slower lower skirt
  // of a comb-line (tens of dB above the prototype's an octave off) is its
  // nature, not a miss: held to the prototype's margin, it pulls the whole
  // pass band out of shape.
  const double f0 = analysis::centre_mhz(b), fbw = analysis::fractional_bandwidth(b);
  const double bw = b.f_high_mhz - b.f_low_mhz;
  const double level = analysis::edge_level_db(b);
  auto add_skirt = [&](double f, bool guard, double margin_db) {
    const double ideal_db = analysis::ideal_s21_db(b, f);
    const double ceiling = guard ? level : std::min(level, std::max(skirt_floor_db, ideal_db + margin_db));
    // The guard beside the edge weighs as much as the band; so does every
    // point held at the edge level where those count as targets, and then
    // the minimax stage allows them no excess.
    const bool target = edge_level_targets && ceiling >= level;
    pts.push_back({f, std::max(ideal_db, -60.0), guard || target ? 4.0 : 1.0, false, (f / f0 - f0 / f) / fbw,
                   ceiling, target, !guard && ceiling >= level});
  };
  for (double d : {EDGE_GUARD, 0.05, 0.075, 0.1, 0.125, 0.15, 0.2, 0.3, 0.5}) {
    add_skirt(b.f_low_mhz - d * bw, d <= EDGE_GUARD, NEAR_SKIRT_MARGIN_DB);
    add_skirt(b.f_high_mhz + d * bw, d <= EDGE_GUARD, NEAR_SKIRT_MARGIN_DB);
  }
  for (double omega : {1.4, 2.0, 3.0}) {
    add_skirt(band_frequency_mhz(b, -omega), false, SKIRT_MARGIN_DB);
    add_skirt(band_frequency_mhz(b, omega), false, SKIRT_MARGIN_DB);
  }
  return pts;
}

Objective::Objective(const Request& rq, const Shape& sh, MatricesAt matrices)
    : rq_(rq), sh_(sh), matrices_(std::move(matrices)),
      pts_(fit_points(rq.band, 5 * rq.band.n + 3, rq.skirt_floor_db, rq.rules.edge_level_points_are_targets)),
      lawson_(pts_.size(), 1.0) {
  for (const auto& p : pts_) f_mhz_.push_back(p.f_mhz);
}

void Objective::reweight(const Eigen::VectorXd& x) {
  const Eigen::VectorXd r = (*this)(x);
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = 0; i < pts_.size(); ++i)
    if (pts_[i].in_band) {
      lawson_[i] *= std::abs(r[static_cast<Eigen::Index>(i)]) / std::sqrt(lawson_[i]);
      sum += lawson_[i];
      ++count;
    }
  if (!(sum > 0.0)) return;
  for (std::size_t i = 0; i < pts_.size(); ++i)
    if (pts_[i].in_band) lawson_[i] = std::max(lawson_[i] * count / sum, 0.05);
}

Eigen::VectorXd Objective::operator()(const Eigen::VectorXd& x) const {
  const board::FilterLayout lay = layout_of(rq_, sh_, x);
  const Sweep sw = sweep(rq_, lay, matrices_(x), f_mhz_);
  const int pulls = sh_.inner();
  Eigen::VectorXd r(static_cast<Eigen::Index>(pts_.size()) + pulls);
  if (sw.s21_db.size() != pts_.size()) return Eigen::VectorXd::Constant(r.size(), 1e3);
  for (std::size_t i = 0; i < pts_.size(); ++i) {
    const double db = std::max(sw.s21_db[i], -60.0);
    const double miss = pts_[i].in_band ? db - pts_[i].ideal_db : std::max(0.0, db - pts_[i].ceiling_db);
    // Such a point weighs otherwise when the skirt points at the edge level
    // count as targets: only a miss there tells the two rules apart.
    if (miss > 0.0 && pts_[i].at_edge_level && rq_.trace) rq_.trace->edge_level_points_missed = true;
    r[static_cast<Eigen::Index>(i)] = pts_[i].weight * std::sqrt(lawson_[i]) * miss;
  }
  // A weak pull of the inner widths towards the width for z_res keeps the
  // width/Cs freedom from drifting.
  for (int i = 1; i <= pulls; ++i)
    r[static_cast<Eigen::Index>(pts_.size()) + i - 1] = PULL_WEIGHT * (x[i] - std::log(rq_.w_z_mm));
  return r;
}

double cost_of(const Eigen::VectorXd& r) { return 0.5 * r.squaredNorm(); }

MinimaxMisses::MinimaxMisses(const Request& rq)
    : pts(fit_points(rq.band, 10 * rq.band.n + 7, rq.skirt_floor_db, rq.rules.edge_level_points_are_targets)),
      edge_level_db(analysis::edge_level_db(rq.band)) {
  for (const auto& p : pts) {
    f_mhz.push_back(p.f_mhz);
    one_sided.push_back(!p.in_band);
  }
}

void MinimaxMisses::allow(const Eigen::VectorXd& r, SearchTrace* trace) {
  allowance.assign(pts.size(), 0.0);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double miss = r[static_cast<Eigen::Index>(i)];
    if (trace && one_sided[i] && miss > 0.0 && pts[i].ceiling_db >= edge_level_db) trace->edge_level_points_missed = true;
    if (one_sided[i] && !pts[i].target) allowance[i] = std::max(miss, 0.0);
  }
}

Eigen::VectorXd MinimaxMisses::operator()(const Request& rq, const board::FilterLayout& lay,
                                          const analysis::CapacitanceMatrices& m) const {
  const Sweep sw = sweep(rq, lay, m, f_mhz);
  Eigen::VectorXd r(static_cast<Eigen::Index>(pts.size()));
  if (sw.s21_db.size() != pts.size()) return Eigen::VectorXd::Constant(r.size(), 1e3);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double db = std::max(sw.s21_db[i], -60.0);
    r[static_cast<Eigen::Index>(i)] =
        pts[i].in_band ? db - pts[i].ideal_db
                       : db - pts[i].ceiling_db - (allowance.empty() ? 0.0 : allowance[i]);
  }
  return r;
}

double MinimaxMisses::worst(const Eigen::VectorXd& r) const {
  double w = 0.0;
  for (Eigen::Index i = 0; i < r.size(); ++i)
    if (!one_sided[static_cast<std::size_t>(i)]) w = std::max(w, std::abs(r[i]));
  return w;
}

}  // namespace accurate
