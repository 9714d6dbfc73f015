#include "tolerance/yield.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "analysis/response.h"
#include "tolerance/sensitivity.h"
#include "i18n/tr.h"

namespace tolerance {
namespace {

// SplitMix64 (Steele, Lea & Flood, "Fast splittable pseudorandom number
// generators", OOPSLA 2014): defined to the bit, so a seed draws the same
// boards with any compiler and library; every board has its own stream,
// so one board can be drawn again alone.
class Stream {
 public:
  Stream(std::uint64_t seed, int index) : s_(seed ^ (0x9E3779B97F4A7C15ULL * (static_cast<std::uint64_t>(index) + 1))) {
    next();
  }
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  // Box–Muller: one standard normal deviate per two uniforms.
  double normal() {
    const double u1 = 1.0 - uniform(), u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  }
  // A deviation within ± tol: 3σ = tol, or evenly.
  double deviation(double tol, Distribution d) {
    const double v = d == Distribution::normal ? normal() / 3.0 : 2.0 * uniform() - 1.0;
    return tol * v;
  }

 private:
  std::uint64_t s_;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const double pos = p * (static_cast<double>(v.size()) - 1.0);
  const std::size_t i = static_cast<std::size_t>(std::floor(pos));
  const std::size_t j = std::min(i + 1, v.size() - 1);
  return v[i] + (pos - static_cast<double>(i)) * (v[j] - v[i]);
}

Spread spread_of(const std::vector<double>& v) {
  Spread s;
  if (v.empty()) return {std::nan(""), std::nan(""), std::nan(""), std::nan("")};
  double sum = 0.0;
  for (double x : v) sum += x;
  s.mean = sum / static_cast<double>(v.size());
  double ss = 0.0;
  for (double x : v) ss += (x - s.mean) * (x - s.mean);
  s.sigma = v.size() > 1 ? std::sqrt(ss / (static_cast<double>(v.size()) - 1.0)) : 0.0;
  s.p5 = percentile(v, 0.05);
  s.p95 = percentile(v, 0.95);
  return s;
}

double ratio(double value, double limit) {
  if (limit > 0.0) return value / limit;
  return value > 1e-9 ? std::numeric_limits<double>::infinity() : 0.0;
}

double db(std::complex<double> s) { return 10.0 * std::log10(std::max(std::norm(s), 1e-40)); }

}  // namespace

void wilson_interval(int k, int n, double& low, double& high) {
  if (n <= 0) {
    low = 0.0;
    high = 1.0;
    return;
  }
  constexpr double Z = 1.959963984540054;  // the 97.5 % point of the normal distribution
  const double p = static_cast<double>(k) / n, z2n = Z * Z / n;
  const double centre = (p + 0.5 * z2n) / (1.0 + z2n);
  const double half = Z * std::sqrt(p * (1.0 - p) / n + 0.25 * Z * Z / (static_cast<double>(n) * n)) / (1.0 + z2n);
  low = std::max(0.0, centre - half);
  high = std::min(1.0, centre + half);
}

YieldRun::YieldRun(const board::FilterLayout& nominal, const board::Substrate& substrate,
                   const analysis::RequestedBand& band, const YieldSettings& settings,
                   const analysis::AnalysisSettings& lossy, const analysis::MeshOptions& mesh)
    : nominal_(nominal), substrate_(substrate), band_(band), settings_(settings), lossy_(lossy),
      field_(nominal, substrate, settings.tol.er, settings.tol.h_pct, settings.tol.etch_mm, mesh) {
  nominal_.cs_strip_pf.clear();
  if (!field_.ok()) {
    error_ = i18n::tr("поперечное сечение полосков не решается");
    return;
  }
  for (int i = 0; i < BAND_POINTS; ++i)
    band_hz_.push_back(1e6 * (band.f_low_mhz + (band.f_high_mhz - band.f_low_mhz) * i / (BAND_POINTS - 1.0)));
  BoardSample b;
  b.cs_pf.assign(static_cast<std::size_t>(nominal.n()), nominal.cs_pf);
  b.tap_h1_mm = nominal.tap_h1_mm;
  b.tap_hn_mm = nominal.tap_hn_mm;
  const SampleFigures f = judge(b, field_.nominal());
  nominal_edges_ = f.edges;
  nominal_worst_db_ = f.worst_s21_db;
}

BoardSample YieldRun::draw(int index) const {
  Stream r(settings_.seed, index);
  const Tolerances& t = settings_.tol;
  const Distribution d = settings_.distribution;
  BoardSample b;
  b.index = index;
  // εr, h and the etch once for the board, held where the board stays a
  // board: εr ≥ 1, h ≥ a tenth of its nominal, and no strip or gap etched
  // below 0.01 mm.
  b.deviation.d_er = std::max(r.deviation(t.er, d), 1.0 - substrate_.er);
  b.deviation.d_h_mm = std::max(r.deviation(t.h_pct / 100.0 * substrate_.h_mm, d), -0.9 * substrate_.h_mm);
  double narrowest_w = 1e9, narrowest_g = 1e9;
  for (double w : nominal_.width_mm) narrowest_w = std::min(narrowest_w, w);
  for (double g : nominal_.gap_mm) narrowest_g = std::min(narrowest_g, g);
  b.deviation.etch_mm = std::clamp(r.deviation(t.etch_mm, d), -(narrowest_g - 0.01), narrowest_w - 0.01);
  // Every capacitor and both taps their own draw.
  const double cs_tol = t.cs_tol_pf(nominal_.cs_pf);
  for (int i = 0; i < nominal_.n(); ++i) b.cs_pf.push_back(std::max(nominal_.cs_pf + r.deviation(cs_tol, d), 0.0));
  b.tap_h1_mm = std::clamp(nominal_.tap_h1_mm + r.deviation(t.tap_mm, d), 0.0, nominal_.length_mm);
  b.tap_hn_mm = std::clamp(nominal_.tap_hn_mm + r.deviation(t.tap_mm, d), 0.0, nominal_.length_mm);
  return b;
}

board::FilterLayout YieldRun::layout_of(const BoardSample& b) const {
  board::FilterLayout l = etched(nominal_, b.deviation.etch_mm);
  l.cs_strip_pf = b.cs_pf;
  l.tap_h1_mm = b.tap_h1_mm;
  l.tap_hn_mm = b.tap_hn_mm;
  return l;
}

board::Substrate YieldRun::substrate_of(const BoardSample& b) const {
  board::Substrate s = substrate_;
  s.er += b.deviation.d_er;
  s.h_mm += b.deviation.d_h_mm;
  return s;
}

MadeBoard YieldRun::made_of(const BoardSample& b) const {
  return {layout_of(b), substrate_of(b), nominal_, substrate_, b.deviation.etch_mm};
}

SampleFigures YieldRun::judge(const BoardSample& b) const { return judge(b, field_.at(b.deviation)); }

SampleFigures YieldRun::judge(const BoardSample& b, const analysis::CapacitanceMatrices& m) const {
  const MadeBoard made = made_of(b);
  SampleFigures f;
  const double bw = band_.f_high_mhz - band_.f_low_mhz;
  f.edges = find_edges(made, m, band_, lossy_, 1e-4 * bw);
  f.edge_error_pct = worse_edge_error_pct(f.edges, band_);
  const analysis::SParameters sp = made_sparameters(made, m, band_hz_, lossy_);
  f.worst_s21_db = sp.s.empty() ? -400.0 : 0.0;
  for (const auto& s : sp.s) f.worst_s21_db = std::min(f.worst_s21_db, db(s(1, 0)));
  f.loss_excess_db = nominal_worst_db_ - f.worst_s21_db;
  f.score = std::max(ratio(f.edge_error_pct, settings_.edge_pct), ratio(std::max(f.loss_excess_db, 0.0), settings_.loss_db));
  f.pass = f.edge_error_pct <= settings_.edge_pct && f.loss_excess_db <= settings_.loss_db;
  return f;
}

std::vector<ToleranceEffect> YieldRun::effects() const {
  std::vector<ToleranceEffect> out;
  if (!nominal_edges_.found) return out;
  const double bw = band_.f_high_mhz - band_.f_low_mhz;
  const Tolerances& t = settings_.tol;
  BoardSample nominal;
  nominal.cs_pf.assign(static_cast<std::size_t>(nominal_.n()), nominal_.cs_pf);
  nominal.tap_h1_mm = nominal_.tap_h1_mm;
  nominal.tap_hn_mm = nominal_.tap_hn_mm;
  // The nominal board moved by ε along one tolerance: the made board of
  // that sample with the field model's matrices.
  auto moved = [this, &nominal](const std::function<void(BoardSample&, double)>& change) -> Perturbed {
    return [this, nominal, change](double e) {
      BoardSample b = nominal;
      change(b, e);
      return std::make_pair(made_of(b), field_.at(b.deviation));
    };
  };
  auto add = [&](const char* name, int strip, double tol, const std::function<void(BoardSample&, double)>& change,
                 double eps) {
    const EdgeSlope s = edge_slope(nominal_edges_, moved(change), eps, lossy_);
    out.push_back({name, strip, tol, std::max(std::abs(s.lo), std::abs(s.hi)) * tol * 100.0 / bw});
  };
  add("er", 0, t.er, [](BoardSample& b, double e) { b.deviation.d_er = e; }, 1e-4);
  add("h_mm", 0, t.h_pct / 100.0 * substrate_.h_mm, [](BoardSample& b, double e) { b.deviation.d_h_mm = e; },
      1e-4 * substrate_.h_mm);
  add("etch_mm", 0, t.etch_mm, [](BoardSample& b, double e) { b.deviation.etch_mm = e; }, 1e-5);
  const double cs_tol = t.cs_tol_pf(nominal_.cs_pf);
  for (int i = 0; i < nominal_.n(); ++i)
    add("cs_pf", i + 1, cs_tol, [i](BoardSample& b, double e) { b.cs_pf[static_cast<std::size_t>(i)] += e; },
        1e-5 * std::max(nominal_.cs_pf, 0.1));
  add("tap_h1_mm", 0, t.tap_mm, [](BoardSample& b, double e) { b.tap_h1_mm += e; }, 1e-5 * nominal_.length_mm);
  add("tap_hn_mm", 0, t.tap_mm, [](BoardSample& b, double e) { b.tap_hn_mm += e; }, 1e-5 * nominal_.length_mm);
  std::stable_sort(out.begin(), out.end(),
                   [](const ToleranceEffect& a, const ToleranceEffect& b) { return a.effect_pct > b.effect_pct; });
  return out;
}

YieldResult YieldRun::run(bool envelope, const std::function<void(int, int)>& progress) const {
  YieldResult r;
  r.error = error_;
  if (!ok()) return r;
  r.samples = settings_.samples;
  r.nominal_edges = nominal_edges_;
  r.nominal_worst_s21_db = nominal_worst_db_;
  std::vector<double> centres, widths;
  // The envelope's sweep: the analysis's range on ENVELOPE_POINTS points.
  std::vector<double> env_hz;
  if (envelope) {
    analysis::AnalysisSettings es = lossy_;
    es.points = ENVELOPE_POINTS;
    std::string why;
    env_hz = analysis::sweep_for(band_, es, why);
  }
  const int env_samples = env_hz.empty() ? 0 : std::min(settings_.samples, ENVELOPE_SAMPLES);
  std::vector<std::vector<double>> s21(env_hz.size()), s11(env_hz.size());
  double worst_score = -1.0;
  for (int k = 0; k < settings_.samples; ++k) {
    const BoardSample b = draw(k);
    const analysis::CapacitanceMatrices m = field_.at(b.deviation);
    const SampleFigures f = judge(b, m);
    if (f.pass) ++r.passed;
    if (f.edges.found) {
      centres.push_back(f.edges.centre_mhz());
      widths.push_back(f.edges.bandwidth_mhz());
    }
    if (f.score > worst_score) {
      worst_score = f.score;
      r.worst = b;
      r.worst_figures = f;
    }
    if (progress && ((k + 1) % std::max(settings_.samples / 10, 1) == 0 || k + 1 == settings_.samples))
      progress(k + 1, settings_.samples);
    if (k < env_samples) {
      const analysis::SParameters sp = made_sparameters(made_of(b), m, env_hz, lossy_);
      for (std::size_t i = 0; i < sp.s.size(); ++i) {
        s21[i].push_back(db(sp.s[i](1, 0)));
        s11[i].push_back(db(sp.s[i](0, 0)));
      }
    }
  }
  r.fraction = r.samples > 0 ? static_cast<double>(r.passed) / r.samples : 0.0;
  wilson_interval(r.passed, r.samples, r.ci95_low, r.ci95_high);
  r.with_edges = static_cast<int>(centres.size());
  r.centre_mhz = spread_of(centres);
  r.bandwidth_mhz = spread_of(widths);
  r.effects = effects();
  if (env_samples > 0) {
    ResponseEnvelope& e = r.envelope;
    e.f_hz = env_hz;
    e.samples = env_samples;
    for (std::size_t i = 0; i < env_hz.size(); ++i) {
      e.s21_p5_db.push_back(percentile(s21[i], 0.05));
      e.s21_p95_db.push_back(percentile(s21[i], 0.95));
      e.s11_p5_db.push_back(percentile(s11[i], 0.05));
      e.s11_p95_db.push_back(percentile(s11[i], 0.95));
    }
  }
  return r;
}

}  // namespace tolerance
