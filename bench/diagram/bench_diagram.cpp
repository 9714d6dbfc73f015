// The cost of drawing the whole result sketch, and of its largest parts.
#include <benchmark/benchmark.h>

#include "diagram/result_diagram.h"
#include "platform/raster/images.h"

namespace {

// An adapter that shows nothing: only the drawing is measured.
class NullAdapter : public raster::Adapter {
 public:
  bool open() override { return true; }
  void present(const raster::Surface&) override {}
  int read_key() override { return 'n'; }
  void close() override {}
};

lorvexad::DesignState eight_sections() {
  lorvexad::DesignState s;
  s.n_sections = 8;
  for (int i = 1; i <= 8; ++i) s.strip_width[static_cast<std::size_t>(i)] = 2.0 + 0.1 * i;
  for (int i = 1; i < 8; ++i) s.strip_gap[static_cast<std::size_t>(i)] = 0.5 + 0.05 * i;
  s.cs_pf = 12.3;
  s.tap_h1 = 3.2;
  s.tap_hn = 4.5;
  s.len_mm = 25.0;
  return s;
}

void start(raster::Graph& g) {
  g.register_driver(raster::egavga_driver_image());
  g.install_user_font("TRIP");
  g.register_font(raster::trip_font_image());
  g.install_user_font("SYSV");
  g.register_font(raster::sysv_font_image());
  int driver = 0, mode = 0;
  g.init_graph(driver, mode, "");
}

void BM_DrawResultDiagram(benchmark::State& state) {
  NullAdapter adapter;
  raster::Graph g(&adapter);
  start(g);
  const lorvexad::DesignState s = eight_sections();
  for (auto _ : state) {
    int driver = 0, mode = 0;
    g.init_graph(driver, mode, "");  // clears the surface and sets the defaults, as every cycle
    lorvexad::draw_result_diagram(s, g);
    benchmark::DoNotOptimize(g.surface().pixels.data());
  }
}
BENCHMARK(BM_DrawResultDiagram)->Unit(benchmark::kMicrosecond);

// The fill of the board's margin, the largest area of the sketch.
void BM_FloodFillMargin(benchmark::State& state) {
  NullAdapter adapter;
  raster::Graph g(&adapter);
  start(g);
  g.draw_poly(lorvexad::COMB_OUTLINE);
  g.draw_poly(lorvexad::BOARD_OUTLINE);
  g.set_fill_style(raster::FILL_SLASH, 12);
  for (auto _ : state) {
    g.flood_fill(180, 68, 15);
    benchmark::DoNotOptimize(g.surface().pixels.data());
  }
}
BENCHMARK(BM_FloodFillMargin)->Unit(benchmark::kMicrosecond);

// A whole cycle on the graphics side: registrations, start, drawing, key, close.
void BM_ShowResultDiagram(benchmark::State& state) {
  NullAdapter adapter;
  raster::Graph g(&adapter);
  struct NoKeys : textui::Console {
    int read_key(const textui::Screen&) override { return 0; }
  } console;
  textui::Screen screen(console);
  lorvexad::DesignState s = eight_sections();
  for (auto _ : state) benchmark::DoNotOptimize(lorvexad::show_result_diagram(s, screen, g));
}
BENCHMARK(BM_ShowResultDiagram)->Unit(benchmark::kMicrosecond);

}  // namespace
