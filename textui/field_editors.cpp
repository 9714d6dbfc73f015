// Key reading, the choice prompt and the numeric field editors.
//
// A numeric field is a line editor over at most `width` characters:
// - the field starts right after the prompt and is width + 1 cells wide;
// - it opens in insert mode with the cursor after its first text, and a
//   printable key pressed first clears it;
// - Left, Right, Home, End, Backspace, Del edit, Ins toggles insert and
//   overwrite; Up, Down, PgUp, PgDn, function keys and control codes other
//   than Backspace, Enter and Esc are ignored (they leave the first-key
//   clearing armed);
// - Enter reads the text without its outer blanks; a refused number shows
//   the refusal over the prompt, waits for one key (an extended key whole),
//   redraws prompt and field with the refused text and lets editing go on
//   from the end of that text (a printable key now adds to it); the message
//   is never cut, and what it covered past a short prompt and field is put
//   back;
// - Esc shows the first text again and reports it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textui/screen.h"

namespace textui {

namespace {

constexpr int EXTENDED_FLAG = 0x80;
constexpr std::string_view REFUSAL = "Invalid number. Press any key...";

bool is_printable(int key) { return (key >= 32 && key <= 126) || (key >= 128 && key <= 255); }

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// An optional sign and decimal digits, within 16 bits.
bool parse_int16(std::string_view text, std::int16_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 32768) return false;
  }
  if (negative) v = -v;
  if (v > 32767) return false;
  value = static_cast<std::int16_t>(v);
  return true;
}

struct FieldLayout {
  std::string_view prompt;
  int row = 1;
  int col = 1;
  int width = 1;
  std::uint8_t prompt_attr = ATTR_NORMAL;
  std::uint8_t field_attr = ATTR_BRIGHT;
  int field_col() const { return col + static_cast<int>(prompt.size()); }
};

void draw_field(Screen& screen, const FieldLayout& f, const std::string& text) {
  std::string cells = text;
  cells.resize(static_cast<std::size_t>(f.width) + 1, ' ');
  screen.write_at(f.row, f.field_col(), cells, f.field_attr);
}

void draw_prompt_and_field(Screen& screen, const FieldLayout& f, const std::string& text) {
  screen.write_at(f.row, f.col, f.prompt, f.prompt_attr);
  draw_field(screen, f, text);
}

// The refusal over prompt and field, blank-filled to their length, until a
// key comes. Past a short prompt and field the message runs on over what
// follows, which is put back afterwards.
void show_refusal(Screen& screen, const FieldLayout& f) {
  const std::size_t fill = f.prompt.size() + static_cast<std::size_t>(f.width) + 1;
  std::vector<Cell> covered;
  for (std::size_t i = fill; i < REFUSAL.size(); ++i)
    covered.push_back(screen.cell(f.row, f.col + static_cast<int>(i)));
  std::string refusal(REFUSAL);
  if (refusal.size() < fill) refusal.resize(fill, ' ');
  screen.write_at(f.row, f.col, refusal, f.field_attr);
  screen.move_cursor(f.row, f.col + static_cast<int>(REFUSAL.size()));
  if (screen.read_key() == KEY_EXTENDED) screen.read_key();
  for (std::size_t i = 0; i < covered.size(); ++i) {
    const char ch = static_cast<char>(covered[i].ch);
    screen.write_at(f.row, f.col + static_cast<int>(fill + i), std::string_view(&ch, 1), covered[i].attr);
  }
}

// Edits the field until Enter brings a text that `accept` takes (true) or
// Esc (false, the first text shown again).
template <typename Accept>
bool edit_field(Screen& screen, const FieldLayout& f, const std::string& first_text, Accept accept) {
  const auto width = static_cast<std::size_t>(f.width);
  std::string text = first_text;
  std::size_t pos = text.size();
  bool insert = true;
  bool first_key = true;
  draw_prompt_and_field(screen, f, text);

  for (;;) {
    screen.move_cursor(f.row, f.field_col() + static_cast<int>(pos));
    const int key = screen.read_key();
    if (key == KEY_EXTENDED) {
      const int scan = screen.read_key();
      switch (scan) {
        case SCAN_LEFT: if (pos > 0) --pos; break;
        case SCAN_RIGHT: if (pos < text.size()) ++pos; break;
        case SCAN_HOME: pos = 0; break;
        case SCAN_END: pos = text.size(); break;
        case SCAN_DEL: if (pos < text.size()) text.erase(pos, 1); break;
        case SCAN_INS: insert = !insert; break;
        default: continue;  // ignored
      }
    } else if (key == KEY_ENTER) {
      if (accept(trimmed(text))) return true;
      show_refusal(screen, f);
      draw_prompt_and_field(screen, f, text);
      pos = text.size();
      first_key = false;
      continue;
    } else if (key == KEY_ESC) {
      draw_field(screen, f, first_text);
      screen.move_cursor(f.row, f.field_col() + static_cast<int>(first_text.size()));
      return false;
    } else if (key == KEY_BACKSPACE) {
      if (pos > 0) text.erase(--pos, 1);
    } else if (is_printable(key)) {
      if (first_key) {
        text.clear();
        pos = 0;
      }
      auto ch = static_cast<unsigned char>(key);
      if (screen.force_upper) ch = upcase_char(ch);
      if (!insert && pos < text.size()) {
        text[pos++] = static_cast<char>(ch);
      } else if (text.size() < width) {
        text.insert(pos++, 1, static_cast<char>(ch));
      }
    } else {
      continue;  // other control codes are ignored
    }
    first_key = false;
    draw_field(screen, f, text);
  }
}

}  // namespace

int Screen::read_key() { return console_.read_key(*this); }

// The choice is echoed, upper-cased, in the blank after the prompt, where the
// cursor waits.
unsigned char Screen::read_choice(std::string_view prompt, int row, int col,
                                  std::uint8_t prompt_attr, std::string_view accepted) {
  write_at(row, col, prompt, prompt_attr);
  write_at(row, col + static_cast<int>(prompt.size()), " ", prompt_attr);
  const int echo_col = col + static_cast<int>(prompt.size());
  for (;;) {
    move_cursor(row, echo_col);
    int key = read_key();
    if (key == KEY_EXTENDED) key = (read_key() | EXTENDED_FLAG) & 0xFF;
    const unsigned char choice = upcase_char(static_cast<unsigned char>(key));
    if (accepted.find(static_cast<char>(choice)) == std::string_view::npos) continue;
    if (echo_choice) {
      const char shown = static_cast<char>(choice);
      write_at(row, echo_col, std::string_view(&shown, 1), prompt_attr);
      move_cursor(row, echo_col + 1);
    }
    return choice;
  }
}

void Screen::read_integer(std::string_view prompt, int row, int col, int width,
                          std::uint8_t prompt_attr, std::uint8_t field_attr,
                          std::int16_t lo, std::int16_t hi, bool& escaped,
                          std::int16_t& value) {
  const FieldLayout f{prompt, row, col, width < 1 ? 1 : width, prompt_attr, field_attr};
  const std::string first_text = int_to_text(value).substr(0, static_cast<std::size_t>(f.width));
  std::int16_t entered = value;
  const auto accept = [&](const std::string& text) {
    std::int16_t v = 0;
    if (!parse_int16(text, v)) return false;
    if (lo != hi && (v < lo || v > hi)) return false;
    entered = v;
    return true;
  };
  escaped = !edit_field(*this, f, first_text, accept);
  if (!escaped) value = entered;
}

void Screen::read_real(std::string_view prompt, int row, int col, int width,
                       int decimals, std::uint8_t prompt_attr,
                       std::uint8_t field_attr, double lo, double hi, bool& escaped,
                       double& value) {
  const FieldLayout f{prompt, row, col, width < 1 ? 1 : width, prompt_attr, field_attr};
  const std::string first_text =
      real_to_text(value, 0, decimals).substr(0, static_cast<std::size_t>(f.width));
  double entered = value;
  const auto accept = [&](const std::string& text) {
    double v = 0.0;
    if (!parse_real(text, v)) return false;
    if (lo != hi && (v < lo || v > hi)) return false;
    entered = v;
    return true;
  };
  escaped = !edit_field(*this, f, first_text, accept);
  if (!escaped) value = entered;
}

}  // namespace textui
