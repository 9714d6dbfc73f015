// Which requests the accurate method completes, in the region it is meant for
// (N 2-8, 3-15 %, 300-2500 MHz, h 1.5 mm, Z 30-60 ohm, both loadings, ripple
// 0.1-1 dB and Butterworth), on the user's path (the offered length as the form
// rounds it). 46 requests: 30 fixed (the accurate tests' table within the
// region, the benchmarks' N = 3, the open-space trial's N = 5 Butterworth
// 1500-1600 MHz and N = 8 0.01 dB 358.7-372.9 MHz, the seven 1 dB requests that
// stopped before, and three more) and 16 drawn with std::mt19937 seed 20261222.
// The earlier count of 46 (docs/ACCURATE.md) was made on a list that was not kept; this
// one is.
//   request_sweep            lists the requests (index and name)
//   request_sweep K          designs request K and prints one line
// One request a process, so that a few can run side by side:
//   seq 0 45 | xargs -P 4 -n 1 build/bench/accurate/request_sweep
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "accurate/accurate.h"
#include "analysis/ideal_response.h"
#include "analysis/response.h"
#include "app/design_command.h"
#include "design/engine.h"
#include "tests/support/design_inputs.h"

namespace {

using Request = test_support::Inputs;  // h 1.5 mm

std::vector<Request> requests() {
  std::vector<Request> r = {
      // The accurate tests' table within the region.
      {'2', 'C', 3, 0.5, 950, 1050, 50, 50, 37.5},  {'2', 'B', 2, 0, 2400, 2475, 50, 50, 50},
      {'1', 'C', 5, 0.1, 430, 470, 50, 75, 40},     {'1', 'B', 4, 0, 300, 330, 50, 25, 60},
      {'1', 'C', 4, 0.5, 2300, 2500, 50, 100, 50},  {'2', 'C', 4, 0.1, 1500, 1560, 50, 50, 50},
      {'2', 'C', 5, 0.5, 1000, 1100, 50, 50, 37.5}, {'2', 'C', 6, 0.1, 1000, 1150, 50, 50, 37.5},
      {'1', 'C', 7, 0.1, 1000, 1100, 50, 75, 37.5}, {'2', 'C', 7, 0.1, 2200, 2420, 50, 50, 50},
      {'2', 'C', 8, 0.5, 1800, 1990, 50, 50, 30},   {'2', 'C', 8, 0.1, 900, 960, 50, 50, 37.5},
      {'1', 'C', 8, 0.5, 700, 805, 50, 75, 55},     {'1', 'B', 8, 0, 500, 560, 50, 75, 45},
      {'2', 'B', 6, 0, 800, 880, 50, 50, 35},       {'2', 'C', 6, 0.5, 2000, 2200, 50, 50, 37.5},
      {'2', 'C', 6, 1.0, 1000, 1150, 50, 50, 45},   {'2', 'C', 7, 1.0, 2400, 2472, 50, 50, 60},
      // The benchmark's N = 3, the open-space trial's two, the 1 dB stops, three more.
      {'2', 'C', 6, 0.1, 1000, 1150, 50, 50, 45},   {'2', 'C', 3, 0.5, 900, 1000, 50, 50, 40},
      {'2', 'B', 5, 0, 1500, 1600, 50, 50, 37.5},   {'2', 'C', 8, 0.01, 358.7, 372.9, 50, 50, 37.5},
      {'1', 'C', 5, 1.0, 466, 537, 50, 100, 41.5},  {'1', 'C', 8, 1.0, 993, 1108, 50, 100, 32.8},
      {'1', 'C', 6, 1.0, 2314, 2523, 50, 100, 42.6}, {'1', 'C', 6, 1.0, 664, 764, 50, 100, 32.7},
      {'1', 'C', 8, 1.0, 1101, 1154, 50, 25, 49.7}, {'2', 'C', 4, 0.2, 600, 650, 50, 50, 50},
      {'1', 'B', 3, 0, 1200, 1300, 50, 75, 40},     {'2', 'C', 5, 0.25, 2000, 2150, 50, 50, 45},
  };
  std::mt19937 rng(20261222);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const double ripples[] = {0.0, 0.1, 0.25, 0.5, 1.0};
  const double sources[] = {25.0, 75.0, 100.0};
  while (r.size() < 46) {
    Request q;
    q.termination = std::uniform_int_distribution<int>(0, 1)(rng) ? '2' : '1';
    q.n = std::uniform_int_distribution<int>(2, 8)(rng);
    const double ripple = ripples[std::uniform_int_distribution<int>(0, 4)(rng)];
    q.response = ripple == 0.0 ? 'B' : 'C';
    q.ripple_db = ripple;
    const double f0 = std::exp(uniform(std::log(300.0), std::log(2500.0)));
    const double fbw = uniform(0.03, 0.15);
    q.f_low_mhz = std::round(f0 * (std::sqrt(1.0 + fbw * fbw / 4.0) - fbw / 2.0));
    q.f_high_mhz = std::round(f0 * (std::sqrt(1.0 + fbw * fbw / 4.0) + fbw / 2.0));
    if (q.f_low_mhz < 300.0 || q.f_high_mhz > 2500.0) continue;
    q.r_load = 50.0;
    q.r_source = q.termination == '2' ? 50.0 : sources[std::uniform_int_distribution<int>(0, 2)(rng)];
    q.z_res = std::round(uniform(30.0, 60.0) * 10.0) / 10.0;
    r.push_back(q);
  }
  return r;
}

std::string name_of(const Request& q) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%c N=%d %.2g dB %.1f-%.1f MHz, %s %.0f/%.0f ohm, Z %.1f",
                q.response, q.n, q.ripple_db, q.f_low_mhz, q.f_high_mhz,
                q.termination == '2' ? "2 ends" : "1 end", q.r_source, q.r_load, q.z_res);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Request> all = requests();
  if (argc < 2) {
    for (std::size_t k = 0; k < all.size(); ++k) std::printf("%2zu %s\n", k, name_of(all[k]).c_str());
    return 0;
  }
  const int k = std::atoi(argv[1]);
  if (k < 0 || k >= static_cast<int>(all.size())) return 2;
  const Request& q = all[static_cast<std::size_t>(k)];
  lorvexad::DesignState s = test_support::prepared_state(q);
  s.len_mm = lorvexad::offered_length_as_shown(accurate::offered_length_mm(s, 4.8));
  accurate::AccurateSettings st;
  st.substrate.h_mm = 1.5;
  const auto t0 = std::chrono::steady_clock::now();
  const accurate::AccurateOutcome out = accurate::design_accurate(s, st, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto& e = q.response == 'C' ? out.figures.edge_errors_ripple_pct : out.figures.edge_errors_3db_pct;
  const double edge_pct = e ? std::max(std::fabs(e->first), std::fabs(e->second)) : NAN;
  // The worst in-band distance from the ideal prototype, lossless, as the
  // accurate tests measure it (201 points and more in the band).
  analysis::AnalysisSettings as;
  as.lossless = true;
  const double bw = q.f_high_mhz - q.f_low_mhz;
  as.f_start_mhz = q.f_low_mhz - bw;
  as.f_stop_mhz = q.f_high_mhz + bw;
  as.points = 3 * 201 + 1;
  const analysis::RequestedBand band = test_support::band_of(q);
  const analysis::Response resp = analysis::analyse(out.layout, st.substrate, band, as);
  double worst_db = NAN;
  if (resp.error.empty()) {
    worst_db = 0.0;
    for (std::size_t i = 0; i < resp.net.f_hz.size(); ++i) {
      const double f_mhz = resp.net.f_hz[i] / 1e6;
      if (f_mhz < q.f_low_mhz || f_mhz > q.f_high_mhz) continue;
      const double s21_db = 20.0 * std::log10(std::abs(resp.net.s[i](1, 0)));
      worst_db = std::max(worst_db, std::abs(s21_db - analysis::ideal_s21_db(band, f_mhz)));
    }
  }
  std::printf("%2d | %s | %s | edge %.1f %% | in band %.2f dB | steps %d | %.1f s | searches %d\n", k,
              name_of(q).c_str(), lorvexad::status_name(out.status), edge_pct, worst_db,
              out.iterations, seconds, out.cost.searches);
  return 0;
}
