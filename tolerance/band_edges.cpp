#include "tolerance/band_edges.h"

#include <algorithm>
#include <complex>

#include "analysis/judge.h"

namespace tolerance {

double judge_level_db(const analysis::RequestedBand& band) { return analysis::edge_level_db(band); }

namespace {

analysis::AnalysisSettings without_loss(analysis::AnalysisSettings s) {
  s.lossless = true;
  return s;
}

std::vector<double> s21_db(MadeNetwork& network, const std::vector<double>& f_mhz) {
  std::vector<double> f_hz;
  f_hz.reserve(f_mhz.size());
  for (double f : f_mhz) f_hz.push_back(f * 1e6);
  const analysis::SParameters sp = network.sparameters(f_hz);
  std::vector<double> db(f_mhz.size(), -400.0);
  for (std::size_t i = 0; i < sp.s.size(); ++i)
    db[i] = 10.0 * std::log10(std::max(std::norm(sp.s[i](1, 0)), 1e-40));
  return db;
}

}  // namespace

std::vector<double> lossless_s21_db(const MadeBoard& b, const analysis::CapacitanceMatrices& m,
                                    const std::vector<double>& f_mhz, const analysis::AnalysisSettings& settings) {
  MadeNetwork network(b, m, without_loss(settings));
  return s21_db(network, f_mhz);
}

BandEdges find_edges(const MadeBoard& b, const analysis::CapacitanceMatrices& m,
                     const analysis::RequestedBand& band, const analysis::AnalysisSettings& settings,
                     double tol_mhz, int scan_points) {
  const double bw = band.f_high_mhz - band.f_low_mhz;
  const double from = band.f_low_mhz - 0.5 * bw, to = band.f_high_mhz + 0.5 * bw;
  const int k = std::max(scan_points, 3);
  std::vector<double> f(static_cast<std::size_t>(k));
  for (int i = 0; i < k; ++i) f[static_cast<std::size_t>(i)] = from + (to - from) * i / (k - 1.0);
  MadeNetwork network(b, m, without_loss(settings));  // built once for the scan and every step
  const std::vector<double> db = s21_db(network, f);
  const double level = judge_level_db(band);
  int first = -1, last = -1;
  for (int i = 0; i < k; ++i)
    if (db[static_cast<std::size_t>(i)] >= level) {
      if (first < 0) first = i;
      last = i;
    }
  BandEdges e;
  if (first < 0) return e;
  e.found = true;
  // Each crossing between a (below the level) and b (at or above it),
  // narrowed by Illinois' regula falsi; both edges step together, so that
  // every step is one network evaluation at two frequencies.
  struct Bracket {
    double a, ga, b, gb;
    int side = 0;
    bool open = true;  // still wider than tol_mhz
    double next() const { return (a * gb - b * ga) / (gb - ga); }
    void take(double c, double gc) {
      if (gc >= 0.0) {
        b = c;
        gb = gc;
        if (side == 1) ga /= 2.0;
        side = 1;
      } else {
        a = c;
        ga = gc;
        if (side == -1) gb /= 2.0;
        side = -1;
      }
    }
  };
  const auto at = [&](int i) { return f[static_cast<std::size_t>(i)]; };
  const auto gi = [&](int i) { return db[static_cast<std::size_t>(i)] - level; };
  std::vector<Bracket> brackets;
  if (first > 0) brackets.push_back({at(first - 1), gi(first - 1), at(first), gi(first)});
  if (last < k - 1) brackets.push_back({at(last + 1), gi(last + 1), at(last), gi(last)});
  for (int it = 0; it < 60; ++it) {
    std::vector<double> probe;
    std::vector<Bracket*> asked;
    for (Bracket& br : brackets) {
      br.open = br.open && std::abs(br.b - br.a) > tol_mhz;
      if (!br.open) continue;
      probe.push_back(br.next());
      asked.push_back(&br);
    }
    if (probe.empty()) break;
    const std::vector<double> g = s21_db(network, probe);
    for (std::size_t i = 0; i < probe.size(); ++i) asked[i]->take(probe[i], g[i] - level);
  }
  std::size_t next = 0;
  e.lo_mhz = first == 0 ? from : brackets[next++].next();
  e.hi_mhz = last == k - 1 ? to : brackets[next].next();
  return e;
}

double worse_edge_error_pct(const BandEdges& e, const analysis::RequestedBand& band) {
  if (!e.found) return 1e9;
  const double bw = band.f_high_mhz - band.f_low_mhz;
  // Against the ideal's edges at the same level, as the judge measures
  // (for Chebyshev at −ripple these are f_low and f_high themselves).
  double lo = band.f_low_mhz, hi = band.f_high_mhz;
  analysis::ideal_edges_mhz(band, judge_level_db(band), lo, hi);
  return 100.0 * std::max(std::abs(e.lo_mhz - lo), std::abs(e.hi_mhz - hi)) / bw;
}

}  // namespace tolerance
