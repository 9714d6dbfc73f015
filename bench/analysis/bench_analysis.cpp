// Field solves of the filter's cross-section: eight strips on 1.5 mm glass-epoxy,
// with the fine mesh (final checks) and the coarse mesh (optimisation loops).
// The coarse mesh's error against the fine one is reported as counters (in %).
#include <algorithm>
#include <cmath>

#include <benchmark/benchmark.h>

#include "analysis/cross_section.h"

namespace analysis {
namespace {

CrossSection eight_strips(double t_mm) {
  CrossSection xs;
  xs.er = 4.8;
  xs.h_mm = 1.5;
  xs.t_mm = t_mm;
  xs.width_mm = {3.2, 2.1, 2.1, 2.1, 2.1, 2.1, 2.1, 3.2};
  xs.gap_mm = {0.6, 1.4, 1.8, 1.9, 1.8, 1.4, 0.6};
  return xs;
}

void BM_SolveEightStripsFine(benchmark::State& state) {
  const CrossSection xs = eight_strips(state.range(0) * 1e-3);
  const MeshOptions mesh = fine_mesh();
  for (auto _ : state) benchmark::DoNotOptimize(solve_cross_section(xs, mesh).c_f_per_m.data());
}
// Wall-clock time: the mesh levels of the fine solve run side by side.
BENCHMARK(BM_SolveEightStripsFine)->Arg(0)->Arg(35)->Unit(benchmark::kMillisecond)->UseRealTime();

// The accurate method's wide section (N = 8, 1800-1990 MHz): the fine solve with
// the open-space boundary, against its arithmetic floor. Run it on one core:
//   taskset -c 2 build/bench/analysis/bench_analysis --benchmark_filter=Wide
// The flops are the solver's own count of what it does: the dense fronts of the
// nested dissection (the factorisations), and the forward passes for the N
// right-hand sides on the fronts it does not skip (those on whose rows the
// right-hand sides are still zero, far from every strip). The floor assumes 10 Gflop/s,
// what one core sustains in dense, vectorised fused multiply-adds (4 doubles, 2
// flops each, some 1.25 a cycle at 1 GHz of effective issue); a sparse
// factorisation reaching half of that is doing well.
void BM_SolveWideEightStripsFine(benchmark::State& state) {
  CrossSection xs;
  xs.er = 4.8;
  xs.h_mm = 1.5;
  xs.width_mm = {5.6, 5.7, 5.7, 5.7, 5.7, 5.7, 5.7, 5.6};
  xs.gap_mm = {6.2, 8.7, 9.2, 9.3, 9.2, 8.7, 6.2};
  const MeshOptions mesh = fine_mesh();
  for (auto _ : state) benchmark::DoNotOptimize(solve_cross_section(xs, mesh).c_f_per_m.data());
  constexpr double FLOOR_FLOPS_PER_S = 10e9;
  const SolveCost cost = solve_cost(xs, mesh);
  state.counters["unknowns"] = static_cast<double>(cost.unknowns);
  state.counters["factor_Mflop"] = cost.factor_flops / 1e6;
  state.counters["solve_Mflop"] = cost.solve_flops / 1e6;
  state.counters["floor_ms"] = 1e3 * (cost.factor_flops + cost.solve_flops) / FLOOR_FLOPS_PER_S;
}
BENCHMARK(BM_SolveWideEightStripsFine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SolveEightStripsCoarse(benchmark::State& state) {
  const CrossSection xs = eight_strips(state.range(0) * 1e-3);
  const MeshOptions mesh = coarse_mesh();
  CapacitanceMatrices coarse;
  for (auto _ : state) {
    coarse = solve_cross_section(xs, mesh);
    benchmark::DoNotOptimize(coarse.c_f_per_m.data());
  }
  // Error against the fine mesh: worst self capacitance and worst neighbours' mutual.
  const CapacitanceMatrices fine = solve_cross_section(xs, fine_mesh());
  double self = 0.0, mutual = 0.0;
  for (int i = 0; i < 8; ++i) {
    self = std::max(self, std::fabs(coarse.c_f_per_m(i, i) / fine.c_f_per_m(i, i) - 1.0));
    if (i + 1 < 8)
      mutual = std::max(mutual,
                        std::fabs(coarse.c_f_per_m(i, i + 1) / fine.c_f_per_m(i, i + 1) - 1.0));
  }
  state.counters["self_err_pct"] = 100.0 * self;
  state.counters["mutual_err_pct"] = 100.0 * mutual;
}
BENCHMARK(BM_SolveEightStripsCoarse)->Arg(0)->Arg(35)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace analysis
