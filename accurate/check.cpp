#include "accurate/check.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "analysis/board_model.h"

namespace accurate {

Sweep sweep(const Request& rq, const board::FilterLayout& lay,
            const analysis::CapacitanceMatrices& m, const std::vector<double>& f_mhz) {
  std::vector<double> f_hz;
  for (double f : f_mhz) f_hz.push_back(f * 1e6);
  if (rq.trace) {
    ++rq.trace->sweeps;
    rq.trace->sweep_points += static_cast<long>(f_hz.size());
  }
  const analysis::SParameters sp = analysis::model_sparameters(lay, rq.substrate, m, f_hz, rq.network);
  Sweep out;
  out.f_mhz = f_mhz;
  for (const auto& s : sp.s) {
    out.s21_db.push_back(10.0 * std::log10(std::max(std::norm(s(1, 0)), 1e-12)));
    out.s11_db.push_back(10.0 * std::log10(std::max(std::norm(s(0, 0)), 1e-12)));
  }
  return out;
}

Check check(const Request& rq, const board::FilterLayout& lay,
            const analysis::CapacitanceMatrices& m, int points, int in_band_points) {
  const Band& b = rq.band;
  std::vector<double> f;
  const int inside = in_band_points > 1 ? in_band_points : points;
  for (int i = 0; i < inside; ++i)
    f.push_back(b.f_low_mhz + (b.f_high_mhz - b.f_low_mhz) * i / (inside - 1.0));
  const double bw = b.f_high_mhz - b.f_low_mhz;
  for (int i = 0; i < points; ++i) {
    f.push_back(b.f_low_mhz - 0.5 * bw + 0.5 * bw * i / (points - 1.0));
    f.push_back(b.f_high_mhz + 0.5 * bw * i / (points - 1.0));
  }
  // Inside the judge's span (for a band near an octave wide the skirt
  // points would reach below f0/2, or below zero).
  const auto [span_lo, span_hi] = analysis::judge_span_mhz(b);
  f.erase(std::remove_if(f.begin(), f.end(), [&](double x) { return x < span_lo || x > span_hi; }),
          f.end());
  std::sort(f.begin(), f.end());
  f.erase(std::unique(f.begin(), f.end()), f.end());
  const Sweep sw = sweep(rq, lay, m, f);
  Check c;
  c.targets = rq.targets;
  // A layout the field solver or the network refused has no sweep: it meets
  // no target.
  if (f.empty() || sw.s21_db.size() != f.size() || sw.s11_db.size() != f.size()) return c;
  double dev_db = 0.0;
  c.rl_min_db = 1e9;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] < b.f_low_mhz || f[i] > b.f_high_mhz) continue;
    dev_db = std::max(dev_db, std::abs(sw.s21_db[i] - analysis::ideal_s21_db(b, f[i])));
    c.rl_min_db = std::min(c.rl_min_db, -sw.s11_db[i]);
  }
  std::vector<double> f_closed = f, db_closed = sw.s21_db;
  f_closed.insert(f_closed.begin(), f.front());
  db_closed.insert(db_closed.begin(), -400.0);
  f_closed.push_back(f.back());
  db_closed.push_back(-400.0);
  const double level = analysis::edge_level_db(b);
  const analysis::PassBands pb = analysis::pass_bands(b, f_closed, db_closed, level, nullptr);
  double lo = 0.0, hi = 0.0;
  analysis::Edges ideal;
  if (analysis::ideal_edges_mhz(b, level, lo, hi)) ideal = std::make_pair(lo, hi);
  c.verdict = analysis::make_verdict(b, analysis::edge_errors_pct(pb.main, ideal, b), pb.spurious, dev_db);
  return c;
}

analysis::ResponseFigures figures_of(const Request& rq, const board::FilterLayout& lay,
                                     const analysis::CapacitanceMatrices& m) {
  const Band& b = rq.band;
  analysis::AnalysisSettings as = rq.network;
  as.f_start_mhz = b.f_low_mhz;
  as.f_stop_mhz = b.f_high_mhz;
  as.points = CHECK_POINTS;
  if (rq.trace) ++rq.trace->analyses;
  return analysis::analyse(lay, rq.substrate, m, b, as).figures;
}

Check judged(const Request& rq, const analysis::ResponseFigures& f) {
  Check c;
  c.targets = rq.targets;
  c.verdict = analysis::verdict(f, rq.band);
  c.rl_min_db = f.rl_min_band_db;
  return c;
}
Check judged(const Request& rq, const board::FilterLayout& lay, const analysis::CapacitanceMatrices& m) {
  return judged(rq, figures_of(rq, lay, m));
}

double score(const Check& c) { return std::min(c.verdict.score(c.targets), 1e9); }

void StepReport::operator()(const Request& rq, const Shape& sh, const Eigen::VectorXd& x,
                            const analysis::CapacitanceMatrices& m) {
  ++steps_;
  if (!progress_) return;
  const Check c = check(rq, layout_of(rq, sh, x), m, 41);
  progress_->iteration(steps_, std::min(c.edge_error_pct(), 999.0), c.rl_min_db);
}

}  // namespace accurate
