// The network's frequency sweep: 1001 points for N = 8, lossless (one modal
// decomposition in all) and with every loss (one per frequency); the lines
// model alone and the board model around the same lines.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "analysis/board_model.h"
#include "analysis/network.h"
#include "line_fixtures.h"

namespace {

void sweep(benchmark::State& state, bool lossless, analysis::Model model) {
  const int n = 8;
  const auto m = analysis_test::coupled_matrices(n, std::vector<double>(n - 1, 10.0));
  const auto l = analysis_test::layout(n, 20.0, 2.0, 2.0, 2.5, 50.0, 50.0);
  analysis::AnalysisSettings settings;
  settings.lossless = lossless;
  settings.model = model;
  const auto f = analysis::linear_sweep_hz(100e6, 3e9, 1001);
  for (auto _ : state) {
    auto sp = analysis::model_sparameters(l, board::Substrate{}, m, f, settings);
    benchmark::DoNotOptimize(sp);
  }
  // Frequency points per second of CPU time (items_per_second).
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.size()));
}

using analysis::Model;
void BM_SweepN8Lossless(benchmark::State& state) { sweep(state, true, Model::lines); }
void BM_SweepN8Lossy(benchmark::State& state) { sweep(state, false, Model::lines); }
void BM_BoardN8Lossless(benchmark::State& state) { sweep(state, true, Model::board); }
void BM_BoardN8Lossy(benchmark::State& state) { sweep(state, false, Model::board); }

BENCHMARK(BM_SweepN8Lossless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepN8Lossy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardN8Lossless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardN8Lossy)->Unit(benchmark::kMillisecond);

}  // namespace
