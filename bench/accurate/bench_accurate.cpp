// The accurate method end to end on one core, on the user's path: the resonator
// length is the offered one as the command line and the form take it, rounded to
// the 0.1 mm the form shows. N = 3 should take at most 0.5 s, N = 8 at most 3 s:
//   taskset -c 3 build/bench/accurate/bench_accurate --benchmark_repetitions=5
// Besides the time it counts the steps and the searches, and per stage (start,
// least squares, minimax, grid, fine tune, descent, judge) the wall seconds
// (<stage>_s), the fine and coarse field solves and the network's frequency
// points; --benchmark_counters_tabular=true lines them up.
#include <string>

#include <benchmark/benchmark.h>

#include "accurate/accurate.h"
#include "app/design_command.h"
#include "tests/support/design_inputs.h"

namespace {

lorvexad::DesignState request(int n, double f_low_mhz, double f_high_mhz, double z_res,
                              bool rounded) {
  test_support::Inputs in;
  in.n = n;
  in.f_low_mhz = f_low_mhz;
  in.f_high_mhz = f_high_mhz;
  in.z_res = z_res;
  lorvexad::DesignState s = test_support::prepared_state(in);  // 0.5 dB, both ends 50 Ω, h 1.5 mm
  const double offer_mm = accurate::offered_length_mm(s, 4.8);
  s.len_mm = rounded ? lorvexad::offered_length_as_shown(offer_mm) : offer_mm;
  return s;
}

void design(benchmark::State& state, int n, double fl, double fh, double z) {
  accurate::AccurateSettings st;
  st.substrate.h_mm = 1.5;
  const bool rounded = state.range(0) != 0;
  for (auto _ : state) {
    lorvexad::DesignState s = request(n, fl, fh, z, rounded);
    const accurate::AccurateOutcome out = accurate::design_accurate(s, st, nullptr);
    benchmark::DoNotOptimize(out.layout.cs_pf);
    state.counters["completed"] = out.status == lorvexad::DesignStatus::completed;
    state.counters["steps"] = out.iterations;
    state.counters["len_mm"] = s.len_mm;
    state.counters["searches"] = out.cost.searches;
    state.counters["skipped"] = out.cost.searches_skipped;
    for (int i = 0; i < accurate::STAGES; ++i) {
      const auto stage = static_cast<accurate::Stage>(i);
      const accurate::StageCost& c = out.cost[stage];
      const std::string name = accurate::stage_name(stage);
      state.counters[name + "_s"] = c.seconds;
      state.counters[name + "_fine"] = c.fine_solves;
      state.counters[name + "_coarse"] = c.coarse_solves;
      state.counters[name + "_kpts"] = static_cast<double>(c.sweep_points) / 1000.0;
      state.counters[name + "_judge"] = c.analyses;
    }
  }
}

void BM_AccurateN3(benchmark::State& state) { design(state, 3, 900.0, 1000.0, 40.0); }
void BM_AccurateN8(benchmark::State& state) { design(state, 8, 1800.0, 1990.0, 30.0); }

// Arg 1: the user's path (the rounded length); arg 0: the unrounded offer.
BENCHMARK(BM_AccurateN3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AccurateN8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
