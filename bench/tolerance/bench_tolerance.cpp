// The Monte Carlo yield of an N = 5 design (the accurate method's 0.5 dB
// Chebyshev, 950 … 1050 MHz, Cs from E24) in each model, the design made in
// that model: 1000 boards, each with the lossless edge search and 201 lossy
// in-band points, on one thread (the field model's ten fine solves measured
// apart; the envelope's sweeps left out). Wall-clock time: the target is
// 2 s for the 1000 boards on the board model, the default.
#include <benchmark/benchmark.h>

#include "analysis/board_model.h"
#include "tolerance/sensitivity.h"
#include "tolerance/yield.h"

namespace {

// Argument 0: the board model (its design at the connectors); 1: the lines model.
analysis::Model model_of(const benchmark::State& state) {
  return state.range(0) == 0 ? analysis::Model::board : analysis::Model::lines;
}

board::FilterLayout n5_layout(analysis::Model model) {
  board::FilterLayout l;
  if (model == analysis::Model::board) {
    l.width_mm = {3.6, 3.8, 4.0, 3.8, 3.6};
    l.gap_mm = {2.6, 4.0, 4.0, 2.6};
    l.length_mm = 19.4;
    l.tap_h1_mm = l.tap_hn_mm = 5.7;
    l.cs_pf = 2.7;
  } else {
    l.width_mm = {3.9, 4.3, 4.4, 4.3, 3.9};
    l.gap_mm = {3.0, 4.3, 4.3, 3.0};
    l.length_mm = 19.4;
    l.tap_h1_mm = l.tap_hn_mm = 6.7;
    l.cs_pf = 4.3;
  }
  return l;
}
const board::Substrate SUBSTRATE{4.8, 1.5, 0.02, 35.0};
const analysis::RequestedBand BAND{'C', 5, 0.5, 950.0, 1050.0};

analysis::AnalysisSettings analysis_settings(analysis::Model model) {
  analysis::AnalysisSettings s;
  s.model = model;
  return s;
}

tolerance::YieldSettings thousand() {
  tolerance::YieldSettings y;
  y.samples = 1000;
  return y;
}

void BM_Yield1000BoardsN5(benchmark::State& state) {
  const analysis::Model m = model_of(state);
  const tolerance::YieldRun run(n5_layout(m), SUBSTRATE, BAND, thousand(), analysis_settings(m));
  double fraction = 0.0;
  for (auto _ : state) {
    const tolerance::YieldResult r = run.run(false);
    fraction = r.fraction;
    benchmark::DoNotOptimize(r.passed);
  }
  state.counters["yield_pct"] = 100.0 * fraction;
  state.SetLabel(analysis::model_name(m));
}
BENCHMARK(BM_Yield1000BoardsN5)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FieldModelN5(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        tolerance::BoardFieldModel(n5_layout(analysis::Model::board), SUBSTRATE, 0.2, 10.0, 0.05).ok());
}
BENCHMARK(BM_FieldModelN5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_EnvelopeOf400BoardsN5(benchmark::State& state) {
  const analysis::Model m = model_of(state);
  tolerance::YieldSettings y = thousand();
  y.samples = tolerance::ENVELOPE_SAMPLES;
  const tolerance::YieldRun run(n5_layout(m), SUBSTRATE, BAND, y, analysis_settings(m));
  for (auto _ : state) benchmark::DoNotOptimize(run.run(true).envelope.samples);
  state.SetLabel(analysis::model_name(m));
}
BENCHMARK(BM_EnvelopeOf400BoardsN5)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SensitivityN5(benchmark::State& state) {
  const analysis::Model m = model_of(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(tolerance::sensitivity(n5_layout(m), SUBSTRATE, BAND, analysis_settings(m)).er.lo);
  state.SetLabel(analysis::model_name(m));
}
BENCHMARK(BM_SensitivityN5)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
