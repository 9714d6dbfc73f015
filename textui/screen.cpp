// The screen model: cells, the current window, direct writes, the framed box
// and console output.
#include "textui/screen.h"

#include <algorithm>

namespace textui {

namespace {

constexpr std::uint8_t CH_BLANK = ' ';
constexpr unsigned char CH_BEL = 7;
constexpr unsigned char CH_BS = 8;
constexpr unsigned char CH_LF = 10;
constexpr unsigned char CH_CR = 13;

// Code page 866 box drawing: double horizontals, single verticals.
constexpr std::uint8_t FRAME_TOP_LEFT = 0xD5;      // ╒
constexpr std::uint8_t FRAME_TOP_RIGHT = 0xB8;     // ╕
constexpr std::uint8_t FRAME_BOTTOM_LEFT = 0xD4;   // ╘
constexpr std::uint8_t FRAME_BOTTOM_RIGHT = 0xBE;  // ╛
constexpr std::uint8_t FRAME_HORIZONTAL = 0xCD;    // ═
constexpr std::uint8_t FRAME_VERTICAL = 0xB3;      // │

bool on_screen(int row, int col) {
  return row >= 1 && row <= SCREEN_ROWS && col >= 1 && col <= SCREEN_COLS;
}

}  // namespace

Screen::Screen(Console& console) : console_(console) {}

const Cell& Screen::cell(int row, int col) const {
  static const Cell off_screen{};
  if (!on_screen(row, col)) return off_screen;
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
}

std::string Screen::row_text(int row) const {
  std::string out(SCREEN_COLS, static_cast<char>(CH_BLANK));
  if (row < 1 || row > SCREEN_ROWS) return out;
  for (int col = 1; col <= SCREEN_COLS; ++col)
    out[static_cast<std::size_t>(col - 1)] = static_cast<char>(cell(row, col).ch);
  return out;
}

void Screen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (!on_screen(row, col)) return;
  cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] = Cell{ch, attr};
}

// A window that does not fit on the screen, or whose edges are crossed, is
// refused and the current one kept, as the classic text units do.
void Screen::set_window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > SCREEN_COLS || y2 > SCREEN_ROWS || x1 > x2 || y1 > y2) return;
  window_ = Window{x1, y1, x2, y2};
  cursor_row_ = y1;
  cursor_col_ = x1;
}

void Screen::clear_window() {
  for (int row = window_.y1; row <= window_.y2; ++row)
    for (int col = window_.x1; col <= window_.x2; ++col) put(row, col, CH_BLANK, text_attr_);
  cursor_row_ = window_.y1;
  cursor_col_ = window_.x1;
}

void Screen::write_centred(std::string_view text, int row, std::uint8_t attr) {
  const int len = static_cast<int>(text.size());
  const int col = (window_.x1 + window_.x2 - 1) / 2 - len / 2 + 1;
  write_at(window_.y1 + row - 1, col, text, attr);
}

void Screen::write_at(int row, int col, std::string_view text, std::uint8_t attr) {
  for (char c : text) put(row, col++, static_cast<std::uint8_t>(c), attr);
}

void Screen::draw_frame(int x1, int y1, int x2, int y2, std::uint8_t frame_attr,
                        std::uint8_t header_attr, std::string_view header) {
  for (int col = x1 + 1; col < x2; ++col) {
    put(y1, col, FRAME_HORIZONTAL, frame_attr);
    put(y2, col, FRAME_HORIZONTAL, frame_attr);
  }
  for (int row = y1 + 1; row < y2; ++row) {
    put(row, x1, FRAME_VERTICAL, frame_attr);
    put(row, x2, FRAME_VERTICAL, frame_attr);
  }
  put(y1, x1, FRAME_TOP_LEFT, frame_attr);
  put(y1, x2, FRAME_TOP_RIGHT, frame_attr);
  put(y2, x1, FRAME_BOTTOM_LEFT, frame_attr);
  put(y2, x2, FRAME_BOTTOM_RIGHT, frame_attr);

  const int room = std::max(0, x2 - x1 - 1);
  const std::string_view shown = header.substr(0, std::min<std::size_t>(header.size(), room));
  if (shown.empty()) return;
  const int len = static_cast<int>(shown.size());
  write_at(y1, x1 + (x2 - x1 + 1 - len) / 2, shown, header_attr);
}

void Screen::move_cursor(int row, int col) {
  cursor_row_ = std::clamp(row, 1, SCREEN_ROWS);
  cursor_col_ = std::clamp(col, 1, SCREEN_COLS);
}

void Screen::blank_screen() {
  for (auto& row : cells_) row.fill(Cell{});
  cursor_row_ = 1;
  cursor_col_ = 1;
}

// Scrolls the current window up by one row and blanks its bottom row in the
// text attribute: each row's stretch of the window moves up whole. (The
// window always lies on the screen: set_window refuses any other.)
void Screen::scroll_window_up() {
  const auto x1 = static_cast<std::size_t>(window_.x1 - 1);
  const auto x2 = static_cast<std::size_t>(window_.x2);
  for (int row = window_.y1; row < window_.y2; ++row) {
    const auto& below = cells_[static_cast<std::size_t>(row)];
    std::copy(below.begin() + x1, below.begin() + x2,
              cells_[static_cast<std::size_t>(row - 1)].begin() + x1);
  }
  auto& bottom = cells_[static_cast<std::size_t>(window_.y2 - 1)];
  std::fill(bottom.begin() + x1, bottom.begin() + x2, Cell{CH_BLANK, text_attr_});
}

// One row down; on the window's bottom row, or below it, the window scrolls
// instead and the cursor stays on its row. Above the window the cursor just
// moves down.
void Screen::line_feed() {
  if (cursor_row_ >= window_.y2) {
    scroll_window_up();
  } else {
    ++cursor_row_;
  }
}

void Screen::write(std::string_view text) {
  for (char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    switch (ch) {
      case CH_CR:
        cursor_col_ = window_.x1;
        break;
      case CH_LF:
        line_feed();
        break;
      case CH_BEL:
        console_.beep();
        break;
      case CH_BS:
        if (cursor_col_ > window_.x1) --cursor_col_;
        break;
      default:
        put(cursor_row_, cursor_col_, ch, text_attr_);
        if (++cursor_col_ > window_.x2) {
          cursor_col_ = window_.x1;
          line_feed();
          at_edge_wrap_ = true;
          continue;
        }
        break;
    }
    at_edge_wrap_ = false;
  }
}

void Screen::write_line(std::string_view text) {
  write(text);
  write("\r\n");
}

void Screen::write_wrapped(std::string_view text) {
  const int width = window_.x2 - window_.x1 + 1;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t word = text.find_first_not_of(' ', at);
    if (word == std::string_view::npos) {
      write(text.substr(at));  // trailing blanks as they are
      return;
    }
    const std::size_t end = std::min(text.find(' ', word), text.size());
    const auto blanks = static_cast<int>(word - at), length = static_cast<int>(end - word);
    // Cells left on the cursor's row; a cursor outside the window's columns
    // writes as write does.
    const int room = window_.x2 - cursor_col_ + 1;
    const bool inside = cursor_col_ >= window_.x1 && cursor_col_ <= window_.x2;
    if (inside && blanks + length > room && length <= width) {
      // The word starts the next row; at a row's start the blanks go.
      if (cursor_col_ > window_.x1) write(std::string(static_cast<std::size_t>(room), ' '));
    } else if (!(inside && at > 0 && cursor_col_ == window_.x1)) {
      write(text.substr(at, word - at));  // blanks a row's start took are dropped
    }
    write(text.substr(word, end - word));
    at = end;
  }
}

void Screen::write_line_wrapped(std::string_view head, std::string_view text) {
  at_edge_wrap_ = false;
  write(head);
  write_wrapped(text);
  // A last word that filled the row has moved the cursor to the next row's
  // start already: no blank row under it.
  if (!at_edge_wrap_) write("\r\n");
}

}  // namespace textui
