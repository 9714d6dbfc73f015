// The response plots drawn from a 1001-point sweep: each file format at the
// default 1600×1000, the screen's 16-colour picture, the CSV text.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "diagram/response_plot.h"
#include "plot/chart.h"
#include "plot/csv.h"
#include "tests/support/responses.h"

namespace {

// The 8 here is repeated by hand in the "N = 8" captions below, so change them together.
const analysis::RequestedBand BAND{'C', 8, 0.5, 1800.0, 1990.0};

// The figures are computed from the finished network, so the sweep must come first.
analysis::Response response() {
  analysis::Response r = test_support::ideal_two_port(BAND, 5e-9);
  r.figures = analysis::response_figures(r.net, BAND);
  return r;
}

// The chart input is built before the loop, so only rendering is timed. The argument is cast back
// to a format unchecked, so register enumerators only.
void BM_File(benchmark::State& state) {
  const plot::ChartInput in = plot::chart_input(response(), BAND, "N = 8");
  const auto format = static_cast<plot::Format>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(plot::render_chart(in, format, {}));
}
BENCHMARK(BM_File)->Arg(static_cast<int>(plot::Format::png))->Arg(static_cast<int>(plot::Format::svg))
    ->Arg(static_cast<int>(plot::Format::pdf))->Unit(benchmark::kMillisecond);

// One surface, declared outside the loop, serves each pass, so its construction is not timed.
void BM_Screen(benchmark::State& state) {
  const analysis::Response r = response();
  raster::Surface out;
  for (auto _ : state) benchmark::DoNotOptimize(lorvexad::response_plot_surface(r, BAND, out, "N = 8"));
}
BENCHMARK(BM_Screen)->Unit(benchmark::kMillisecond);

// Curve extraction stays outside the timing; building the table and its text are both inside.
void BM_Csv(benchmark::State& state) {
  const plot::Curves c = plot::curves_of(response().net, BAND);
  for (auto _ : state) benchmark::DoNotOptimize(plot::csv_text(plot::analysis_table(c)));
}
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond);

}  // namespace
