// The plot files: the format by the extension, the size option, the zoom's
// level span, and the pictures themselves read back (the PNG decoded by
// cairo, the SVG's and PDF's page sizes) with the traces and the band
// where the panels' scales put them. Each picture is left in the test
// pictures folder for a person to look at.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <numbers>

#include "plot/chart.h"
#include "tests/support/responses.h"

namespace {

const analysis::RequestedBand BAND{'C', 3, 0.5, 900.0, 1100.0};

std::string output_path(const std::string& name) {
  return std::string(LORVEXAD_TEST_OUTPUT_DIR) + "/" + name;
}

TEST(PlotFormat, ByTheExtensionWithoutRegardToCase) {
  const std::pair<const char*, std::optional<plot::Format>> cases[] = {
      {"r.png", plot::Format::png}, {"dir/R.PNG", plot::Format::png}, {"a.b.Svg", plot::Format::svg},
      {"x.pdf", plot::Format::pdf}, {"x.gif", std::nullopt},          {"png", std::nullopt},
      {"dir.png/file", std::nullopt}, {"x.", std::nullopt},
  };
  for (const auto& [path, f] : cases) EXPECT_EQ(plot::format_for_path(path), f) << path;
}

TEST(PlotSize, WidthByHeightWithinTheirBounds) {
  const std::tuple<const char*, bool, int, int> cases[] = {
      {"1600x1000", true, 1600, 1000}, {"320X200", true, 320, 200}, {"8000×8000", true, 8000, 8000},
      {"319x200", false, 0, 0},        {"320x199", false, 0, 0},    {"8001x100", false, 0, 0},
      {"800", false, 0, 0},            {"800x", false, 0, 0},       {"x600", false, 0, 0},
      {"800x600x2", false, 0, 0},      {"-800x600", false, 0, 0},   {"800.5x600", false, 0, 0},
  };
  for (const auto& [text, ok, w, h] : cases) {
    plot::PlotSize s;
    EXPECT_EQ(plot::parse_plot_size(text, s), ok) << text;
    if (ok) {
      EXPECT_EQ(s.width, w) << text;
      EXPECT_EQ(s.height, h) << text;
    }
  }
}

plot::Curves flat_curves(double s21_db) {
  plot::Curves c;
  for (double f = 500.0; f <= 1500.0; f += 10.0) {
    c.f_mhz.push_back(f);
    c.s21_db.push_back(s21_db);
  }
  return c;
}

// The summary line ends with the network its figures come from: the bare
// lines, the board, or the board with its end regions coupled (only where
// the board model took them so).
TEST(SummaryLine, EndsWithTheModelOfTheFigures) {
  const struct {
    analysis::Model model;
    bool ends_coupled;
    const char* tail;
  } cases[] = {
      {analysis::Model::lines, false, "; линии между отводами"},
      {analysis::Model::lines, true, "; линии между отводами"},
      {analysis::Model::board, false, "; плата на разъемах"},
      {analysis::Model::board, true, "; плата на разъемах, концы связаны"},
  };
  for (const auto& c : cases) {
    analysis::AnalysisSettings st;
    st.model = c.model;
    const std::string line = plot::summary_line(true, BAND, board::Substrate{}, st, c.ends_coupled);
    const std::string tail(c.tail);
    ASSERT_GE(line.size(), tail.size()) << line;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
  }
}

// Bottom: the lower of −(ripple, or 3 dB for Butterworth) − 3 dB and the
// worst in-band |S21| − 1 dB.
TEST(ZoomSpan, LevelsFromTheRequestAndTheWorstInBandLoss) {
  const std::tuple<analysis::RequestedBand, double, double> cases[] = {
      {{'C', 3, 0.5, 900.0, 1100.0}, -0.5, -3.5},
      {{'C', 5, 1.0, 900.0, 1100.0}, -1.0, -4.0},
      {{'B', 4, 0.5, 900.0, 1100.0}, -3.0, -6.0},
      {{'C', 3, 0.5, 900.0, 1100.0}, -8.0, -9.0},
      {{'B', 4, 0.5, 900.0, 1100.0}, -4.5, -6.0},
      {{'B', 4, 0.5, 900.0, 1100.0}, -5.5, -6.5},
  };
  for (const auto& [band, in_band_db, bottom] : cases) {
    const plot::Span s = plot::zoom_level_span(flat_curves(in_band_db), band);
    EXPECT_DOUBLE_EQ(s.hi, 0.5);
    EXPECT_DOUBLE_EQ(s.lo, bottom) << band.response << " " << in_band_db;
  }
  const plot::Span f = plot::zoom_frequency_span(BAND);
  EXPECT_DOUBLE_EQ(f.lo, 700.0);
  EXPECT_DOUBLE_EQ(f.hi, 1300.0);
}

// The ideal prototype's |S21| (and a matched |S11|) behind a 3 ns delay.
plot::ChartInput ideal_input() {
  return plot::chart_input(test_support::ideal_two_port(BAND, 3e-9), BAND, "точный метод, N = 3, Чебышев 0.50 дБ, 900.0–1100.0 МГц");
}

cairo_status_t read_from(void* closure, unsigned char* data, unsigned int length) {
  auto* s = static_cast<std::pair<const std::string*, std::size_t>*>(closure);
  if (s->second + length > s->first->size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(s->first->data() + s->second, length, data);
  s->second += length;
  return CAIRO_STATUS_SUCCESS;
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t at(double x, double y) const {
    return px[static_cast<std::size_t>(static_cast<int>(y) * width + static_cast<int>(x))] & 0xffffff;
  }
};

Decoded decode_png(const std::string& png) {
  std::pair<const std::string*, std::size_t> src{&png, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read_from, &src);
  Decoded d;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    d.width = cairo_image_surface_get_width(s);
    d.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x)
        d.px.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
  }
  cairo_surface_destroy(s);
  return d;
}

double distance(std::uint32_t a, std::uint32_t b) {
  double sum = 0.0;
  for (int shift : {0, 8, 16}) {
    const double d = double((a >> shift) & 255) - double((b >> shift) & 255);
    sum += d * d;
  }
  return std::sqrt(sum);
}

// Whether a pixel near (x, y) (± rows) is within 60 of the colour: the
// antialiased trace's core.
bool colour_near(const Decoded& d, double x, double y, int rows, std::uint32_t colour) {
  for (int dy = -rows; dy <= rows; ++dy)
    if (distance(d.at(x, y + dy), colour) < 60.0) return true;
  return false;
}

constexpr std::uint32_t S21 = 0x1f5fbf, S11 = 0xd62728, BAND_SHADE = 0xe3ecfa, MASK = 0xfbe3e3;

TEST(PlotPng, TracesBandAndMaskWhereTheScalesPutThem) {
  const plot::ChartInput in = ideal_input();
  plot::DrawnPanels panels;
  const std::string png = plot::render_chart(in, plot::Format::png, plot::PlotSize{}, &panels);
  ASSERT_FALSE(png.empty());
  std::ofstream(output_path("plot_default.png"), std::ios::binary) << png;
  const Decoded d = decode_png(png);
  ASSERT_EQ(d.width, 1600);
  ASSERT_EQ(d.height, 1000);
  ASSERT_TRUE(panels.drawn);
  const plot::PanelFrame& full = panels.full;
  const plot::PanelFrame& zoom = panels.zoom;
  EXPECT_DOUBLE_EQ(full.db_hi, 2.0);
  EXPECT_DOUBLE_EQ(zoom.db_hi, 0.5);
  EXPECT_DOUBLE_EQ(zoom.db_lo, -3.5);
  // Side by side on a wide page, both inside it.
  EXPECT_LT(full.x + full.width, zoom.x);
  EXPECT_LE(zoom.x + zoom.width, 1600.0);
  // The band lightly shaded, and |S21| drawn over it at f0 in both panels.
  EXPECT_LT(distance(d.at(full.x_of(960.0), full.y_of(-27.0)), BAND_SHADE), 3.0);
  EXPECT_GT(distance(d.at(full.x_of(1300.0), full.y_of(-27.0)), BAND_SHADE), 20.0);
  EXPECT_TRUE(colour_near(d, full.x_of(1000.0), full.y_of(0.0), 2, S21));
  EXPECT_TRUE(colour_near(d, zoom.x_of(1000.0), zoom.y_of(0.0), 2, S21));
  EXPECT_TRUE(colour_near(d, full.x_of(500.0), full.y_of(analysis::ideal_s21_db(BAND, 500.0)), 2, S21));
  // |S11| at 200 MHz near 0 dB, apart from the frame's top line.
  EXPECT_GT(full.y_of(0.0) - full.y, 10.0);
  EXPECT_TRUE(colour_near(d, full.x_of(200.0), full.y_of(0.0), 2, S11));
  // The mask below −0.5 dB in the band, not above it.
  EXPECT_LT(distance(d.at(zoom.x_of(960.0), zoom.y_of(-2.5) + 3), MASK), 3.0);
  EXPECT_GT(distance(d.at(zoom.x_of(960.0), zoom.y_of(-0.2)), MASK), 10.0);
}

// What other analyses lay over the traces: a full-wave line and a yield's
// spread (25 % of its colour over the white ground), in the full span.
TEST(PlotPng, OverlaysALineAndASpread) {
  plot::ChartInput in = ideal_input();
  in.overlays.push_back({"полноволновый расчет", {500.0, 1500.0}, {-20.0, -20.0}, {}, 0x9467bd});
  in.overlays.push_back({"разброс 5–95 %", {2000.0, 2500.0}, {-30.0, -30.0}, {-24.0, -24.0}, 0x000080});
  plot::DrawnPanels panels;
  const Decoded d = decode_png(plot::render_chart(in, plot::Format::png, {}, &panels));
  ASSERT_TRUE(panels.drawn);
  const plot::PanelFrame& full = panels.full;
  EXPECT_TRUE(colour_near(d, full.x_of(700.0), full.y_of(-20.0), 2, 0x9467bd));
  const std::uint32_t blend = (0xbf << 16) | (0xbf << 8) | 0xdf;  // 0.25·#000080 + 0.75·white
  EXPECT_LT(distance(d.at(full.x_of(2230.0), full.y_of(-27.0)), blend), 4.0);
  EXPECT_GT(distance(d.at(full.x_of(2230.0), full.y_of(-32.0)), blend), 40.0);
}

TEST(PlotVector, SvgAndPdfPagesInCssPixels) {
  const plot::ChartInput in = ideal_input();
  const std::string svg = plot::render_chart(in, plot::Format::svg, {1200, 800});
  ASSERT_FALSE(svg.empty());
  std::ofstream(output_path("plot.svg")) << svg;
  EXPECT_NE(svg.find("width=\"1200px\" height=\"800px\""), std::string::npos);
  const std::string pdf = plot::render_chart(in, plot::Format::pdf, {1200, 800});
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // 1200 × 800 CSS pixels at 96 dpi: 900 × 600 points.
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 900 600 ]"), std::string::npos);
}

// The smallest and a tall page still give both panels, stacked when tall.
TEST(PlotPng, SmallestAndTallPages) {
  const plot::ChartInput in = ideal_input();
  for (const plot::PlotSize size : {plot::PlotSize{320, 200}, plot::PlotSize{800, 1200}}) {
    plot::DrawnPanels panels;
    const std::string png = plot::render_chart(in, plot::Format::png, size, &panels);
    const Decoded d = decode_png(png);
    EXPECT_EQ(d.width, size.width);
    EXPECT_EQ(d.height, size.height);
    if (size.height > size.width) {
      ASSERT_TRUE(panels.drawn);
      EXPECT_LT(panels.full.y + panels.full.height, panels.zoom.y);
    }
    std::ofstream(output_path("plot_" + std::to_string(size.width) + ".png"), std::ios::binary) << png;
  }
}

TEST(PlotFile, UnknownExtensionWritesNothing) {
  const std::string path = output_path("plot.gif");
  std::remove(path.c_str());
  EXPECT_EQ(plot::write_chart(path, ideal_input(), {}), EINVAL);
  EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
