/*
 * Draws lines, polygons and stroke-font text on an in-memory surface and keeps the registry of
 * driver and fonts they depend on. The setters store state that later drawing reads, and starting
 * graphics puts that state back to its defaults, so settings made earlier are lost. A driver must
 * be registered before graphics can start, and a font's name must hold a slot before its image can
 * be loaded. Thin lines, thick lines and glyph strokes all end in the same pixel stepper. Drawing
 * touches only the surface; presenting hands it to the adapter. A failed operation leaves its code
 * in one shared result, where a later code replaces it.
 */
#include "platform/raster/graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/raster/image_format.h"
#include "textui/cp866.h"

namespace raster {

using textui::operator""_cp866;

namespace {

// The stroke fonts the library knows by name before any is installed.
constexpr std::array<std::string_view, FIRST_USER_FONT> KNOWN_FONTS = {"", "TRIP", "LITT", "SANS",
                                                                      "GOTH"};

// Dotted, centre and dashed line patterns (styles 1..3), bit 15 first.
constexpr std::array<std::uint16_t, 4> LINE_PATTERNS = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// The size test comes first because the reads after it use fixed offsets up to byte 27. The name
// is compared over all 8 bytes, so the NUL padding must match too.
bool valid_driver_image(std::span<const std::uint8_t> b) {
  if (b.size() != DRIVER_IMAGE_SIZE) return false;
  if (!std::equal(DRIVER_MAGIC.begin(), DRIVER_MAGIC.end(), b.begin())) return false;
  if (read_u32(b, 24) != image_checksum(b.first(24))) return false;
  const std::string_view name(reinterpret_cast<const char*>(b.data() + 4), 8);
  return name == std::string_view("EGAVGA\0\0", 8) && read_u32(b, 12) == b.size() &&
         read_u16(b, 16) == SURFACE_WIDTH && read_u16(b, 18) == SURFACE_HEIGHT && b[20] == 16 &&
         b[21] == DRIVER_VERSION;
}

// Rounds to the nearest pixel, with halves going away from zero: 2.5 gives 3 and -2.5 gives -3.
int round_to_int(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// An unknown pattern leaves mask untouched, which lets set_fill_style pass the live mask directly
// and keep the old fill on failure.
bool fill_pattern_mask(int pattern, std::array<std::uint8_t, 8>& mask) {
  switch (pattern) {
    case FILL_EMPTY: mask = {0, 0, 0, 0, 0, 0, 0, 0}; return true;
    case FILL_SOLID: mask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; return true;
    // The three-pixel band moves one pixel left per row and wraps at the edge: 0xE0 lights columns
    // 0 to 2, 0xC1 lights 0, 1 and 7. The last row, 0x70, leads back into 0xE0, so stacked tiles
    // join without a break.
    case FILL_SLASH: mask = {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70}; return true;
    case FILL_XHATCH: mask = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}; return true;
    default: return false;
  }
}

std::string_view error_message(int code) {
  switch (code) {
    case GR_OK: return "нет ошибки"_cp866;
    case GR_NO_INIT_GRAPH: return "графика не запущена"_cp866;
    // This text is exactly 25 characters, the ERROR_MESSAGE_MAX limit, so it has no room to grow.
    case GR_NOT_DETECTED: return "нет sixel/kitty и DISPLAY"_cp866;
    case GR_FILE_NOT_FOUND: return "нет файла драйвера"_cp866;
    case GR_INVALID_DRIVER: return "драйвер поврежден"_cp866;
    case -5: return "мало памяти для драйвера"_cp866;
    case -6: return "мало памяти для закраски"_cp866;
    case -7: return "мало памяти для заливки"_cp866;
    case -8: return "нет файла шрифта"_cp866;
    case -9: return "мало памяти для шрифта"_cp866;
    case -10: return "режим графики неверен"_cp866;
    case GR_ERROR: return "сбой графики"_cp866;
    case -12: return "ошибка ввода-вывода"_cp866;
    case GR_INVALID_FONT: return "шрифт поврежден"_cp866;
    case GR_INVALID_FONT_NUM: return "неверный номер шрифта"_cp866;
    case GR_NO_WINDOW_LIBRARY: return "нет библиотеки SDL2"_cp866;
    case GR_DISPLAY_UNREACHABLE: return "дисплей недоступен"_cp866;
    case GR_WINDOW_REFUSED: return "окно не открылось"_cp866;
    default: return "неизвестная ошибка"_cp866;
  }
}

// Slot 0 keeps an empty name because it stands for the default font, and the searches by name
// start at 1 to pass over it.
Graph::Graph(Adapter* adapter) : adapter_(adapter) {
  for (std::size_t i = 1; i < KNOWN_FONTS.size(); ++i) fonts_[i].name = KNOWN_FONTS[i];
  reset_defaults();
}

int Graph::register_driver(std::span<const std::uint8_t> image) {
  if (!valid_driver_image(image)) {
    set_result(GR_INVALID_DRIVER);
    return GR_INVALID_DRIVER;
  }
  driver_registered_ = true;
  return DRIVER_EGAVGA;
}

// Only the first four characters count, so longer names that share them get the same number. This
// reserves a name without loading glyphs; text in that font draws nothing until register_font
// fills the slot.
int Graph::install_user_font(std::string_view name) {
  const std::string key(name.substr(0, 4));
  for (std::size_t i = 1; i < fonts_.size(); ++i)
    if (fonts_[i].name == key) return static_cast<int>(i);
  for (std::size_t i = FIRST_USER_FONT; i < fonts_.size(); ++i) {
    if (fonts_[i].name.empty()) {
      fonts_[i].name = key;
      return static_cast<int>(i);
    }
  }
  set_result(GR_ERROR);
  return GR_ERROR;
}

// The image is parsed into a separate object, so a damaged one leaves the loaded fonts as they
// were. Loading a name again destroys the font held before, and pointers obtained from font() for
// that slot then dangle.
int Graph::register_font(std::span<const std::uint8_t> image) {
  auto font = std::make_unique<StrokeFont>();
  if (!parse_stroke_font(image, *font)) {
    set_result(GR_INVALID_FONT);
    return GR_INVALID_FONT;
  }
  for (std::size_t i = 1; i < fonts_.size(); ++i) {
    if (fonts_[i].name == font->name) {
      fonts_[i].font = std::move(font);
      return static_cast<int>(i);
    }
  }
  set_result(GR_INVALID_FONT_NUM);
  return GR_INVALID_FONT_NUM;
}

int Graph::graph_result() {
  const int r = result_;
  result_ = GR_OK;
  return r;
}

// The adapter is opened before the driver check, so a missing adapter is reported ahead of a
// missing driver. Mode is written only on success.
void Graph::init_graph(int& driver, int& mode, std::string_view path) {
  (void)path;  // the driver is registered from memory; no path is searched
  if (driver != DRIVER_DETECT && driver != DRIVER_EGAVGA) {
    driver = GR_INVALID_DRIVER;
    set_result(GR_INVALID_DRIVER);
    return;
  }
  if (adapter_ == nullptr || !adapter_->open()) {
    const int why = adapter_ == nullptr ? GR_NOT_DETECTED : adapter_->open_error();
    driver = why;
    set_result(why);
    return;
  }
  if (!driver_registered_) {
    // The adapter is already open here and open_ is not yet set, so close_graph would not release
    // it; it has to be closed on this path.
    adapter_->close();
    driver = GR_FILE_NOT_FOUND;
    set_result(GR_FILE_NOT_FOUND);
    return;
  }
  driver = DRIVER_EGAVGA;
  mode = MODE_VGA_HI;
  open_ = true;
  reset_defaults();
  surface_.clear(0);
  set_result(GR_OK);
}

void Graph::close_graph() {
  if (!open_) return;
  open_ = false;
  if (adapter_ != nullptr) adapter_->close();
}

void Graph::present() {
  if (open_ && adapter_ != nullptr) adapter_->present(surface_);
}

int Graph::read_key() { return open_ && adapter_ != nullptr ? adapter_->read_key() : 0; }

// Registered fonts, the text log and the graph result are not drawing state and survive this.
void Graph::reset_defaults() {
  colour_ = 15;
  line_pattern_ = 0xFFFF;
  line_width_ = WIDTH_NORMAL;
  fill_pattern_mask(FILL_SOLID, fill_mask_);
  fill_colour_ = 15;
  text_font_ = FONT_DEFAULT;
  text_dir_ = DIR_HORIZONTAL;
  text_size_ = 1;
  user_size_ = false;
  mult_x_ = div_x_ = mult_y_ = div_y_ = 1;
}

void Graph::set_colour(int colour) { colour_ = colour & 15; }

void Graph::set_line_style(int style, std::uint16_t pattern, int width) {
  if (style < LINE_SOLID || style > LINE_USER || (width != WIDTH_NORMAL && width != WIDTH_THICK)) {
    set_result(GR_ERROR);
    return;
  }
  // The caller's pattern counts only for LINE_USER; the other styles index the table, which the
  // range check above keeps within 0 to 3.
  line_pattern_ = style == LINE_USER ? pattern : LINE_PATTERNS[static_cast<std::size_t>(style)];
  line_width_ = width;
}

void Graph::set_fill_style(int pattern, int colour) {
  if (!fill_pattern_mask(pattern, fill_mask_)) {
    set_result(GR_ERROR);
    return;
  }
  fill_colour_ = colour & 15;
}

// A font number in range is accepted even when nothing is loaded there. Size is clamped, not
// refused: 0 becomes 1 and 15 becomes 10.
void Graph::set_text_style(int font, int direction, int size) {
  if (font < 0 || font >= MAX_FONTS || (direction != DIR_HORIZONTAL && direction != DIR_VERTICAL)) {
    set_result(GR_ERROR);
    return;
  }
  text_font_ = font;
  text_dir_ = direction;
  text_size_ = std::clamp(size, 1, 10);
  user_size_ = false;
}

void Graph::set_user_char_size(int mult_x, int div_x, int mult_y, int div_y) {
  // Positive divisors keep text_scale from dividing by zero, and positive multipliers keep text
  // from collapsing or mirroring.
  if (mult_x <= 0 || div_x <= 0 || mult_y <= 0 || div_y <= 0) {
    set_result(GR_ERROR);
    return;
  }
  user_size_ = true;
  mult_x_ = mult_x;
  div_x_ = div_x;
  mult_y_ = mult_y;
  div_y_ = div_y;
}

// Bresenham from (x1, y1) to (x2, y2), both end points drawn, stepping the
// line pattern once per pixel.
void Graph::plot_line(int x1, int y1, int x2, int y2) {
  // dy is held negative so that one error term serves both axes. From (0,0) to (3,1), dx is 3, dy
  // is -1 and err starts at 2, which visits (0,0), (1,0), (2,1) and (3,1).
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int step = 0;
  const auto c = static_cast<std::uint8_t>(colour_);
  for (;;) {
    // The pattern repeats every 16 pixels and restarts with each call, so the three passes of a
    // thick line stay in phase and each polygon side begins at bit 15.
    if (line_pattern_ & (0x8000u >> (step & 15))) surface_.put(x1, y1, c);
    ++step;
    // Tested after plotting, so the end point is drawn and a zero-length line still visits one
    // pixel.
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
}

void Graph::line(int x1, int y1, int x2, int y2) {
  plot_line(x1, y1, x2, y2);
  if (line_width_ != WIDTH_THICK) return;
  // An exact diagonal counts as horizontal, so its copies are shifted up and down.
  if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
    plot_line(x1, y1 - 1, x2, y2 - 1);
    plot_line(x1, y1 + 1, x2, y2 + 1);
  } else {
    plot_line(x1 - 1, y1, x2 - 1, y2);
    plot_line(x1 + 1, y1, x2 + 1, y2);
  }
}

// The outline is not closed: a caller wanting a closed shape repeats the first point at the end.
// Fewer than two points draw nothing.
void Graph::draw_poly(std::span<const Point> points) {
  for (std::size_t i = 1; i < points.size(); ++i)
    line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
}

const StrokeFont* Graph::font(int number) const {
  if (number <= 0 || number >= MAX_FONTS) return nullptr;
  return fonts_[static_cast<std::size_t>(number)].font.get();
}

// Font units are defined at size 4, hence the division: a 1/1 font at size 2 gives 0.5 pixels per
// unit. A user size replaces that factor entirely.
void Graph::text_scale(const StrokeFont& f, double& sx, double& sy) const {
  sx = static_cast<double>(f.unit_x_num) / f.unit_x_den;
  sy = static_cast<double>(f.unit_y_num) / f.unit_y_den;
  if (user_size_) {
    sx *= static_cast<double>(mult_x_) / div_x_;
    sy *= static_cast<double>(mult_y_) / div_y_;
  } else {
    sx *= text_size_ / 4.0;
    sy *= text_size_ / 4.0;
  }
}

TextBox Graph::text_box(int x, int y, std::string_view text) const {
  const StrokeFont* f = font(text_font_);
  if (f == nullptr) return {x, y, 0, 0};
  double sx = 0, sy = 0;
  text_scale(*f, sx, sy);
  int units = 0;
  for (char ch : text) {
    const Glyph& g = f->glyphs[static_cast<std::uint8_t>(ch)];
    // The same fallback to '?' is used when drawing; the two must agree or the box would not match
    // the text. If '?' is absent too, the character has no width and no ink.
    const Glyph& shown = g.present ? g : f->glyphs['?'];
    units += shown.right - shown.left;
  }
  // Both edges are inclusive, hence the added 1: 10 units at scale 1 cover pixels 0 to 10, which
  // is 11. Empty text therefore still measures one pixel along.
  const int along = round_to_int(sx * units) + 1;
  const int across = round_to_int(sy * (f->bottom - f->top)) + 1;
  if (text_dir_ == DIR_VERTICAL) return {x, y, across, along};
  return {x, y, along, across};
}

void Graph::out_text_xy(int x, int y, std::string_view text) {
  const StrokeFont* f = font(text_font_);
  if (f == nullptr) return;
  double sx = 0, sy = 0;
  text_scale(*f, sx, sy);
  const TextBox box = text_box(x, y, text);
  if (text_log_ != nullptr) text_log_->push_back({std::string(text), box, text_font_, text_dir_, colour_});
  // Takes back the inclusive 1 to get the offset of the last pixel. With a height of 11, vertical
  // text starts at y + 10 and climbs to y.
  const int length_px = (text_dir_ == DIR_VERTICAL ? box.height : box.width) - 1;
  // A point of a glyph whose origin is `pen` units along the text.
  const auto to_screen = [&](int pen, StrokePoint p, int& px, int& py) {
    // Each point is scaled from its total distance in units, so rounding errors do not build up
    // from one character to the next.
    const int along = round_to_int(sx * (pen + p.x));
    const int across = round_to_int(sy * (p.y - f->top));
    if (text_dir_ == DIR_VERTICAL) {
      px = x + across;
      py = y + length_px - along;
    } else {
      px = x + along;
      py = y + across;
    }
  };
  // plot_line reads the pattern from the object, so strokes need it solid for the moment; the
  // caller's line style is put back at the end.
  const int saved_pattern = line_pattern_;
  const int saved_width = line_width_;
  line_pattern_ = 0xFFFF;
  line_width_ = WIDTH_NORMAL;
  int pen = 0;
  for (char ch : text) {
    const Glyph& g0 = f->glyphs[static_cast<std::uint8_t>(ch)];
    const Glyph& g = g0.present ? g0 : f->glyphs['?'];
    // Puts the glyph's left edge at the pen. With pen 10, left -2 and right 6, the origin is 12, a
    // point at x -2 lands on 10, and the pen moves on to 18.
    const int origin = pen - g.left;
    bool down = false;
    int lx = 0, ly = 0;
    for (const StrokePoint& p : g.points) {
      if (p.x == PEN_UP) {
        down = false;
        continue;
      }
      int px = 0, py = 0;
      to_screen(origin, p, px, py);
      if (down) {
        plot_line(lx, ly, px, py);
      } else {
        // The first point after a lift is plotted by itself, so a stroke of one point shows as a
        // dot.
        surface_.put(px, py, static_cast<std::uint8_t>(colour_));
      }
      lx = px;
      ly = py;
      down = true;
    }
    pen += g.right - g.left;
  }
  line_pattern_ = static_cast<std::uint16_t>(saved_pattern);
  line_width_ = saved_width;
}

}  // namespace raster
