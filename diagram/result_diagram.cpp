#include "diagram/result_diagram.h"

#include <string>

#include "platform/raster/images.h"
#include "textui/cp866.h"

namespace lorvexad {

namespace {

using namespace textui;

struct Segment {
  std::int16_t x1, y1, x2, y2;
};

// Extension lines, dimension lines and their ticks, in drawing order.
constexpr std::array<Segment, 25> DIMENSION_LINES = {{
    {120, 118, 120, 18},   // extension, left edge of the leftmost strip
    {135, 117, 135, 18},   // extension, right edge of the leftmost strip
    {135, 243, 135, 324},  // extension, left edge of the leftmost gap
    {155, 245, 155, 324},  // extension, right edge of the leftmost gap
    {279, 205, 381, 205},  // extension, height of the right tap
    {309, 248, 380, 248},  // extension, grounded end, right
    {273, 118, 420, 118},  // extension, open ends of the strips
    {375, 248, 420, 248},  // extension, grounded end, far right
    {114, 28, 176, 28},    // dimension, strip width
    {129, 318, 210, 318},  // dimension, gap
    {374, 256, 374, 197},  // dimension, right tap height
    {411, 255, 411, 108},  // dimension, strip length
    {37, 209, 46, 200},    // tick, left tap height, upper end
    {37, 252, 46, 243},    // tick, left tap height, lower end
    {130, 323, 140, 313},  // tick, gap, left end
    {151, 323, 159, 314},  // tick, gap, right end
    {115, 33, 125, 23},    // tick, strip width, left end
    {131, 32, 139, 23},    // tick, strip width, right end
    {369, 253, 380, 242},  // tick, right tap height, lower end
    {369, 210, 379, 200},  // tick, right tap height, upper end
    {406, 253, 417, 242},  // tick, strip length, lower end
    {406, 123, 417, 113},  // tick, strip length, upper end
    {84, 248, 24, 248},    // extension, grounded end, left
    {113, 205, 24, 205},   // extension, height of the left tap
    {41, 198, 41, 256},    // dimension, left tap height
}};

// The centre columns of the five trimmer capacitors, right to left.
constexpr std::array<int, 5> CAPACITOR_COLUMNS = {266, 232, 197, 162, 127};
// The middle capacitor stands one pixel lower than the others.
constexpr int LOWERED_COLUMN = 197;

void draw_capacitor(raster::Graph& g, int xc) {
  const int drop = xc == LOWERED_COLUMN ? 1 : 0;
  const int yt = 96 + drop, yb = 104 + drop;
  g.line(xc - 10, yt, xc + 10, yt);  // upper plate
  g.line(xc - 10, yb, xc + 10, yb);  // lower plate
  g.line(xc, yt, xc, yt - 16);       // upper lead
  g.line(xc, yb, xc, yb + 16);       // lower lead
}

void draw_trimmer_stroke(raster::Graph& g, int xc) {
  const int drop = xc == LOWERED_COLUMN ? 1 : 0;
  g.line(xc - 8, 111 + drop, xc + 8, 87 + drop);
  g.line(xc + 6, 85 + drop, xc + 11, 89 + drop);  // end bar
}

void text(raster::Graph& g, int x, int y, std::string_view t) { g.out_text_xy(x, y, t); }

}  // namespace

DiagramImages builtin_diagram_images() {
  return {raster::egavga_driver_image(), raster::trip_font_image(), raster::sysv_font_image()};
}

bool register_stroked_font(raster::Graph& graph, textui::Screen& screen, std::string_view name,
                           std::span<const std::uint8_t> image) {
  const int n = graph.install_user_font(name);
  const int m = graph.register_font(image);
  if (m == n) return true;
  screen.write_line_wrapped("Ошибка регистрации шрифта: "_cp866,
                            raster::error_message(graph.graph_result()));
  return false;
}

void draw_result_diagram(const DesignState& s, raster::Graph& g, int cs_decimals) {
  // The foil's outlines, then its two areas.
  g.draw_poly(COMB_OUTLINE);
  g.draw_poly(BOARD_OUTLINE);
  g.set_fill_style(raster::FILL_SLASH, 12);  // front foil: margin, strips, tap stubs
  g.flood_fill(180, 68, 15);
  g.set_fill_style(raster::FILL_XHATCH, 14);  // bare substrate: gaps and bands
  g.flood_fill(214, 108, 15);

  g.set_line_style(raster::LINE_SOLID, 0, raster::WIDTH_THICK);
  for (int xc : CAPACITOR_COLUMNS) draw_capacitor(g, xc);
  g.set_line_style(raster::LINE_SOLID, 0, raster::WIDTH_NORMAL);
  for (int xc : CAPACITOR_COLUMNS) draw_trimmer_stroke(g, xc);
  for (const Segment& d : DIMENSION_LINES) g.line(d.x1, d.y1, d.x2, d.y2);
  g.draw_poly(CS_LEADER);

  // Labels of the sketch.
  g.set_text_style(raster::FONT_TRIP, raster::DIR_HORIZONTAL, 4);
  g.set_user_char_size(19, 28, 4, 7);
  text(g, 141, 5, "W(i)"_cp866);
  text(g, 163, 293, "S(ij)"_cp866);
  text(g, 319, 5, "Cs"_cp866);
  g.set_colour(11);
  g.set_user_char_size(6, 11, 4, 7);
  text(g, 68, 176, "Вход"_cp866);
  text(g, 283, 175, "Выход"_cp866);
  g.set_colour(10);
  g.set_user_char_size(43, 54, 37, 28);
  text(g, 424, 20, "МПЛ-фильтр"_cp866);
  g.set_colour(15);
  g.set_text_style(raster::FONT_TRIP, raster::DIR_VERTICAL, 4);
  g.set_user_char_size(113, 154, 4, 7);
  text(g, 390, 184, "L"_cp866);
  text(g, 16, 207, "Hn"_cp866);
  text(g, 349, 208, "H1"_cp866);

  // The question and the column of values.
  g.set_text_style(g.install_user_font("SYSV"), raster::DIR_HORIZONTAL, 4);
  text(g, 40, 460, "Еще посчитаем [Y/N] ?"_cp866);
  const std::string mm(" мм"_cp866);
  text(g, 456, 88, "Ширины полосков:"_cp866);
  const int n = s.n_sections;
  for (int i = 1; i <= n; ++i) {
    const std::string line = "W(" + int_to_text(i) + ") = " +
                             real_to_text(s.strip_width[static_cast<std::size_t>(i)], 6, 2) + mm;
    text(g, 456, 88 + 19 * i, line);
  }
  text(g, 455, 255, "Зазоры:"_cp866);
  for (int i = 1; i <= n - 1; ++i) {
    // The two strip numbers stand together: S(12) .. S(78).
    const std::string line = "S(" + int_to_text(i) + int_to_text(i + 1) + ") = " +
                             real_to_text(s.strip_gap[static_cast<std::size_t>(i)], 6, 2) + mm;
    text(g, 455, 255 + 19 * i, line);
  }
  text(g, 455, 407, "Cs = " + real_to_text(s.cs_pf, 6, cs_decimals) + std::string(" Пф"_cp866));
  text(g, 455, 426, "H1 = " + real_to_text(s.tap_h1, 6, 2) + mm);
  text(g, 455, 445, "Hn = " + real_to_text(s.tap_hn, 6, 2) + mm);
  text(g, 400, 464, std::string("Длина резонаторов "_cp866) + real_to_text(s.len_mm, 6, 2) + mm);

  // The notes.
  g.set_colour(12);
  text(g, 45, 348, "Фольга с обратной стороны является землей,"_cp866);
  text(g, 40, 367, "и соединяется вкруговую с лицевой стороной."_cp866);
  g.set_colour(11);
  text(g, 40, 400, "ВНИМАНИЕ!!! Нумерация от конца..., т.е. от выхода!"_cp866);
  text(g, 40, 430, "Результаты помещены в файл LORVEXAD.TXT"_cp866);
}

std::optional<int> start_diagram_graphics(raster::Graph& graph, textui::Screen& screen,
                                          const DiagramImages& images, bool& started) {
  started = false;
  if (graph.register_driver(images.driver) < 0) {
    screen.write_line_wrapped("Ошибка регистрации драйвера: "_cp866,
                              raster::error_message(graph.graph_result()));
    return 1;
  }
  if (!register_stroked_font(graph, screen, "TRIP", images.trip)) return 0;
  if (!register_stroked_font(graph, screen, "SYSV", images.sysv)) return 0;

  int driver = raster::DRIVER_DETECT, mode = 0;
  graph.init_graph(driver, mode, "");
  const int start_code = graph.graph_result();
  if (start_code != raster::GR_OK) {
    // The head as fixed; its cause wrapped at words in a narrow window.
    screen.write_line_wrapped("Ошибка графики: "_cp866, raster::error_message(start_code));
    return std::nullopt;
  }
  started = true;
  return std::nullopt;
}

std::optional<int> show_result_diagram(DesignState& s, textui::Screen& screen, raster::Graph& graph,
                                       const DiagramImages& images, bool& key_read,
                                       int cs_decimals) {
  key_read = false;
  bool started = false;
  const std::optional<int> end = start_diagram_graphics(graph, screen, images, started);
  if (end == 1) screen.write_line("Результаты расчета помещены в файл lorvexad.txt"_cp866);
  if (!started) return end;
  draw_result_diagram(s, graph, cs_decimals);
  graph.present();
  s.again_key = static_cast<unsigned char>(graph.read_key());
  key_read = true;
  graph.close_graph();
  screen.blank_screen();
  return std::nullopt;
}

std::optional<int> show_result_diagram(DesignState& s, textui::Screen& screen, raster::Graph& graph) {
  bool key_read = false;
  return show_result_diagram(s, screen, graph, builtin_diagram_images(), key_read);
}

}  // namespace lorvexad
