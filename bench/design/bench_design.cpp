/*
 * Times a single lookup in the mutual capacitance table and the whole calculation from filter
 * request to layout. The calculation works on one DesignState in a fixed order: comb-line values,
 * strip widths, gaps, tap heights. The request is prepared once, outside the timed loop.
 */
#include <cmath>

#include <benchmark/benchmark.h>

#include "app/progress_window.h"
#include "design/combline.h"
#include "design/coupled_lines.h"
#include "design/layout.h"
#include "design/microstrip.h"
#include "design/prototype.h"
#include "textui/screen.h"

namespace lorvexad {
namespace {

class NoKeys : public textui::Console {
 public:
  int read_key(const textui::Screen&) override { return textui::KEY_ENTER; }
};

void BM_InterpMutualCap(benchmark::State& state) {
  double wh = 2.8255, sh = 1.5;
  for (auto _ : state) {
    // Makes the compiler assume both values may have changed, so it cannot fold the lookup into a
    // constant.
    benchmark::DoNotOptimize(wh);
    benchmark::DoNotOptimize(sh);
    benchmark::DoNotOptimize(interp_mutual_cap(WH_KNOT_COUNT, SH_KNOT_COUNT, WH_KNOTS, SH_KNOTS,
                                               MUTUAL_CAP_TABLE, wh, sh));
  }
}
BENCHMARK(BM_InterpMutualCap);

// The inputs as the form leaves them: Chebyshev 0.5 dB loaded at both ends,
// 900..1100 MHz, 50 ohm, 37.5 ohm resonators on 1.5 mm, eighth-wave length.
DesignState answered(int n) {
  DesignState s;
  s.n_sections = static_cast<std::int16_t>(n);
  proto_chebyshev_doubly(n, 0.5, s.g);
  s.f_low_mhz = 900;
  s.f_high_mhz = 1100;
  s.bw_frac = 0.2;
  s.f0_ghz = 1.0;
  double w = 0;
  // Must come before the length, which divides by the root of eeff_res.
  synthesize_microstrip(ER_SUBSTRATE, s.h_mm, s.z_res, s.eeff_res, w);
  // 300 is the speed of light in mm·GHz: an eeff_res of 4 would give 300 / 1 / 2 / 8 = 18.75 mm.
  s.len_mm = 300 / s.f0_ghz / std::sqrt(s.eeff_res) / 8;
  return s;
}

// compute_combline through compute_tap_heights, the gap search printing
// into an in-memory screen.
void BM_WholeDesign(benchmark::State& state) {
  const DesignState inputs = answered(static_cast<int>(state.range(0)));
  NoKeys keys;
  textui::Screen screen{keys};
  int trials = 0;
  for (auto _ : state) {
    // The steps write into the state, so each pass starts from a fresh copy, whose cost is timed
    // too.
    DesignState s = inputs;
    compute_combline(s);
    int bad = 0;
    if (!compute_strip_widths(s, bad)) state.SkipWithError("no width");
    ProgressWindow progress(screen);
    const GapSearchResult r = search_gaps(s, &progress);
    if (!r.ok) state.SkipWithError("no gap");
    trials = r.trials;
    compute_tap_heights(s);
    benchmark::DoNotOptimize(s);
  }
  state.counters["trials"] = trials;
}
BENCHMARK(BM_WholeDesign)->Arg(3)->Arg(8);

}  // namespace
}  // namespace lorvexad
