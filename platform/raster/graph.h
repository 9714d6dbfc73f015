// Our graphics library over the 640x480 surface: the driver and font
// registry, the graph result, the drawing state (colour, line style and
// width, fill pattern, text style) and the drawing operations the result
// sketch uses. Errors are values: an operation that fails sets the graph
// result, which reading resets to 0.
//
// Conventions of this layer:
// - Coordinates are surface pixels, x to the right, y downward; drawing is
//   clipped to the screen.
// - Lines include both end points. A thick line (width 3) is the segment
//   drawn three times, offset by -1, 0 and +1 across its main direction:
//   vertically for a mostly horizontal line, horizontally otherwise.
// - Fill patterns are 8x8 masks anchored to absolute coordinates: pixel
//   (x, y) takes the fill colour when bit 7 - (x mod 8) of row y mod 8 is
//   set, and the background colour 0 otherwise.
// - Texts are code page 866 bytes drawn with a stroke font, left/top
//   justified: horizontal text has the top-left corner of its box at the
//   anchor. Vertical text (direction 1) reads upward, its glyph tops facing
//   left; the top-left corner of its rotated box is at the anchor, so the
//   first character stands at the bottom of the box. Strokes are one pixel
//   wide whatever the line width. The default font (0) has no glyphs here:
//   its texts draw nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/raster/adapter.h"
#include "platform/raster/stroke_font.h"
#include "platform/raster/surface.h"

namespace raster {

struct Point {
  std::int16_t x, y;
};

// Graph result codes.
inline constexpr int GR_OK = 0;
inline constexpr int GR_NO_INIT_GRAPH = -1;
inline constexpr int GR_NOT_DETECTED = -2;
inline constexpr int GR_FILE_NOT_FOUND = -3;
inline constexpr int GR_INVALID_DRIVER = -4;
inline constexpr int GR_ERROR = -11;
inline constexpr int GR_INVALID_FONT = -13;
inline constexpr int GR_INVALID_FONT_NUM = -14;
// Why an adapter found no way to show the picture (see Adapter::open_error);
// GR_NOT_DETECTED when neither the terminal nor a display can.
inline constexpr int GR_NO_WINDOW_LIBRARY = -20;    // a display, but no SDL2 library
inline constexpr int GR_DISPLAY_UNREACHABLE = -21;  // the display named is not there
inline constexpr int GR_WINDOW_REFUSED = -22;       // the display refused the window

// Driver numbers: 0 asks start graphics to detect the adapter; the one
// driver this layer knows, EGAVGA, is driver 9 with its 640x480 mode 2.
inline constexpr int DRIVER_DETECT = 0;
inline constexpr int DRIVER_EGAVGA = 9;
inline constexpr int MODE_VGA_HI = 2;

// Font numbers: 0 is the default font; the library knows the stroke fonts
// TRIP, LITT, SANS and GOTH as 1 to 4 and numbers installed names from 5 on.
inline constexpr int FONT_DEFAULT = 0;
inline constexpr int FONT_TRIP = 1;
inline constexpr int FIRST_USER_FONT = 5;
inline constexpr int MAX_FONTS = 20;

inline constexpr int DIR_HORIZONTAL = 0;
inline constexpr int DIR_VERTICAL = 1;

inline constexpr int LINE_SOLID = 0;
inline constexpr int LINE_USER = 4;
inline constexpr int WIDTH_NORMAL = 1;
inline constexpr int WIDTH_THICK = 3;

inline constexpr int FILL_EMPTY = 0;
inline constexpr int FILL_SOLID = 1;
inline constexpr int FILL_SLASH = 4;   // thick slanted lines
inline constexpr int FILL_XHATCH = 8;  // diagonal cross-hatch

// The 8x8 mask of a fill pattern (one byte per row from the top, bit 7 the
// leftmost pixel); false for a pattern number this layer does not have.
bool fill_pattern_mask(int pattern, std::array<std::uint8_t, 8>& mask);

// The library's text for a graph result code: Russian, code page 866, at
// most ERROR_MESSAGE_MAX characters, so that "Ошибка графики: " and the text
// take two rows of the 21-column progress window. The text is wrapped at
// words there: the words that do not fit in the 5 columns after the head go
// to the second row, which holds 21.
inline constexpr std::size_t ERROR_MESSAGE_MAX = 25;
std::string_view error_message(int code);

// A text's box on the surface: pixels x .. x + width - 1, y .. y + height - 1.
struct TextBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// What out_text_xy drew, for whoever asked to be told (see set_text_log).
struct DrawnText {
  std::string text;  // code page 866
  TextBox box;
  int font = 0, direction = 0, colour = 0;
};

class Graph {
 public:
  // `adapter` may be null: start graphics then finds no hardware.
  explicit Graph(Adapter* adapter = nullptr);
  void set_adapter(Adapter* adapter) { adapter_ = adapter; }

  // --- registry and results ---------------------------------------------
  // Validates a driver image; its driver number, or a negative code (also
  // left in the graph result).
  int register_driver(std::span<const std::uint8_t> image);
  // The number of the font called `name` (four letters); a known name gives
  // its number, a new one the next free number; negative when none is left.
  int install_user_font(std::string_view name);
  // Validates a stroke font image and loads it as the font whose name it
  // carries; that font's number, or a negative code when the image is
  // damaged or its name is unknown.
  int register_font(std::span<const std::uint8_t> image);
  // The last error code, 0 for none; reading it resets it to 0.
  int graph_result();

  // --- graphics mode ------------------------------------------------------
  // driver DRIVER_DETECT (or DRIVER_EGAVGA), any mode, path "": opens the
  // adapter and sets every default; the graph result tells how it went, and
  // `driver` is set to the driver used (or to the error code).
  void init_graph(int& driver, int& mode, std::string_view path);
  void close_graph();
  bool is_open() const { return open_; }
  // Shows the surface through the adapter; the adapter's next key. Both
  // only while graphics is open (read_key gives 0 otherwise).
  void present();
  int read_key();

  // --- state --------------------------------------------------------------
  void set_colour(int colour);
  int colour() const { return colour_; }
  // style 0..4 (4: the 16-bit `pattern`, bit 15 first), width 1 or 3.
  void set_line_style(int style, std::uint16_t pattern, int width);
  void set_fill_style(int pattern, int colour);
  void set_text_style(int font, int direction, int size);
  // Scales later stroke texts by mult_x/div_x and mult_y/div_y of the
  // font's design size, in place of the text style's size, until the next
  // set_text_style.
  void set_user_char_size(int mult_x, int div_x, int mult_y, int div_y);

  // --- drawing ------------------------------------------------------------
  void line(int x1, int y1, int x2, int y2);
  void draw_poly(std::span<const Point> points);
  // Paints the 4-connected area around (x, y) of pixels not of `border`
  // with the fill pattern; a seed on the border colour or off the screen
  // paints nothing.
  void flood_fill(int x, int y, int border);
  void out_text_xy(int x, int y, std::string_view text);
  // Where out_text_xy(x, y, text) may put ink with the current text style.
  TextBox text_box(int x, int y, std::string_view text) const;
  // From now on every out_text_xy appends what it drew to `log` (null: no log).
  void set_text_log(std::vector<DrawnText>* log) { text_log_ = log; }
  // The stroke font loaded as `font`, or null.
  const StrokeFont* font(int number) const;

  Surface& surface() { return surface_; }
  const Surface& surface() const { return surface_; }

 private:
  void set_result(int code) { result_ = code; }
  void plot_line(int x1, int y1, int x2, int y2);
  void reset_defaults();
  // The current pixels per font unit along and across the text.
  void text_scale(const StrokeFont& f, double& sx, double& sy) const;

  Adapter* adapter_ = nullptr;
  std::vector<DrawnText>* text_log_ = nullptr;
  Surface surface_;
  int result_ = GR_OK;
  bool driver_registered_ = false;
  bool open_ = false;

  struct FontSlot {
    std::string name;                  // four letters, empty when unused
    std::unique_ptr<StrokeFont> font;  // null until registered
  };
  std::array<FontSlot, MAX_FONTS> fonts_;

  int colour_ = 15;
  std::uint16_t line_pattern_ = 0xFFFF;
  int line_width_ = WIDTH_NORMAL;
  int line_step_ = 0;  // position in the line pattern
  std::array<std::uint8_t, 8> fill_mask_{};
  int fill_colour_ = 15;
  int text_font_ = FONT_DEFAULT;
  int text_dir_ = DIR_HORIZONTAL;
  int text_size_ = 1;
  bool user_size_ = false;
  int mult_x_ = 1, div_x_ = 1, mult_y_ = 1, div_y_ = 1;
};

}  // namespace raster
