#include "fullwave/extraction.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "accurate/levenberg_marquardt.h"
#include "analysis/touchstone.h"

namespace fullwave {

namespace {

double db(double magnitude, double floor_db) {
  return std::max(20.0 * std::log10(std::max(magnitude, 1e-30)), floor_db);
}

// The unknowns and how they spread over the correction, in this order:
// end capacitance per group (a fraction of Cs); the couplings (per pair
// group: scale − 1, then with the split electric scale − 1; as laws: a and
// b, then the electric law's a and b); tap shift per group (a fraction of
// the tap's height).
struct Unknowns {
  std::vector<int> end_group, gap_group;  // per strip, per gap
  int tap_group[2] = {0, 0};              // port 1, port 2
  int ends = 0, gaps = 0, taps = 0;       // gaps: the coupling unknowns, all kinds
  int pair_groups = 0;                    // per-pair scales: the groups of pairs
  bool split = false, law = false;
  int size() const { return ends + gaps + taps; }
};

Unknowns unknowns(const board::FilterLayout& lay, const ExtractionOptions& o) {
  Unknowns u;
  const int n = lay.n();
  const bool mirror = mirrored(lay);
  u.split = o.coupling == CouplingTerms::per_pair_split || o.coupling == CouplingTerms::gap_law_split;
  u.law = o.coupling == CouplingTerms::gap_law || o.coupling == CouplingTerms::gap_law_split;
  if (o.ends == EndTerms::outer_inner) {
    for (int i = 0; i < n; ++i) u.end_group.push_back(i == 0 || i == n - 1 ? 0 : 1);
    u.ends = n > 2 ? 2 : 1;
  } else {
    for (int i = 0; i < n; ++i) u.end_group.push_back(mirror ? std::min(i, n - 1 - i) : i);
    u.ends = mirror ? (n + 1) / 2 : n;
  }
  for (int i = 0; i + 1 < n; ++i) u.gap_group.push_back(mirror ? std::min(i, n - 2 - i) : i);
  u.pair_groups = mirror ? n / 2 : n - 1;
  u.gaps = (u.law ? 2 : u.pair_groups) * (u.split ? 2 : 1);
  u.taps = mirror ? 1 : 2;
  u.tap_group[0] = 0;
  u.tap_group[1] = mirror ? 0 : 1;
  return u;
}

struct Scales {
  double cs_pf = 1.0;
  double tap_mm[2] = {1.0, 1.0};  // port 1 (strip N), port 2 (strip 1)
  double h_mm = 1.0;
  std::vector<double> gap_mm, width_mm;
};

analysis::BoardCorrection correction_of(const Eigen::VectorXd& x, const Unknowns& u, const Scales& sc, int n) {
  analysis::BoardCorrection c;
  for (int i = 0; i < n; ++i) c.end_pf.push_back(x[u.end_group[i]] * sc.cs_pf);
  c.end_width_mm = sc.width_mm;
  const int g0 = u.ends, half = u.gaps / (u.split ? 2 : 1);
  if (u.law) {
    c.coupling_law = analysis::GapLaw{x[g0], x[g0 + 1]};
    if (u.split) c.electric_law = analysis::GapLaw{x[g0 + 2], x[g0 + 3]};
    c.coupling_scale = analysis::coupling_scales(c, sc.gap_mm, sc.h_mm);
    if (u.split) c.electric_scale = analysis::electric_scales(c, sc.gap_mm, sc.h_mm);
  } else {
    for (int i = 0; i + 1 < n; ++i) c.coupling_scale.push_back(1.0 + x[g0 + u.gap_group[i]]);
    if (u.split)
      for (int i = 0; i + 1 < n; ++i) c.electric_scale.push_back(1.0 + x[g0 + half + u.gap_group[i]]);
  }
  for (int p = 0; p < 2; ++p) c.tap_shift_mm[p] = x[u.ends + u.gaps + u.tap_group[p]] * sc.tap_mm[p];
  return c;
}

// The start correction in the unknowns (the mean of each group; a law
// from per-pair scales starts flat at their mean, per-pair scales from a
// law at its values on this layout).
Eigen::VectorXd unknowns_of(const analysis::BoardCorrection& c, const Unknowns& u, const Scales& sc, int n) {
  Eigen::VectorXd x = Eigen::VectorXd::Zero(u.size()), count = Eigen::VectorXd::Zero(u.size());
  const auto add = [&](int j, double v) {
    x[j] += v;
    count[j] += 1.0;
  };
  const std::vector<double> end_pf = analysis::end_capacitances_pf(c, sc.width_mm);
  for (int i = 0; i < n && i < static_cast<int>(end_pf.size()); ++i) add(u.end_group[i], end_pf[i] / sc.cs_pf);
  const std::vector<double> k = analysis::coupling_scales(c, sc.gap_mm, sc.h_mm),
                            e = analysis::electric_scales(c, sc.gap_mm, sc.h_mm);
  const int g0 = u.ends, half = u.gaps / (u.split ? 2 : 1);
  const auto law_start = [&](int j, const std::optional<analysis::GapLaw>& law, const std::vector<double>& list) {
    if (law) {
      add(j, law->a);
      add(j + 1, law->b);
    } else {
      for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(n) && i < list.size(); ++i) add(j, list[i] - 1.0);
    }
  };
  if (u.law) {
    law_start(g0, c.coupling_law, k);
    if (u.split) law_start(g0 + 2, c.electric_law, e);
  } else {
    for (int i = 0; i + 1 < n && i < static_cast<int>(k.size()); ++i) add(g0 + u.gap_group[i], k[i] - 1.0);
    if (u.split)
      for (int i = 0; i + 1 < n && i < static_cast<int>(e.size()); ++i) add(g0 + half + u.gap_group[i], e[i] - 1.0);
  }
  for (int p = 0; p < 2; ++p) add(u.ends + u.gaps + u.tap_group[p], c.tap_shift_mm[p] / sc.tap_mm[p]);
  for (int j = 0; j < u.size(); ++j)
    if (count[j] > 0.0) x[j] /= count[j];
  return x;
}

}  // namespace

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

ExtractionWindow extraction_window(double f_low_mhz, double f_high_mhz) {
  const double bw = f_high_mhz - f_low_mhz;
  ExtractionWindow w;
  w.f_low_hz = std::max(f_low_mhz - 1.5 * bw, 0.05 * f_low_mhz) * 1e6;
  w.f_high_hz = (f_high_mhz + 1.5 * bw) * 1e6;
  w.band_low_hz = f_low_mhz * 1e6;
  w.band_high_hz = f_high_mhz * 1e6;
  return w;
}

Extraction extract_correction(const board::BoardGeometry& g, const analysis::CapacitanceMatrices& m,
                              const analysis::SParameters& measured, const ExtractionWindow& window,
                              const analysis::AnalysisSettings& settings, const ExtractionOptions& options) {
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
  if (in.size() < static_cast<std::size_t>(MIN_EXTRACTION_POINTS)) return out;
  const std::size_t take =
      std::min<std::size_t>(in.size(), static_cast<std::size_t>(std::max(window.max_points, MIN_EXTRACTION_POINTS)));
  std::vector<double> f_hz;
  Eigen::VectorXd target(2 * static_cast<Eigen::Index>(take)), weight(target.size());
  const double quarter_hz = 0.25 * (window.band_high_hz - window.band_low_hz);
  for (std::size_t k = 0; k < take; ++k) {
    const std::size_t i = in[k * (in.size() - 1) / std::max<std::size_t>(take - 1, 1)];
    f_hz.push_back(meas.f_hz[i]);
    target[2 * k] = db(std::abs(meas.s[i](1, 0)), window.s21_floor_db);
    target[2 * k + 1] = db(std::abs(meas.s[i](0, 0)), window.s11_floor_db);
    const bool band = window.band_high_hz > window.band_low_hz && meas.f_hz[i] >= window.band_low_hz - quarter_hz &&
                      meas.f_hz[i] <= window.band_high_hz + quarter_hz;
    weight[2 * k] = weight[2 * k + 1] = band ? std::max(window.band_weight, 0.0) : 1.0;
  }
  // The phases' rows after the magnitudes': measured phase and weight.
  const std::size_t phase_rows = options.phases ? 2 * take : 0;
  std::vector<double> phase_deg(phase_rows), phase_weight(phase_rows);
  for (std::size_t k = 0; k < take && options.phases; ++k) {
    const std::size_t i = in[k * (in.size() - 1) / std::max<std::size_t>(take - 1, 1)];
    const std::complex<double> s21 = meas.s[i](1, 0), s11 = meas.s[i](0, 0);
    phase_deg[2 * k] = std::arg(s21) * 180.0 / std::numbers::pi;
    phase_deg[2 * k + 1] = std::arg(s11) * 180.0 / std::numbers::pi;
    phase_weight[2 * k] = target[2 * k] > window.s21_floor_db ? 0.1 * std::abs(s21) * weight[2 * k] : 0.0;
    phase_weight[2 * k + 1] = 0.1 * std::abs(s11) * weight[2 * k + 1];
  }
  const auto wrapped_deg = [](double d) { return std::remainder(d, 360.0); };
  const Unknowns u = unknowns(lay, options);
  Scales sc;
  sc.h_mm = g.substrate.h_mm;
  sc.gap_mm = lay.gap_mm;
  sc.width_mm = lay.width_mm;
  sc.cs_pf = std::max(lay.cs_of(0), 0.1);
  sc.tap_mm[0] = std::max(g.input.tap_mm, 0.1);
  sc.tap_mm[1] = std::max(g.output.tap_mm, 0.1);
  analysis::AnalysisSettings as = settings;
  as.model = analysis::Model::board;
  bool failed = false;
  const accurate::Residuals fit_residuals = [&](const Eigen::VectorXd& x) {
    as.correction = correction_of(x, u, sc, n);
    const analysis::SParameters sp = analysis::board_sparameters(g, m, f_hz, as);
    Eigen::VectorXd r(target.size() + static_cast<Eigen::Index>(phase_rows));
    if (sp.s.size() != f_hz.size()) {
      failed = true;
      r.setConstant(1e3);
      return r;
    }
    for (std::size_t k = 0; k < take; ++k) {
      r[2 * k] = weight[2 * k] * (db(std::abs(sp.s[k](1, 0)), window.s21_floor_db) - target[2 * k]);
      r[2 * k + 1] = weight[2 * k + 1] * (db(std::abs(sp.s[k](0, 0)), window.s11_floor_db) - target[2 * k + 1]);
    }
    for (std::size_t j = 0; j < phase_rows; ++j) {
      const std::complex<double> s = j % 2 == 0 ? sp.s[j / 2](1, 0) : sp.s[j / 2](0, 0);
      r[target.size() + static_cast<Eigen::Index>(j)] =
          phase_weight[j] * wrapped_deg(std::arg(s) * 180.0 / std::numbers::pi - phase_deg[j]);
    }
    return r;
  };
  const auto rms = [&](const Eigen::VectorXd& r) {
    const Eigen::VectorXd fit = r.head(target.size());
    return std::sqrt(fit.cwiseQuotient(weight.cwiseMax(1e-12)).squaredNorm() / static_cast<double>(fit.size()));
  };
  Eigen::VectorXd lo(u.size()), hi(u.size());
  for (int j = 0; j < u.size(); ++j) {
    const bool end = j < u.ends, gap = !end && j < u.ends + u.gaps;
    const bool exponent = gap && u.law && (j - u.ends) % 2 == 1;
    lo[j] = end ? -0.5 : exponent ? -1.5 : gap ? -0.5 : -0.4;
    hi[j] = end ? 0.5 : exponent ? 1.5 : gap ? 1.0 : 0.4;
  }
  Eigen::VectorXd x = unknowns_of(settings.correction, u, sc, n).cwiseMax(lo).cwiseMin(hi);
  // The prior's rows after the fit's: sqrt(points)·prior_db·step/span, so
  // that a step of the whole span weighs as prior_db at every point.
  const Eigen::VectorXd x_start = x;
  const double prior = options.prior_db > 0.0 ? options.prior_db * std::sqrt(static_cast<double>(target.size())) : 0.0;
  const accurate::Residuals residuals = [&](const Eigen::VectorXd& xv) {
    if (prior == 0.0) return fit_residuals(xv);
    const Eigen::VectorXd f = fit_residuals(xv);
    Eigen::VectorXd r(f.size() + u.size());
    r << f, prior * (xv - x_start).cwiseQuotient(hi - lo);
    return r;
  };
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
  for (std::size_t i = 0; i < c.electric_scale.size(); ++i) {
    std::snprintf(buf, sizeof buf, ", ke%zu%zu x%.3f", i + 1, i + 2, c.electric_scale[i]);
    s += buf;
  }
  if (c.coupling_law) {
    std::snprintf(buf, sizeof buf, ", k(s) = 1 %+.3f (s/h)^%.2f", c.coupling_law->a, c.coupling_law->b);
    s += buf;
  }
  if (c.electric_law) {
    std::snprintf(buf, sizeof buf, ", ke(s) = 1 %+.3f (s/h)^%.2f", c.electric_law->a, c.electric_law->b);
    s += buf;
  }
  std::snprintf(buf, sizeof buf, ", tap N %+.3f mm, tap 1 %+.3f mm", c.tap_shift_mm[0], c.tap_shift_mm[1]);
  return s + buf;
}

}  // namespace fullwave
