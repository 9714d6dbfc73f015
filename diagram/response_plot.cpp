#include "diagram/response_plot.h"

#include <cmath>
#include <string>

#include "plot/chart.h"
#include "plot/number_text.h"

namespace lorvexad {

namespace {

constexpr int FRAME = 15, TEXT = 7, TITLE = 11, IDEAL = 7;

std::uint32_t vga(int index) {
  const raster::Rgb c = raster::VGA_PALETTE[static_cast<std::size_t>(index)];
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// The palette index of a colour: the nearest of the sixteen (the picture is
// drawn in them alone, so it is the exact one).
std::uint8_t palette_index(std::uint32_t rgb) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    const raster::Rgb c = raster::VGA_PALETTE[static_cast<std::size_t>(i)];
    const long dr = long((rgb >> 16) & 255) - c.r, dg = long((rgb >> 8) & 255) - c.g,
               db = long(rgb & 255) - c.b;
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::string db_text(double v) {
  return std::isfinite(v) ? plot::fixed_text(v, 2) + " дБ" : std::string("нет");
}

// The foot line: the loss at f0, the worst return loss in the band, the key.
std::string edges_text(const analysis::Edges& e, const analysis::Edges& err) {
  if (!e) return "не достигаются";
  std::string t = plot::fixed_text(e->first, 1) + " – " + plot::fixed_text(e->second, 1) + " МГц";
  if (err) t += " (" + plot::fixed_text(err->first, 1) + " / " + plot::fixed_text(err->second, 1) + " %)";
  return t;
}

// The foot lines: the edges (with their errors in % of the bandwidth), the
// loss at f0, the worst return loss in the band, the key.
std::string footer(const analysis::Response& r, const analysis::RequestedBand& band) {
  if (!r.error.empty()) return "Анализ невозможен: " + r.error + ". Любая клавиша - дальше.";
  const analysis::ResponseFigures& f = r.figures;
  std::string edges = "Края по −3 дБ: " + edges_text(f.edges_3db_mhz, f.edge_errors_3db_pct);
  if (band.response == 'C')
    edges += "; по −" + plot::fixed_text(band.ripple_db, 2) + " дБ: " +
             edges_text(f.edges_ripple_mhz, f.edge_errors_ripple_pct);
  return edges + "\nПотери на f0 = " + plot::fixed_text(f.f0_mhz, 2) + " МГц: " + db_text(f.il_f0_db) +
         ", худшие возвратные в полосе: " + db_text(f.rl_min_band_db) +
         ". Любая клавиша - дальше.";
}

}  // namespace

void draw_response_plot(const analysis::Response& r, const analysis::RequestedBand& band,
                        raster::Graph& g, const std::string& summary, plot::DrawnPanels* panels,
                        const std::vector<plot::Overlay>& overlays) {
  plot::ChartInput in;
  if (r.error.empty()) in = plot::chart_input(r, band, summary);
  in.band = band;
  in.summary = summary;
  if (r.error.empty())
    for (const plot::Overlay& o : overlays) {
      if (o.screen_colour < 0 || o.screen_colour > 15) continue;
      in.overlays.push_back(o);
      in.overlays.back().rgb = vga(o.screen_colour);
    }
  const plot::ScreenColours colours{vga(RESPONSE_BACKGROUND), vga(FRAME),      vga(RESPONSE_GRID),
                                    vga(TEXT),                vga(TITLE),      vga(RESPONSE_BAND),
                                    vga(RESPONSE_MASK),       vga(RESPONSE_EDGE),       vga(RESPONSE_S21),
                                    vga(RESPONSE_S11),        vga(IDEAL),      vga(RESPONSE_DELAY)};
  std::vector<std::uint32_t> pixels;
  raster::Surface& s = g.surface();
  if (!plot::render_screen_chart(in, raster::SURFACE_WIDTH, raster::SURFACE_HEIGHT, colours,
                                 footer(r, band), pixels, panels)) {
    s.clear(RESPONSE_BACKGROUND);
    return;
  }
  for (int y = 0; y < raster::SURFACE_HEIGHT; ++y)
    for (int x = 0; x < raster::SURFACE_WIDTH; ++x)
      s.put(x, y, palette_index(pixels[static_cast<std::size_t>(y) * raster::SURFACE_WIDTH + x]));
}

std::optional<int> show_response_plot(const analysis::Response& response,
                                      const analysis::RequestedBand& band, textui::Screen& screen,
                                      raster::Graph& graph, const DiagramImages& images, int& key,
                                      bool& key_read, const std::string& summary,
                                      const std::vector<plot::Overlay>& overlays) {
  key_read = false;
  key = 0;
  bool started = false;
  const std::optional<int> end = start_diagram_graphics(graph, screen, images, started);
  if (!started) return end;
  draw_response_plot(response, band, graph, summary, nullptr, overlays);
  graph.present();
  key = graph.read_key();
  key_read = true;
  graph.close_graph();
  screen.blank_screen();
  return std::nullopt;
}

namespace {

class OffScreen final : public raster::Adapter {
 public:
  bool open() override { return true; }
  void present(const raster::Surface&) override {}
  int read_key() override { return 0; }
  void close() override {}
};

}  // namespace

bool response_plot_surface(const analysis::Response& response, const analysis::RequestedBand& band,
                           raster::Surface& out, const std::string& summary,
                           const std::vector<plot::Overlay>& overlays) {
  OffScreen adapter;
  raster::Graph graph(&adapter);
  const DiagramImages images = builtin_diagram_images();
  if (graph.register_driver(images.driver) < 0) return false;
  const int trip = graph.install_user_font("TRIP"), sysv = graph.install_user_font("SYSV");
  if (graph.register_font(images.trip) != trip || graph.register_font(images.sysv) != sysv)
    return false;
  int driver = raster::DRIVER_DETECT, mode = 0;
  graph.init_graph(driver, mode, "");
  if (graph.graph_result() != raster::GR_OK) return false;
  draw_response_plot(response, band, graph, summary, nullptr, overlays);
  out = graph.surface();
  graph.close_graph();
  return true;
}

}  // namespace lorvexad
