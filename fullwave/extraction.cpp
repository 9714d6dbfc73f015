#include "fullwave/extraction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "accurate/levenberg_marquardt.h"
#include "analysis/touchstone.h"

namespace fullwave {

namespace {

double db(double magnitude, double floor_db) {
  return std::max(20.0 * std::log10(std::max(magnitude, 1e-30)), floor_db);
}

// A board fed from equal ports whose layout is its own mirror image: its
// response from one side is the response from the other.
bool mirrored(const board::FilterLayout& lay) {
  const int n = lay.n();
  if (lay.r_source_ohm != lay.r_load_ohm || std::abs(lay.tap_h1_mm - lay.tap_hn_mm) > 1e-9) return false;
  for (int i = 0; i < n; ++i)
    if (std::abs(lay.width_mm[i] - lay.width_mm[n - 1 - i]) > 1e-9 ||
        std::abs(lay.cs_of(i) - lay.cs_of(n - 1 - i)) > 1e-9)
      return false;
  for (int i = 0; i + 1 < n; ++i)
    if (std::abs(lay.gap_mm[i] - lay.gap_mm[n - 2 - i]) > 1e-9) return false;
  return true;
}

// The unknowns and how they spread over the correction: x = [end
// capacitance per group, as a fraction of Cs; coupling scale − 1 per group;
// tap shift per group, as a fraction of the tap's height].
struct Unknowns {
  std::vector<int> end_group, gap_group;  // per strip, per gap
  int tap_group[2] = {0, 0};              // port 1, port 2
  int ends = 0, gaps = 0, taps = 0;
  int size() const { return ends + gaps + taps; }
};

Unknowns unknowns(const board::FilterLayout& lay) {
  Unknowns u;
  const int n = lay.n();
  const bool mirror = mirrored(lay);
  for (int i = 0; i < n; ++i) u.end_group.push_back(mirror ? std::min(i, n - 1 - i) : i);
  for (int i = 0; i + 1 < n; ++i) u.gap_group.push_back(mirror ? std::min(i, n - 2 - i) : i);
  u.ends = mirror ? (n + 1) / 2 : n;
  u.gaps = mirror ? n / 2 : n - 1;
  u.taps = mirror ? 1 : 2;
  u.tap_group[0] = 0;
  u.tap_group[1] = mirror ? 0 : 1;
  return u;
}

struct Scales {
  double cs_pf = 1.0;
  double tap_mm[2] = {1.0, 1.0};  // port 1 (strip N), port 2 (strip 1)
};

analysis::BoardCorrection correction_of(const Eigen::VectorXd& x, const Unknowns& u, const Scales& sc, int n) {
  analysis::BoardCorrection c;
  for (int i = 0; i < n; ++i) c.end_pf.push_back(x[u.end_group[i]] * sc.cs_pf);
  for (int i = 0; i + 1 < n; ++i) c.coupling_scale.push_back(1.0 + x[u.ends + u.gap_group[i]]);
  for (int p = 0; p < 2; ++p) c.tap_shift_mm[p] = x[u.ends + u.gaps + u.tap_group[p]] * sc.tap_mm[p];
  return c;
}

// The start correction in the unknowns (the mean of each group).
Eigen::VectorXd unknowns_of(const analysis::BoardCorrection& c, const Unknowns& u, const Scales& sc, int n) {
  Eigen::VectorXd x = Eigen::VectorXd::Zero(u.size()), count = Eigen::VectorXd::Zero(u.size());
  for (int i = 0; i < n && i < static_cast<int>(c.end_pf.size()); ++i) {
    x[u.end_group[i]] += c.end_pf[i] / sc.cs_pf;
    count[u.end_group[i]] += 1.0;
  }
  for (int i = 0; i + 1 < n && i < static_cast<int>(c.coupling_scale.size()); ++i) {
    x[u.ends + u.gap_group[i]] += c.coupling_scale[i] - 1.0;
    count[u.ends + u.gap_group[i]] += 1.0;
  }
  for (int p = 0; p < 2; ++p) {
    x[u.ends + u.gaps + u.tap_group[p]] += c.tap_shift_mm[p] / sc.tap_mm[p];
    count[u.ends + u.gaps + u.tap_group[p]] += 1.0;
  }
  for (int j = 0; j < u.size(); ++j)
    if (count[j] > 0.0) x[j] /= count[j];
  return x;
}

}  // namespace

ExtractionWindow extraction_window(double f_low_mhz, double f_high_mhz) {
  const double bw = f_high_mhz - f_low_mhz;
  ExtractionWindow w;
  w.f_low_hz = std::max(f_low_mhz - 1.5 * bw, 0.05 * f_low_mhz) * 1e6;
  w.f_high_hz = (f_high_mhz + 1.5 * bw) * 1e6;
  return w;
}

Extraction extract_correction(const board::BoardGeometry& g, const analysis::CapacitanceMatrices& m,
                              const analysis::SParameters& measured, const ExtractionWindow& window,
                              const analysis::AnalysisSettings& settings) {
  Extraction out;
  out.correction = settings.correction;
  const board::FilterLayout& lay = g.layout;
  const int n = lay.n();
  if (n < 2 || measured.s.size() != measured.f_hz.size()) return out;
  const analysis::SParameters meas = analysis::renormalised(measured, lay.r_source_ohm, lay.r_load_ohm);
  // The measured points in the window, at most max_points of them.
  std::vector<std::size_t> in;
  for (std::size_t i = 0; i < meas.f_hz.size(); ++i)
    if (meas.f_hz[i] >= window.f_low_hz && meas.f_hz[i] <= window.f_high_hz) in.push_back(i);
  if (in.size() < 8) return out;
  const std::size_t take = std::min<std::size_t>(in.size(), static_cast<std::size_t>(std::max(window.max_points, 8)));
  std::vector<double> f_hz;
  Eigen::VectorXd target(2 * static_cast<Eigen::Index>(take));
  for (std::size_t k = 0; k < take; ++k) {
    const std::size_t i = in[k * (in.size() - 1) / std::max<std::size_t>(take - 1, 1)];
    f_hz.push_back(meas.f_hz[i]);
    target[2 * k] = db(std::abs(meas.s[i](1, 0)), window.s21_floor_db);
    target[2 * k + 1] = db(std::abs(meas.s[i](0, 0)), window.s11_floor_db);
  }
  const Unknowns u = unknowns(lay);
  Scales sc;
  sc.cs_pf = std::max(lay.cs_of(0), 0.1);
  sc.tap_mm[0] = std::max(g.input.tap_mm, 0.1);
  sc.tap_mm[1] = std::max(g.output.tap_mm, 0.1);
  analysis::AnalysisSettings as = settings;
  as.model = analysis::Model::board;
  bool failed = false;
  const accurate::Residuals residuals = [&](const Eigen::VectorXd& x) {
    as.correction = correction_of(x, u, sc, n);
    const analysis::SParameters sp = analysis::board_sparameters(g, m, f_hz, as);
    Eigen::VectorXd r(target.size());
    if (sp.s.size() != f_hz.size()) {
      failed = true;
      r.setConstant(1e3);
      return r;
    }
    for (std::size_t k = 0; k < take; ++k) {
      r[2 * k] = db(std::abs(sp.s[k](1, 0)), window.s21_floor_db) - target[2 * k];
      r[2 * k + 1] = db(std::abs(sp.s[k](0, 0)), window.s11_floor_db) - target[2 * k + 1];
    }
    return r;
  };
  const auto rms = [&](const Eigen::VectorXd& r) { return std::sqrt(r.squaredNorm() / static_cast<double>(r.size())); };
  Eigen::VectorXd lo(u.size()), hi(u.size());
  for (int j = 0; j < u.size(); ++j) {
    const bool end = j < u.ends, gap = !end && j < u.ends + u.gaps;
    lo[j] = end ? -0.5 : gap ? -0.5 : -0.4;
    hi[j] = end ? 0.5 : gap ? 1.0 : 0.4;
  }
  Eigen::VectorXd x = unknowns_of(settings.correction, u, sc, n).cwiseMax(lo).cwiseMin(hi);
  Eigen::VectorXd r = residuals(x);
  out.evaluations = 1;
  out.rms_before_db = rms(r);
  out.points = static_cast<int>(take);
  out.parameters = u.size();
  if (failed) return out;
  // The centre first: one end capacitance added to every strip, scanned
  // over ±0.3·Cs about the start in 25 steps (a resonant response fitted
  // from a centre far off falls into a neighbouring minimum).
  Eigen::VectorXd best = x;
  double best_cost = r.squaredNorm();
  for (int k = -12; k <= 12; ++k) {
    Eigen::VectorXd xk = x;
    for (int j = 0; j < u.ends; ++j) xk[j] = std::clamp(x[j] + 0.025 * k, lo[j], hi[j]);
    const double cost = residuals(xk).squaredNorm();
    ++out.evaluations;
    if (cost < best_cost) {
      best_cost = cost;
      best = xk;
    }
  }
  accurate::LmOptions opt;
  opt.max_iterations = 40;
  opt.step = 1e-4;
  opt.tolerance = 1e-7;
  const accurate::LmResult fit = accurate::levenberg_marquardt(residuals, best, lo, hi, opt);
  out.iterations = fit.iterations;
  out.evaluations += fit.evaluations;
  out.correction = correction_of(fit.x, u, sc, n);
  out.rms_after_db = rms(residuals(fit.x));
  ++out.evaluations;
  out.ok = !failed;
  return out;
}

std::string describe(const analysis::BoardCorrection& c) {
  std::string s;
  char buf[64];
  for (std::size_t i = 0; i < c.end_pf.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%send %zu %+.3f pF", s.empty() ? "" : ", ", i + 1, c.end_pf[i]);
    s += buf;
  }
  for (std::size_t i = 0; i < c.coupling_scale.size(); ++i) {
    std::snprintf(buf, sizeof buf, ", k%zu%zu x%.3f", i + 1, i + 2, c.coupling_scale[i]);
    s += buf;
  }
  std::snprintf(buf, sizeof buf, ", tap N %+.3f mm, tap 1 %+.3f mm", c.tap_shift_mm[0], c.tap_shift_mm[1]);
  return s + buf;
}

}  // namespace fullwave
