// The response picture on the 16-colour screen: the band shaded behind the
// traces, the curves where their dB values fall on the two panels' scales;
// left as a PNG in the test pictures folder for a person to look at.
#include "diagram/response_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "memory_adapter.h"
#include "surface_png.h"

namespace {

using namespace lorvexad;

const analysis::RequestedBand BAND{'C', 3, 0.5, 900.0, 1100.0};

// A response whose |S21| is the ideal prototype's, lossless, behind a pure
// delay of 3 ns (the group delay's axis then has a trace).
analysis::Response ideal_response() {
  analysis::Response r;
  const double f0 = analysis::centre_mhz(BAND);
  r.settings.f_start_mhz = 0.1 * f0;
  r.settings.f_stop_mhz = 3.0 * f0;
  r.net.f_hz = analysis::linear_sweep_hz(0.1 * f0 * 1e6, 3.0 * f0 * 1e6, 1001);
  for (double f : r.net.f_hz) {
    const double t = std::pow(10.0, analysis::ideal_s21_db(BAND, f * 1e-6) / 20.0);
    Eigen::Matrix2cd s;
    const std::complex<double> delay = std::polar(1.0, -2.0 * std::numbers::pi * f * 3e-9);
    s << std::sqrt(1.0 - t * t), t * delay, t * delay, std::sqrt(1.0 - t * t);
    r.net.s.push_back(s);
  }
  r.figures = analysis::response_figures(r.net, BAND);
  return r;
}

class ResponsePlot : public testing::Test {
 protected:
  void draw(const analysis::Response& r) {
    ASSERT_EQ(graph.register_driver(builtin_diagram_images().driver), raster::DRIVER_EGAVGA);
    int driver = raster::DRIVER_DETECT, mode = 0;
    graph.init_graph(driver, mode, "");
    ASSERT_EQ(graph.graph_result(), raster::GR_OK);
    draw_response_plot(r, BAND, graph, "N = 3", &panels);
  }
  // Pixels of `colour` in column x of the panel within ±rows of y.
  int count_near(const plot::PanelFrame& p, double f_mhz, double db, int rows, int colour) const {
    const int x = static_cast<int>(p.x_of(f_mhz)), y = static_cast<int>(p.y_of(db));
    int n = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int yy = y - rows; yy <= y + rows; ++yy) n += graph.surface().at(x + dx, yy) == colour;
    return n;
  }
  raster_test::MemoryAdapter adapter;
  raster::Graph graph{&adapter};
  plot::DrawnPanels panels;
};

// The two panels within 640×480: the band shaded behind the traces, |S21|
// where its dB value falls in both, |S11| near 0 dB below the frame's top
// (the full span tops at +2 dB), the zoom's levels from +0.5 dB down to
// −(ripple + 3) dB for a lossless curve.
TEST_F(ResponsePlot, TwoPanelsBandBehindTheTracesS11Visible) {
  draw(ideal_response());
  const raster::Surface& s = graph.surface();
  raster_test::write_surface_png(s, raster_test::output_path("response_plot.png"));
  ASSERT_TRUE(panels.drawn);
  const plot::PanelFrame& full = panels.full;
  const plot::PanelFrame& zoom = panels.zoom;
  for (const plot::PanelFrame* p : {&full, &zoom}) {
    EXPECT_GE(p->x, 0);
    EXPECT_LE(p->x + p->width, raster::SURFACE_WIDTH);
    EXPECT_LE(p->y + p->height, raster::SURFACE_HEIGHT - 20);  // the foot line below
    EXPECT_GT(p->height, 100);  // legible: a hundred rows at least
  }
  EXPECT_GE(full.db_hi, 2.0);
  EXPECT_DOUBLE_EQ(zoom.db_hi, 0.5);
  EXPECT_DOUBLE_EQ(zoom.db_lo, -3.5);
  EXPECT_DOUBLE_EQ(zoom.f_lo_mhz, 700.0);
  EXPECT_DOUBLE_EQ(zoom.f_hi_mhz, 1300.0);

  // The band: shaded across its middle row between the edges, nowhere in
  // the columns beside it.
  for (const plot::PanelFrame* p : {&full, &zoom}) {
    // Above the traces: 30 % down the full span, 5 % down the zoom (+0.3 dB).
    const int y_mid = static_cast<int>(p->y + p->height * (p == &full ? 0.3 : 0.05));
    int shaded = 0, columns = 0;
    for (int x = static_cast<int>(p->x_of(910.0)); x <= static_cast<int>(p->x_of(1090.0)); ++x) {
      shaded += s.at(x, y_mid) == RESPONSE_BAND;
      ++columns;
    }
    EXPECT_GT(shaded, columns * 3 / 4);
    for (double f : {850.0, 1150.0}) {
      int beside = 0;
      for (int y = static_cast<int>(p->y) + 1; y < static_cast<int>(p->y + p->height); ++y)
        beside += s.at(static_cast<int>(p->x_of(f)), y) == RESPONSE_BAND;
      EXPECT_EQ(beside, 0) << f;
    }
  }
  // |S21| over the shading at f0 (0 dB) and on its prototype skirt at 500 MHz.
  EXPECT_GT(count_near(zoom, 1000.0, 0.0, 2, RESPONSE_S21), 0);
  EXPECT_GT(count_near(full, 1000.0, 0.0, 2, RESPONSE_S21), 0);
  EXPECT_GT(count_near(full, 500.0, analysis::ideal_s21_db(BAND, 500.0), 2, RESPONSE_S21), 0);
  // |S11| at 200 MHz: about 0 dB, a few rows below the frame's top line.
  EXPECT_GE(full.y_of(0.0) - full.y, 5.9);
  EXPECT_GT(count_near(full, 200.0, 0.0, 1, RESPONSE_S11), 0);
  // The request's mask below −0.5 dB in the band of the zoom.
  EXPECT_GT(count_near(zoom, 960.0, -2.5, 0, RESPONSE_MASK), 0);
  EXPECT_EQ(count_near(zoom, 960.0, -0.3, 0, RESPONSE_MASK), 0);
  // The group delay in the band (its own axis): some pixels of it.
  int delay = 0;
  for (int y = static_cast<int>(zoom.y); y < static_cast<int>(zoom.y + zoom.height); ++y)
    delay += s.at(static_cast<int>(zoom.x_of(1000.0)), y) == RESPONSE_DELAY;
  EXPECT_GT(delay, 0);
}

// A lossy response (6 dB down): the zoom reaches 1 dB below its worst
// in-band level, so the curve stays in view, and shows the mask moved down
// by the loss at f0 as well.
TEST_F(ResponsePlot, ZoomFollowsALossyCurveDown) {
  analysis::Response r = ideal_response();
  for (auto& s : r.net.s) s(1, 0) *= std::pow(10.0, -6.0 / 20.0);
  draw(r);
  ASSERT_TRUE(panels.drawn);
  EXPECT_NEAR(panels.zoom.db_lo, -6.5 - 1.0, 0.01);  // worst: the ripple's −0.5 dB, less 6
  EXPECT_GT(count_near(panels.zoom, 1000.0, -6.0, 2, RESPONSE_S21), 0);
  int dots = 0;  // the moved mask's dotted line at −6.5 dB across the band
  for (double f = 910.0; f < 1090.0; f += 2.0) dots += count_near(panels.zoom, f, -6.5, 1, RESPONSE_EDGE) > 0;
  EXPECT_GT(dots, 20);
  EXPECT_LT(dots, 85);  // dotted, not solid
}

// What other analyses lay over the traces, in colours of their own: a
// full-wave |S21| flat at -2 dB (in both panels) and |S11| at -30 dB, a
// yield's band of |S21| from -45 to -40 dB above 1500 MHz, each also in the
// legend; an overlay without a screen colour is left out, and none of the
// three colours appears without them.
TEST_F(ResponsePlot, OverlaysInTheirScreenColours) {
  std::vector<double> f;  // a sweep as dense as a full-wave run's
  for (double x = 200.0; x <= 2800.0; x += 10.0) f.push_back(x);
  const std::vector<double> flat(f.size(), 1.0);
  auto at = [&](double db) {
    std::vector<double> v = flat;
    for (double& x : v) x *= db;
    return v;
  };
  const std::vector<double> upper(f.begin() + 130, f.end());  // 1500 MHz and above
  const std::vector<plot::Overlay> overlays = {
      {"|S21| openEMS", f, at(-2.0), {}, 0x7a1fa2, false, RESPONSE_FULLWAVE_S21},
      {"|S11| openEMS", f, at(-30.0), {}, 0xc77dd8, false, RESPONSE_FULLWAVE_S11},
      {"|S21| 5-95 %", upper, std::vector<double>(upper.size(), -45.0),
       std::vector<double>(upper.size(), -40.0), 0x8d6e63, false, RESPONSE_YIELD},
      {"no screen colour", f, at(-60.0), {}, 0x123456, false},
  };
  const analysis::Response r = ideal_response();
  ASSERT_EQ(graph.register_driver(builtin_diagram_images().driver), raster::DRIVER_EGAVGA);
  int driver = raster::DRIVER_DETECT, mode = 0;
  graph.init_graph(driver, mode, "");
  draw_response_plot(r, BAND, graph, "N = 3", &panels, overlays);
  raster_test::write_surface_png(graph.surface(), raster_test::output_path("response_overlays.png"));
  ASSERT_TRUE(panels.drawn);
  const plot::PanelFrame& full = panels.full;
  EXPECT_GT(count_near(full, 400.0, -2.0, 1, RESPONSE_FULLWAVE_S21), 0);
  EXPECT_GT(count_near(panels.zoom, 800.0, -2.0, 1, RESPONSE_FULLWAVE_S21), 0);
  EXPECT_GT(count_near(full, 400.0, -30.0, 1, RESPONSE_FULLWAVE_S11), 0);
  EXPECT_GT(count_near(full, 2500.0, -42.5, 0, RESPONSE_YIELD), 0);
  EXPECT_EQ(count_near(full, 2500.0, -48.0, 0, RESPONSE_YIELD), 0);
  EXPECT_EQ(count_near(full, 1200.0, -42.5, 0, RESPONSE_YIELD), 0);
  // Each colour in the legend too: outside both panels.
  auto outside = [&](int colour) {
    int n = 0;
    for (int y = 0; y < raster::SURFACE_HEIGHT; ++y)
      for (int x = 0; x < raster::SURFACE_WIDTH; ++x) {
        const bool in_panel = [&] {
          for (const plot::PanelFrame* p : {&full, static_cast<const plot::PanelFrame*>(&panels.zoom)})
            if (x >= p->x && x <= p->x + p->width && y >= p->y && y <= p->y + p->height) return true;
          return false;
        }();
        n += !in_panel && graph.surface().at(x, y) == colour;
      }
    return n;
  };
  for (int colour : {RESPONSE_FULLWAVE_S21, RESPONSE_FULLWAVE_S11, RESPONSE_YIELD})
    EXPECT_GT(outside(colour), 0) << colour;

  draw_response_plot(r, BAND, graph, "N = 3", &panels);
  for (std::uint8_t px : graph.surface().pixels)
    for (int colour : {RESPONSE_FULLWAVE_S21, RESPONSE_FULLWAVE_S11, RESPONSE_YIELD})
      ASSERT_NE(px, colour);
}

TEST_F(ResponsePlot, AnErrorIsShownInPlaceOfTheCurves) {
  analysis::Response r;
  r.error = "зазор должен быть положительным";
  draw(r);
  EXPECT_FALSE(panels.drawn);
  int lettering = 0;  // the message at the foot
  for (int y = raster::SURFACE_HEIGHT - 24; y < raster::SURFACE_HEIGHT; ++y)
    for (int x = 0; x < raster::SURFACE_WIDTH; ++x) lettering += graph.surface().at(x, y) != 0;
  EXPECT_GT(lettering, 100);
  for (std::uint8_t px : graph.surface().pixels) EXPECT_NE(px, RESPONSE_S21);
}

TEST(ResponsePlotShow, PresentsTheSameDrawingReadsTheKeyAndCloses) {
  raster_test::MemoryAdapter adapter;
  adapter.keys = {'x'};
  raster::Graph graph(&adapter);
  struct NoKeys : textui::Console {
    int read_key(const textui::Screen&) override { return 0; }
  } console;
  textui::Screen screen(console);
  int key = 0;
  bool key_read = false;
  const auto r = ideal_response();
  EXPECT_FALSE(show_response_plot(r, BAND, screen, graph, builtin_diagram_images(), key, key_read));
  EXPECT_TRUE(key_read);
  EXPECT_EQ(key, 'x');
  EXPECT_EQ(adapter.presents, 1);
  EXPECT_EQ(adapter.closes, 1);
  raster::Surface off;
  ASSERT_TRUE(response_plot_surface(r, BAND, off));
  EXPECT_TRUE(off.pixels == adapter.last_shown.pixels);
}

}  // namespace
