#include "analysis/response.h"

#include "analysis/board_model.h"
#include "i18n/tr.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace analysis {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Curves {
  const std::vector<double>& f_mhz;
  std::vector<double> s21_db, s11_db, s22_db;
};

// Linear in dB between the neighbouring points; NaN outside the sweep.
double at(const std::vector<double>& f_mhz, const std::vector<double>& y, double f) {
  if (f_mhz.empty() || f < f_mhz.front() || f > f_mhz.back()) return NaN;
  const auto it = std::lower_bound(f_mhz.begin(), f_mhz.end(), f);
  const std::size_t k = static_cast<std::size_t>(it - f_mhz.begin());
  if (k == 0 || f_mhz[k] == f) return y[k];
  const double t = (f - f_mhz[k - 1]) / (f_mhz[k] - f_mhz[k - 1]);
  return y[k - 1] + t * (y[k] - y[k - 1]);
}

Edges ideal_edges(const RequestedBand& band, double level) {
  double lo = 0.0, hi = 0.0;
  if (!ideal_edges_mhz(band, level, lo, hi)) return std::nullopt;
  return std::make_pair(lo, hi);
}

// The edges at −3 dB and, for Chebyshev, at −ripple, with their errors, and
// the spurious bands at the edge level, by the judge along (f, |S21|).
void judged_edges(ResponseFigures& r, const RequestedBand& band, const std::vector<double>& f_mhz,
                  const std::vector<double>& s21_db, const S21At& s21_at) {
  const PassBands at_3db = pass_bands(band, f_mhz, s21_db, LEVEL_3DB, s21_at);
  r.edges_3db_mhz = at_3db.main;
  r.ideal_edges_3db_mhz = ideal_edges(band, LEVEL_3DB);
  r.edge_errors_3db_pct = edge_errors_pct(r.edges_3db_mhz, r.ideal_edges_3db_mhz, band);
  r.spurious_bands_mhz = at_3db.spurious;
  if (band.response == 'C') {
    const PassBands at_ripple = pass_bands(band, f_mhz, s21_db, -band.ripple_db, s21_at);
    r.edges_ripple_mhz = at_ripple.main;
    r.ideal_edges_ripple_mhz = ideal_edges(band, -band.ripple_db);
    r.edge_errors_ripple_pct = edge_errors_pct(r.edges_ripple_mhz, r.ideal_edges_ripple_mhz, band);
    r.spurious_bands_mhz = at_ripple.spurious;
  } else {
    r.edges_ripple_mhz = r.ideal_edges_ripple_mhz = r.edge_errors_ripple_pct = std::nullopt;
  }
}

}  // namespace

Verdict verdict(const ResponseFigures& f, const RequestedBand& band) {
  return make_verdict(band, band.response == 'C' ? f.edge_errors_ripple_pct : f.edge_errors_3db_pct,
                      f.spurious_bands_mhz, f.passband_dev_db);
}

double magnitude_db(std::complex<double> s) {
  const double a = std::abs(s);
  return a > 1e-20 ? 20.0 * std::log10(a) : -400.0;
}

ResponseFigures response_figures(const SParameters& sp, const RequestedBand& band) {
  std::vector<double> f_mhz(sp.f_hz.size());
  for (std::size_t k = 0; k < f_mhz.size(); ++k) f_mhz[k] = sp.f_hz[k] * 1e-6;
  Curves c{f_mhz, {}, {}, {}};
  for (const Eigen::Matrix2cd& s : sp.s) {
    c.s21_db.push_back(magnitude_db(s(1, 0)));
    c.s11_db.push_back(magnitude_db(s(0, 0)));
    c.s22_db.push_back(magnitude_db(s(1, 1)));
  }
  ResponseFigures r;
  r.f0_mhz = centre_mhz(band);
  judged_edges(r, band, f_mhz, c.s21_db, nullptr);
  r.il_f0_db = -at(f_mhz, c.s21_db, r.f0_mhz);
  r.att_half_f0_db = -at(f_mhz, c.s21_db, 0.5 * r.f0_mhz);
  r.att_2f0_db = -at(f_mhz, c.s21_db, 2.0 * r.f0_mhz);
  r.ideal_att_half_f0_db = -ideal_s21_db(band, 0.5 * r.f0_mhz);
  r.ideal_att_2f0_db = -ideal_s21_db(band, 2.0 * r.f0_mhz);
  r.rl_min_band_db = NaN;
  r.passband_dev_db = NaN;
  for (std::size_t k = 0; k < f_mhz.size(); ++k) {
    if (f_mhz[k] < band.f_low_mhz || f_mhz[k] > band.f_high_mhz) continue;
    const double rl = -std::max(c.s11_db[k], c.s22_db[k]);
    if (std::isnan(r.rl_min_band_db) || rl < r.rl_min_band_db) r.rl_min_band_db = rl;
    const double dev = std::abs(c.s21_db[k] - ideal_s21_db(band, f_mhz[k]));
    if (std::isnan(r.passband_dev_db) || dev > r.passband_dev_db) r.passband_dev_db = dev;
  }
  return r;
}

std::vector<double> sweep_for(const RequestedBand& band, const AnalysisSettings& settings,
                              std::string& error) {
  error.clear();
  const double f0 = centre_mhz(band);
  const double start = settings.f_start_mhz.value_or(0.1 * f0);
  const double stop = settings.f_stop_mhz.value_or(3.0 * f0);
  if (!(start > 0.0) || !std::isfinite(start) || !std::isfinite(stop)) {
    error = i18n::tr("начальная частота анализа должна быть положительной");
    return {};
  }
  if (!(stop > start)) {
    error = i18n::tr("конечная частота анализа должна быть больше начальной");
    return {};
  }
  if (settings.points < 2) {
    error = i18n::tr("число точек анализа должно быть не меньше 2");
    return {};
  }
  return linear_sweep_hz(start * 1e6, stop * 1e6, settings.points);
}

Response analyse(const board::FilterLayout& layout, const board::Substrate& substrate,
                 const CapacitanceMatrices& matrices, const RequestedBand& band,
                 const AnalysisSettings& settings) {
  Response r;
  r.settings = settings;
  r.substrate = substrate;
  if (!(band.f_low_mhz > 0.0) || !(band.f_high_mhz > band.f_low_mhz) || band.n < 1 ||
      (band.response != 'B' && band.response != 'C') ||
      (band.response == 'C' && !(band.ripple_db > 0.0))) {
    r.error = i18n::tr("полоса пропускания задана неверно");
    return r;
  }
  const std::vector<double> f_hz = sweep_for(band, settings, r.error);
  if (!r.error.empty()) return r;
  r.settings.f_start_mhz = f_hz.front() * 1e-6;
  r.settings.f_stop_mhz = f_hz.back() * 1e-6;
  if (std::string e = check_network_input(layout, matrices); !e.empty()) {
    r.error = e;
    return r;
  }
  // Cs's Q holds at the band's centre unless the caller says where.
  AnalysisSettings model = settings;
  if (!(model.cap_q_at_mhz > 0.0)) model.cap_q_at_mhz = centre_mhz(band);
  r.settings.cap_q_at_mhz = model.cap_q_at_mhz;
  r.net = model_sparameters(layout, substrate, matrices, f_hz, model);
  if (model.model == Model::board && model.coupled_ends)
    r.ends_coupled = ends_coupled(board::build_geometry(layout, substrate, model.board), model);

  // The figures from the sweep and the points they are read at.
  const double f0 = centre_mhz(band);
  std::vector<double> extra_hz = {0.5 * f0 * 1e6, f0 * 1e6, 2.0 * f0 * 1e6};
  const std::vector<double> in_band =
      linear_sweep_hz(band.f_low_mhz * 1e6, band.f_high_mhz * 1e6, 201);
  extra_hz.insert(extra_hz.end(), in_band.begin(), in_band.end());
  // A sweep of its own, narrower or coarser than the default, does not
  // change the figures: they are read on the default sweep as well.
  std::string unused;
  const std::vector<double> default_hz = sweep_for(band, AnalysisSettings{}, unused);
  if (default_hz != f_hz) extra_hz.insert(extra_hz.end(), default_hz.begin(), default_hz.end());
  std::sort(extra_hz.begin(), extra_hz.end());
  const SParameters extra = model_sparameters(layout, substrate, matrices, extra_hz, model);
  std::vector<std::pair<double, Eigen::Matrix2cd>> all;
  for (std::size_t k = 0; k < r.net.f_hz.size(); ++k) all.emplace_back(r.net.f_hz[k], r.net.s[k]);
  for (std::size_t k = 0; k < extra.f_hz.size(); ++k) all.emplace_back(extra.f_hz[k], extra.s[k]);
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  SParameters merged;
  merged.z1_ohm = r.net.z1_ohm;
  merged.z2_ohm = r.net.z2_ohm;
  for (const auto& [f, s] : all) {
    if (!merged.f_hz.empty() && merged.f_hz.back() == f) continue;
    merged.f_hz.push_back(f);
    merged.s.push_back(s);
  }
  r.figures = response_figures(merged, band);

  // The edges and spurious bands: the judge's sweep over its span, every
  // crossing bisected on the network itself.
  const auto s21_at = [&](const std::vector<double>& f_mhz) {
    std::vector<double> f_hz, db(f_mhz.size(), NaN);
    for (double f : f_mhz) f_hz.push_back(f * 1e6);
    const SParameters at = model_sparameters(layout, substrate, matrices, f_hz, model);
    if (at.s.size() == f_mhz.size())
      for (std::size_t k = 0; k < db.size(); ++k) db[k] = magnitude_db(at.s[k](1, 0));
    return db;
  };
  const std::vector<double> judge_mhz = judge_sweep_mhz(band);
  std::vector<double> judge_hz(judge_mhz.size());
  for (std::size_t k = 0; k < judge_mhz.size(); ++k) judge_hz[k] = judge_mhz[k] * 1e6;
  const SParameters dense = model_sparameters(layout, substrate, matrices, judge_hz, model);
  std::vector<double> dense_db;
  for (const Eigen::Matrix2cd& s : dense.s) dense_db.push_back(magnitude_db(s(1, 0)));
  if (dense_db.size() == judge_mhz.size()) judged_edges(r.figures, band, judge_mhz, dense_db, s21_at);
  return r;
}

CrossSection cross_section_of(const board::FilterLayout& layout,
                              const board::Substrate& substrate) {
  CrossSection xs;
  xs.er = substrate.er;
  xs.h_mm = substrate.h_mm;
  xs.t_mm = substrate.copper_um * 1e-3;
  xs.width_mm = layout.width_mm;
  xs.gap_mm = layout.gap_mm;
  return xs;
}

Response analyse(const board::FilterLayout& layout, const board::Substrate& substrate,
                 const RequestedBand& band, const AnalysisSettings& settings,
                 const MeshOptions& mesh) {
  const CrossSection xs = cross_section_of(layout, substrate);
  if (check_cross_section(xs) != CrossSectionCheck::ok) {
    Response r;
    r.settings = settings;
    r.substrate = substrate;
    r.error = i18n::tr("сечение полосков не поддается расчету поля (ширины, зазоры или толщина меди)");
    return r;
  }
  return analyse(layout, substrate, solve_cross_section(xs, mesh), band, settings);
}

}  // namespace analysis
