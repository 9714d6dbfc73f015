// The 80x25 colour text screen, held in memory: cells of code page 866
// character codes with PC attribute bytes, the current window, the cursor and
// the text attribute. Columns and rows count from 1. Everything here works on
// the model alone; a Console shows it and supplies keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "textui/console.h"

namespace textui {

inline constexpr int SCREEN_COLS = 80;
inline constexpr int SCREEN_ROWS = 25;

// PC text attributes used by the program: low nibble foreground, high nibble
// background, in the DOS colour order.
inline constexpr std::uint8_t ATTR_NORMAL = 7;         // light grey on black
inline constexpr std::uint8_t ATTR_BRIGHT = 15;        // white on black
inline constexpr std::uint8_t ATTR_YELLOW = 14;
inline constexpr std::uint8_t ATTR_LIGHT_GREEN = 10;

// Codes read_key returns.
inline constexpr int KEY_EXTENDED = 0;
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_ESC = 27;
// Scan codes that follow KEY_EXTENDED.
inline constexpr int SCAN_F1 = 59;  // F1..F10 are 59..68
inline constexpr int SCAN_HOME = 71;
inline constexpr int SCAN_UP = 72;
inline constexpr int SCAN_PGUP = 73;
inline constexpr int SCAN_LEFT = 75;
inline constexpr int SCAN_RIGHT = 77;
inline constexpr int SCAN_END = 79;
inline constexpr int SCAN_DOWN = 80;
inline constexpr int SCAN_PGDN = 81;
inline constexpr int SCAN_INS = 82;
inline constexpr int SCAN_DEL = 83;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = ATTR_NORMAL;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Window {
  int x1 = 1, y1 = 1, x2 = SCREEN_COLS, y2 = SCREEN_ROWS;  // inclusive edges
};

class Screen {
 public:
  explicit Screen(Console& console);

  // --- state -------------------------------------------------------------
  const Cell& cell(int row, int col) const;  // 1-based, absolute
  // The characters of one screen row as code page 866 bytes (80 of them).
  std::string row_text(int row) const;
  const Window& window() const { return window_; }
  int cursor_row() const { return cursor_row_; }  // absolute
  int cursor_col() const { return cursor_col_; }  // absolute
  std::uint8_t text_attr() const { return text_attr_; }
  void set_text_attr(std::uint8_t attr) { text_attr_ = attr; }
  bool echo_choice = false;
  bool force_upper = false;

  // --- window, direct writes, frame --------------------------------------
  // Current window; cursor to its top-left. A window that does not fit on
  // the screen, or whose edges are crossed, is refused (nothing changes).
  void set_window(int x1, int y1, int x2, int y2);
  // Blanks the window in the text attribute; cursor home.
  void clear_window();
  // Direct write on the window's row-th row from column
  // (L + R - 1) div 2 - len div 2 + 1; the cursor does not move.
  void write_centred(std::string_view text, int row, std::uint8_t attr);
  // Direct write of `text` at absolute (row, col) in `attr`, clipped to the
  // screen; the cursor does not move.
  void write_at(int row, int col, std::string_view text, std::uint8_t attr);
  // Border of single verticals and double horizontals in frame_attr; the
  // header centred on the top line in header_attr; interior untouched.
  void draw_frame(int x1, int y1, int x2, int y2, std::uint8_t frame_attr,
                  std::uint8_t header_attr, std::string_view header);
  void move_cursor(int row, int col);  // absolute
  // What returning from the graphics screen leaves: every cell blank in
  // attribute 7, the cursor in the top-left cell; the window is kept.
  void blank_screen();

  // --- console output ----------------------------------------------------
  // At the cursor in the text attribute: CR to the window's left column, LF
  // one row down (scrolling the window at its bottom), wrap past its right
  // column, BEL beeps; from wherever the cursor is, even outside the window.
  // A character written in the window's right column wraps at once. On the
  // window's bottom row or below it, LF scrolls the window and the cursor
  // keeps its row. BS moves one column left, not past the window's left edge.
  void write(std::string_view text);
  void write_line(std::string_view text);  // text, then CR LF
  // Plain text (blanks between words, no control characters) as write puts
  // it, except that a word which would cross the window's right column
  // starts the next row: the rest of the row is written blank in its place
  // and the blanks before the word. A word longer than the window, or one
  // met at a row's start, is broken where the edge falls, as write breaks
  // it. For the texts of the program's own making (a cause, a system error
  // text, a path) after a fixed head that write puts as it is.
  void write_wrapped(std::string_view text);
  // head, then text wrapped, then CR LF unless the text's last character
  // filled its row (the cursor stands at the next row's start already).
  void write_line_wrapped(std::string_view head, std::string_view text);

  // --- keys and field editors --------------------------------------------
  int read_key();
  // Prompt and one blank at (row, col); reads keys until upcase_char of one
  // is in `accepted` (an extended key counts as its scan code OR 0x80); with
  // echo_choice on, writes it after the prompt in prompt_attr. Returns it
  // upper-cased. The echo goes in the blank after the prompt (column
  // col + length(prompt)), where the cursor waits.
  unsigned char read_choice(std::string_view prompt, int row, int col,
                            std::uint8_t prompt_attr, std::string_view accepted);
  // Numeric fields: prompt at (row, col), then width + 1 cells in field_attr
  // holding the value's text cut to width. Insert mode, cursor after the
  // text, a printable first key clears it; Left Right Home End Backspace Del
  // edit, Ins toggles overwrite; other keys are ignored. Enter takes the text
  // without outer blanks if it is a number and, unless lo == hi, within
  // lo..hi; else "Invalid number. Press any key..." covers prompt and field,
  // one key is read, prompt and field come back with the refused text and
  // editing goes on from its end. Esc keeps the value, shows the first text
  // and sets escaped; Enter clears it. An integer field takes only an
  // optional sign and digits within -32768..32767.
  void read_integer(std::string_view prompt, int row, int col, int width,
                    std::uint8_t prompt_attr, std::uint8_t field_attr,
                    std::int16_t lo, std::int16_t hi, bool& escaped,
                    std::int16_t& value);
  void read_real(std::string_view prompt, int row, int col, int width,
                 int decimals, std::uint8_t prompt_attr,
                 std::uint8_t field_attr, double lo, double hi, bool& escaped,
                 double& value);

 private:
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr);  // clipped
  void scroll_window_up();
  void line_feed();

  Console& console_;
  std::array<std::array<Cell, SCREEN_COLS>, SCREEN_ROWS> cells_{};
  Window window_{};
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  std::uint8_t text_attr_ = ATTR_NORMAL;
  bool at_edge_wrap_ = false;  // the last character written filled its row
};

// Plain decimal.
std::string int_to_text(long value);
// Fixed point with `decimals` decimals, the exact binary value rounded with
// halves away from zero, "-" before a negative value, blanks on the left up
// to `width` characters; never cut. A value that rounds to zero is written
// without a minus ("0.00").
std::string real_to_text(double value, int width, int decimals);
// a-z to A-Z; 0x81..0xA7 by the table of code page 437 accented letters.
unsigned char upcase_char(unsigned char c);
// Reads a field's text as a number: optional sign, digits with an optional
// point, optional exponent; false for anything else (including inf, nan,
// hex and trailing characters, and a number beyond the range of a double).
// `value` is changed only when the text is a number.
bool parse_real(std::string_view text, double& value);

// The text has a number's form but lies beyond a double: too large, or so
// small that it is no longer distinguishable from zero (1e-400).
bool real_beyond_double(std::string_view text);

}  // namespace textui
