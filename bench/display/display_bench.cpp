// The cost of showing the sketch in a terminal: the sixel and PNG (kitty)
// encodings of the real sketch, and the downscale for small terminals.
#include <benchmark/benchmark.h>

#include "design/design_state.h"
#include "diagram/result_diagram.h"
#include "platform/display/image.h"
#include "platform/display/kitty.h"
#include "platform/display/png.h"
#include "platform/display/sixel.h"
#include "platform/raster/graph.h"
#include "textui/screen.h"

namespace {

// Keeps what the diagram presents.
struct Capture final : raster::Adapter {
  raster::Surface surface;
  bool open() override { return true; }
  // Copies the surface, so the picture no longer depends on the Graph that drew it.
  void present(const raster::Surface& s) override { surface = s; }
  int read_key() override { return 'n'; }
  void close() override {}
};

struct NoKeys final : textui::Console {
  // 13 is the carriage return, the Enter key; answering at once keeps the drawing from waiting for
  // a user.
  int read_key(const textui::Screen&) override { return 13; }
};

// The sketch with eight strips' values in its column.
const raster::Surface& sketch() {
  // Built on the first call and then shared by the benchmarks. They call sketch() before their
  // timed loops, so the drawing itself is not measured.
  static const raster::Surface surface = [] {
    lorvexad::DesignState s;
    s.n_sections = 8;
    for (int i = 1; i <= 8; ++i) {
      // Widths run from 2.1 to 2.8 and gaps from 0.35 to 0.70, so the strips' printed values
      // differ.
      s.strip_width[static_cast<std::size_t>(i)] = 2.0 + 0.1 * i;
      s.strip_gap[static_cast<std::size_t>(i)] = 0.3 + 0.05 * i;
    }
    s.cs_pf = 12.34;
    s.tap_h1 = s.tap_hn = 3.21;
    s.len_mm = 17.5;
    Capture capture;
    NoKeys console;
    textui::Screen screen(console);
    // The graph keeps a pointer to capture, which is declared first and therefore outlives it.
    raster::Graph graph(&capture);
    bool key_read = false;
    lorvexad::show_result_diagram(s, screen, graph, lorvexad::builtin_diagram_images(),
                                  key_read);
    // Returned by value: capture ends with this lambda, while the static keeps its own copy.
    return capture.surface;
  }();
  return surface;
}

void BM_SixelFullSketch(benchmark::State& state) {
  const raster::Surface& s = sketch();
  // Declared outside the loop so that the counter can report it. It is overwritten on each pass,
  // so it gives the size of one encoding, not a sum.
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = display::encode_sixel(s);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["stream_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SixelFullSketch)->Unit(benchmark::kMillisecond);

void BM_PngFullSketch(benchmark::State& state) {
  const raster::Surface& s = sketch();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new string on each pass, so no capacity is carried over and the allocations count in the
    // time.
    std::string png;
    display::encode_png(s, png);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngFullSketch)->Unit(benchmark::kMillisecond);

void BM_KittyStreamFullSketch(benchmark::State& state) {
  const raster::Surface& s = sketch();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string png;
    // The PNG encoding is timed here as well; the time beyond BM_PngFullSketch is roughly the cost
    // of wrapping it for the terminal.
    display::encode_png(s, png);
    std::string out = display::kitty_png_stream(png);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["stream_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KittyStreamFullSketch)->Unit(benchmark::kMillisecond);

// 80x25 cells of 6x13 px: 416x312, then sixel with 256 registers, as the
// display adapter makes it.
void BM_DownscaledSixel(benchmark::State& state) {
  const raster::Surface& s = sketch();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The 80x25 cells span 480x325 px; 416x312 is a 4:3 picture that fits inside, 24 rows of 13 px
    // high.
    const display::RgbImage small = display::downscale_surface(s, 416, 312);
    std::string out = display::encode_sixel_rgb(small, 256);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["stream_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DownscaledSixel)->Unit(benchmark::kMillisecond);

// Its two steps alone.
void BM_DownscaleSurface(benchmark::State& state) {
  const raster::Surface& s = sketch();
  for (auto _ : state) {
    const display::RgbImage small = display::downscale_surface(s, 416, 312);
    benchmark::DoNotOptimize(small.rgb.data());
  }
}
BENCHMARK(BM_DownscaleSurface)->Unit(benchmark::kMillisecond);

void BM_SixelOfDownscaled(benchmark::State& state) {
  // Scaled once before the loop, so only the encoding is timed. This time and that of
  // BM_DownscaleSurface should add up to about BM_DownscaledSixel, which shows the step that
  // dominates.
  const display::RgbImage small = display::downscale_surface(sketch(), 416, 312);
  for (auto _ : state) {
    std::string out = display::encode_sixel_rgb(small, 256);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SixelOfDownscaled)->Unit(benchmark::kMillisecond);

}  // namespace
