// The accurate method end to end on one core: N = 3 should take at most
// 0.5 s, N = 8 at most 3 s.
#include <benchmark/benchmark.h>

#include "accurate/accurate.h"

namespace {

lorvexad::DesignState request(int n, double f_low_mhz, double f_high_mhz, double z_res) {
  lorvexad::DesignState s;
  s.termination = '2';
  s.response = 'C';
  s.n_sections = static_cast<std::int16_t>(n);
  s.ripple_db = 0.5;
  s.f_low_mhz = f_low_mhz;
  s.f_high_mhz = f_high_mhz;
  s.r_load = 50.0;
  s.z_res = z_res;
  s.h_mm = 1.5;
  s.len_mm = accurate::offered_length_mm(s, 4.8);
  return s;
}

void design(benchmark::State& state, int n, double fl, double fh, double z) {
  accurate::AccurateSettings st;
  st.substrate.h_mm = 1.5;
  for (auto _ : state) {
    lorvexad::DesignState s = request(n, fl, fh, z);
    const accurate::AccurateOutcome out = accurate::design_accurate(s, st, nullptr);
    benchmark::DoNotOptimize(out.layout.cs_pf);
    state.counters["completed"] = out.status == lorvexad::DesignStatus::completed;
    state.counters["steps"] = out.iterations;
  }
}

void BM_AccurateN3(benchmark::State& state) { design(state, 3, 950.0, 1050.0, 37.5); }
void BM_AccurateN8(benchmark::State& state) { design(state, 8, 1800.0, 1990.0, 30.0); }

BENCHMARK(BM_AccurateN3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AccurateN8)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
