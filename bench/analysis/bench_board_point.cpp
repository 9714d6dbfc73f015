// The board model's cost per frequency point on the accurate method's own
// boards: the N = 3 (0.5 dB, 900–1000 MHz, Z 40) and N = 8 (0.5 dB,
// 1800–1990 MHz, Z 30) layouts its benchmark designs on the rounded length
// (h 1.5 mm, εr 4.8, 35 µm copper, the matrices by the fine field solve),
// lossless as the method designs. Arg 0: the real lossless solve
// (BoardSolve::fastest); 1: the general complex solve, as every point was
// before. The time per point is 1/items_per_second; "general_pct" counts
// the points the real solve handed to the general one. The last benchmark
// is a whole sweep as the method calls it (model_sparameters: the geometry
// and the network built for each sweep) of 123 points, the check's size.
//   taskset -c 3 build/bench/analysis/bench_analysis --benchmark_filter=BoardPoint
#include <cstdint>

#include <benchmark/benchmark.h>

#include "analysis/board_model.h"
#include "board/board_geometry.h"

namespace {

struct Board {
  board::FilterLayout layout;
  analysis::CapacitanceMatrices m;
  double f_low_mhz = 0.0, f_high_mhz = 0.0;
};

const board::Substrate SUBSTRATE{4.8, 1.5, 0.02, 35.0};

Board make(const std::vector<double>& w, const std::vector<double>& s, double length_mm, double cs_pf,
           double tap_1_mm, double tap_n_mm, double fl, double fh) {
  Board b;
  b.layout.width_mm = w;
  b.layout.gap_mm = s;
  b.layout.length_mm = length_mm;
  b.layout.cs_pf = cs_pf;
  b.layout.tap_h1_mm = tap_1_mm;
  b.layout.tap_hn_mm = tap_n_mm;
  analysis::CrossSection xs;
  xs.er = SUBSTRATE.er;
  xs.h_mm = SUBSTRATE.h_mm;
  xs.t_mm = SUBSTRATE.copper_um / 1000.0;
  xs.width_mm = w;
  xs.gap_mm = s;
  b.m = analysis::solve_cross_section(xs);
  b.f_low_mhz = fl;
  b.f_high_mhz = fh;
  return b;
}

const Board& board_of(int n) {
  static const Board n3 = make({3.7, 3.9, 3.7}, {2.6, 2.6}, 20.6, 2.87, 5.2, 5.2, 900.0, 1000.0);
  static const Board n8 = make({5.8, 6.0, 6.1, 6.1, 6.1, 6.1, 6.1, 6.4}, {2.2, 3.6, 4.0, 4.1, 3.9, 3.7, 2.2},
                               10.1, 1.28, 2.4, 2.1, 1800.0, 1990.0);
  return n == 3 ? n3 : n8;
}

// The check's frequencies: 61 in the band, 31 on each skirt half a bandwidth wide.
std::vector<double> check_hz(const Board& b) {
  const double bw = b.f_high_mhz - b.f_low_mhz;
  std::vector<double> f;
  for (int i = 0; i < 61; ++i) f.push_back((b.f_low_mhz + bw * i / 60.0) * 1e6);
  for (int i = 0; i < 31; ++i) {
    f.push_back((b.f_low_mhz - 0.5 * bw + 0.5 * bw * i / 30.0) * 1e6);
    f.push_back((b.f_high_mhz + 0.5 * bw * i / 30.0) * 1e6);
  }
  return f;
}

analysis::AnalysisSettings lossless() {
  analysis::AnalysisSettings st;
  st.lossless = true;
  return st;
}

void point(benchmark::State& state, int n) {
  const Board& b = board_of(n);
  const analysis::AnalysisSettings st = lossless();
  const auto solve = state.range(0) == 0 ? analysis::BoardSolve::fastest : analysis::BoardSolve::general;
  analysis::BoardNetwork net(board::build_geometry(b.layout, SUBSTRATE, st.board), b.m, st, solve);
  const std::vector<double> f = check_hz(b);
  for (auto _ : state) benchmark::DoNotOptimize(net.sparameters(f));
  const auto points = state.iterations() * static_cast<std::int64_t>(f.size());
  state.SetItemsProcessed(points);
  state.counters["general_pct"] = 100.0 * static_cast<double>(net.general_points()) / static_cast<double>(points);
  state.SetLabel(solve == analysis::BoardSolve::fastest ? "real" : "general");
}

void BM_BoardPointN3(benchmark::State& state) { point(state, 3); }
void BM_BoardPointN8(benchmark::State& state) { point(state, 8); }
BENCHMARK(BM_BoardPointN3)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardPointN8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BoardPointSweepN8(benchmark::State& state) {
  const Board& b = board_of(8);
  const std::vector<double> f = check_hz(b);
  const analysis::AnalysisSettings st = lossless();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::model_sparameters(b.layout, SUBSTRATE, b.m, f, st));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.size()));
}
BENCHMARK(BM_BoardPointSweepN8)->Unit(benchmark::kMicrosecond);

}  // namespace
