// The response picture: the requested band shaded, the curves where their
// dB values fall on the scale, the figures as text; left as a PNG in the
// test pictures folder for a person to look at.
#include "diagram/response_plot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "memory_adapter.h"
#include "surface_png.h"
#include "textui/cp866.h"

namespace {

using namespace lorvexad;

const analysis::RequestedBand BAND{'C', 3, 0.5, 900.0, 1100.0};

// A response whose |S21| is the ideal prototype's, lossless.
analysis::Response ideal_response() {
  analysis::Response r;
  const double f0 = analysis::centre_mhz(BAND);
  r.settings.f_start_mhz = 0.1 * f0;
  r.settings.f_stop_mhz = 3.0 * f0;
  r.net.f_hz = analysis::linear_sweep_hz(0.1 * f0 * 1e6, 3.0 * f0 * 1e6, 1001);
  for (double f : r.net.f_hz) {
    const double t = std::pow(10.0, analysis::ideal_s21_db(BAND, f * 1e-6) / 20.0);
    Eigen::Matrix2cd s;
    s << std::sqrt(1.0 - t * t), t, t, std::sqrt(1.0 - t * t);
    r.net.s.push_back(s);
  }
  r.figures = analysis::response_figures(r.net, BAND);
  return r;
}

class ResponsePlot : public testing::Test {
 protected:
  void draw(const analysis::Response& r) {
    ASSERT_EQ(graph.register_driver(builtin_diagram_images().driver), raster::DRIVER_EGAVGA);
    const int trip = graph.install_user_font("TRIP"), sysv = graph.install_user_font("SYSV");
    ASSERT_EQ(graph.register_font(builtin_diagram_images().trip), trip);
    ASSERT_EQ(graph.register_font(builtin_diagram_images().sysv), sysv);
    int driver = raster::DRIVER_DETECT, mode = 0;
    graph.init_graph(driver, mode, "");
    ASSERT_EQ(graph.graph_result(), raster::GR_OK);
    graph.set_text_log(&texts);
    draw_response_plot(r, BAND, graph);
  }
  bool drew_text_containing(const std::string& utf8) const {
    for (const auto& t : texts)
      if (textui::cp866_to_utf8(t.text).find(utf8) != std::string::npos) return true;
    return false;
  }
  raster_test::MemoryAdapter adapter;
  raster::Graph graph{&adapter};
  std::vector<raster::DrawnText> texts;
};

// x of a frequency on the plot: 0.1·f0 .. 3·f0 across the frame.
int x_of(double f_mhz) {
  const double f0 = analysis::centre_mhz(BAND);
  return PLOT_LEFT +
         static_cast<int>(std::lround((f_mhz - 0.1 * f0) / (2.9 * f0) * (PLOT_RIGHT - PLOT_LEFT)));
}

TEST_F(ResponsePlot, BandCurvesAndFigures) {
  draw(ideal_response());
  const raster::Surface& s = graph.surface();
  raster_test::write_surface_png(s, raster_test::output_path("response_plot.png"));
  // The band is shaded (blue) between its edges, not outside them.
  const int y_mid = (PLOT_TOP + PLOT_BOTTOM) / 2 + 3;
  EXPECT_EQ(s.at(x_of(1000.0) + 2, y_mid), 1);
  EXPECT_NE(s.at(x_of(850.0), y_mid), 1);
  EXPECT_NE(s.at(x_of(1150.0), y_mid), 1);
  // |S21| (yellow) runs along 0 dB at f0 and at its prototype level below
  // the band, on the scale 0 .. −100 dB; |S11| (light red) is at 0 dB there.
  int yellow_top = 0;
  for (int x = x_of(990.0); x <= x_of(1010.0); ++x) yellow_top += s.at(x, PLOT_TOP) == 14;
  EXPECT_GT(yellow_top, 0);
  const double db_500 = analysis::ideal_s21_db(BAND, 500.0);
  const int y_500 =
      PLOT_TOP + static_cast<int>(std::lround(-db_500 / 100.0 * (PLOT_BOTTOM - PLOT_TOP)));
  int yellow_500 = 0;
  for (int y = y_500 - 2; y <= y_500 + 2; ++y) yellow_500 += s.at(x_of(500.0), y) == 14;
  EXPECT_GT(yellow_500, 0) << "expected near y " << y_500;
  EXPECT_EQ(s.at(x_of(200.0), PLOT_TOP), 12);
  // The labels and the figures.
  EXPECT_TRUE(drew_text_containing("Частота, МГц"));
  EXPECT_TRUE(drew_text_containing("Уровень, дБ"));
  EXPECT_TRUE(drew_text_containing("f0 = 994.99 МГц"));
  EXPECT_TRUE(drew_text_containing("Края по -3 дБ: "));
  EXPECT_TRUE(drew_text_containing("Края по -0.50 дБ: "));
  EXPECT_TRUE(drew_text_containing("9.64 дБ"));  // return loss of a 0.5 dB ripple
  for (const auto& t : texts) {
    EXPECT_GE(t.box.x, 0) << textui::cp866_to_utf8(t.text);
    EXPECT_LE(t.box.x + t.box.width, raster::SURFACE_WIDTH) << textui::cp866_to_utf8(t.text);
    EXPECT_LE(t.box.y + t.box.height, raster::SURFACE_HEIGHT) << textui::cp866_to_utf8(t.text);
  }
}

// A sweep a millionth of a megahertz wide inside the band: all of it shaded.
TEST_F(ResponsePlot, SweepInsideTheBandIsShadedAcross) {
  analysis::Response r;
  r.settings.f_start_mhz = 1000.0;
  r.settings.f_stop_mhz = 1000.000001;
  r.net.f_hz = analysis::linear_sweep_hz(1000.0e6, 1000.000001e6, 3);
  for (std::size_t i = 0; i < r.net.f_hz.size(); ++i) {
    Eigen::Matrix2cd s;
    s << 0.1, std::sqrt(0.99), std::sqrt(0.99), 0.1;
    r.net.s.push_back(s);
  }
  r.figures = analysis::response_figures(r.net, BAND);
  draw(r);
  const int y_mid = (PLOT_TOP + PLOT_BOTTOM) / 2 + 3;
  int shaded = 0;  // all but the grid's vertical lines
  for (int x = PLOT_LEFT + 1; x < PLOT_RIGHT; ++x) shaded += graph.surface().at(x, y_mid) == 1;
  EXPECT_GT(shaded, 9 * (PLOT_RIGHT - PLOT_LEFT) / 10);
}

TEST_F(ResponsePlot, AnErrorIsShownInPlaceOfTheCurves) {
  analysis::Response r;
  r.error = "зазор должен быть положительным";
  draw(r);
  EXPECT_TRUE(drew_text_containing("Анализ невозможен: зазор должен быть положительным"));
  EXPECT_FALSE(drew_text_containing("f0 ="));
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
