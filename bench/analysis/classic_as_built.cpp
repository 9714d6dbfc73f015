// Not a benchmark: the as-built figures of the classic procedure for a few
// requests, as a Markdown table (docs/ANALYSIS.md, "How good the layouts are").
// Each request runs the classic engine with the offered length as the form
// shows it; its layout is analysed with the field solution, lossless with
// zero-thickness strips (the classic idealisation) and with the default
// losses (tan δ 0.02, 35 µm copper). For the first request the network is
// also fed the design's own capacitances (the comb-line equations' C/ε
// times ε0·εeff, in a homogeneous medium), before the layout step.
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/response.h"
#include "board/filter_layout.h"
#include "design/engine.h"
#include "tests/support/design_inputs.h"

namespace {

using Request = test_support::Inputs;

const Request REQUESTS[] = {
    {'2', 'C', 3, 0.5, 900, 1100, 50, 50, 37.5, 1.5},
    {'2', 'C', 5, 0.1, 1800, 2000, 50, 50, 37.5, 1.5},
    {'2', 'B', 4, 1.0, 400, 440, 50, 50, 50, 1.5},
    {'2', 'C', 8, 0.2, 1000, 1060, 50, 50, 37.5, 1.5},
    {'1', 'B', 3, 1.0, 450, 550, 50, 20, 37.5, 1.5},
    {'1', 'C', 6, 0.5, 2300, 2500, 50, 75, 40, 0.8},
    {'2', 'C', 2, 1.0, 1500, 1650, 50, 50, 37.5, 1.5},
};

std::string edges(const analysis::Edges& e) {
  if (!e) return "none";
  char b[64];
  std::snprintf(b, sizeof b, "%.0f–%.0f", e->first, e->second);
  return b;
}

// The highest |S21| between f0/2 and 2·f0: where the as-built filter passes.
std::pair<double, double> peak(const analysis::SParameters& sp, double f0_mhz) {
  double best_db = -1e9, best_f = 0.0;
  for (std::size_t k = 0; k < sp.f_hz.size(); ++k) {
    const double f = sp.f_hz[k] * 1e-6;
    if (f < 0.5 * f0_mhz || f > 2.0 * f0_mhz) continue;
    const double db = analysis::magnitude_db(sp.s[k](1, 0));
    if (db > best_db) best_db = db, best_f = f;
  }
  return {best_f, best_db};
}

}  // namespace

int main() {
  std::printf(
      "| request | −3 dB edges, MHz | highest \\|S21\\| (MHz, dB) | centre off f0 | IL at f0: "
      "ideal / lossy | worst RL in band |\n");
  std::printf("|---|---|---|---|---|---|\n");
  bool first = true;
  for (const Request& q : REQUESTS) {
    lorvexad::DesignState s = test_support::prepared_state(q);
    s.len_mm = std::round(lorvexad::offered_length_mm(s) * 10.0) / 10.0;
    const lorvexad::DesignOutcome outcome = lorvexad::run_design(s, nullptr);
    char name[160];
    std::snprintf(
        name, sizeof name, "N=%d %c%s %g–%g MHz, %s, Z %g, h %g", q.n, q.response,
        q.response == 'C' ? (" " + std::to_string(q.ripple_db).substr(0, 3) + " dB").c_str() : "",
        q.f_low_mhz, q.f_high_mhz,
        q.termination == '2'
            ? "50/50 Ω"
            : ("source " + std::to_string(int(q.r_source)) + " / load 50 Ω").c_str(),
        q.z_res, q.h_mm);
    if (outcome.status != lorvexad::DesignStatus::completed) {
      std::printf("| %s | stops: %s | | | | |\n", name, lorvexad::status_name(outcome.status));
      continue;
    }
    const board::FilterLayout layout = board::layout_from_design(s);
    const analysis::RequestedBand band{q.response, q.n, q.ripple_db, q.f_low_mhz, q.f_high_mhz};
    board::Substrate ideal;
    ideal.h_mm = q.h_mm;
    ideal.tand = 0.0;
    ideal.copper_um = 0.0;
    analysis::AnalysisSettings lossless;
    lossless.lossless = true;
    const analysis::Response r = analyse(layout, ideal, band, lossless);
    board::Substrate lossy;
    lossy.h_mm = q.h_mm;
    const analysis::Response rl = analyse(layout, lossy, band, analysis::AnalysisSettings{});
    if (!r.error.empty() || !rl.error.empty()) {
      std::printf("| %s | analysis: %s%s | | | | |\n", name, r.error.c_str(), rl.error.c_str());
      continue;
    }
    const auto [pf, pdb] = peak(r.net, r.figures.f0_mhz);
    const double centre =
        r.figures.edges_3db_mhz
            ? std::sqrt(r.figures.edges_3db_mhz->first * r.figures.edges_3db_mhz->second)
            : pf;
    std::printf("| %s | %s | %.0f, %.1f | %+.1f %% | %.1f / %.1f dB | %.2f dB |\n", name,
                edges(r.figures.edges_3db_mhz).c_str(), pf, pdb,
                100.0 * (centre / r.figures.f0_mhz - 1.0), r.figures.il_f0_db, rl.figures.il_f0_db,
                r.figures.rl_min_band_db);
    if (first) {
      first = false;
      // The design's own capacitances: C = (C/ε)·ε0·εeff on the resonator
      // lines 1..N, neighbours only, air = the same over εeff.
      const int n = q.n;
      analysis::CapacitanceMatrices m;
      m.c_f_per_m = Eigen::MatrixXd::Zero(n, n);
      const double scale = analysis::EPS0_F_PER_M * s.eeff_res;
      for (int i = 1; i <= n; ++i) m.c_f_per_m(i - 1, i - 1) = s.c_self[i] * scale;
      for (int i = 1; i < n; ++i) {
        const double cm = s.c_mut[i] * scale;
        m.c_f_per_m(i - 1, i - 1) += cm;
        m.c_f_per_m(i, i) += cm;
        m.c_f_per_m(i - 1, i) = m.c_f_per_m(i, i - 1) = -cm;
      }
      m.c_air_f_per_m = m.c_f_per_m / s.eeff_res;
      const analysis::Response own = analyse(layout, ideal, m, band, lossless);
      std::fprintf(stderr,
                   "design's own capacitances, lossless: -3 dB edges %s MHz, IL at f0 %.2f dB, "
                   "worst RL in band %.2f dB, ripple edges %s\n",
                   edges(own.figures.edges_3db_mhz).c_str(), own.figures.il_f0_db,
                   own.figures.rl_min_band_db, edges(own.figures.edges_ripple_mhz).c_str());
      double worst = 0.0, worst_f = 0.0;
      for (std::size_t k = 0; k < own.net.f_hz.size(); ++k) {
        const double f = own.net.f_hz[k] * 1e-6;
        if (f < q.f_low_mhz || f > q.f_high_mhz) continue;
        const double db = analysis::magnitude_db(own.net.s[k](1, 0));
        if (db < worst) worst = db, worst_f = f;
      }
      std::fprintf(stderr, "  deepest in-band |S21| %.2f dB at %.1f MHz\n", worst, worst_f);
    }
  }
  return 0;
}
