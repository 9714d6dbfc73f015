// A console for tests: keys come from a script, beeps are counted, and the
// screen can be read back as UTF-8 rows.
//
//   textui::ScriptedConsole keys;
//   keys.type("12.5").enter();        // or .esc(), .left(), .extended(SCAN_F1)
//   textui::Screen screen(keys);
//   ...
//   EXPECT_EQ(textui::screen_row_utf8(screen, 3).substr(0, 10), "...");
//
// A test whose code reads more keys than the script holds does not hang: the
// screen is printed to stderr and the process ends with exit code 99.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "textui/console.h"
#include "textui/cp866.h"
#include "textui/screen.h"

namespace textui {

// The characters of one screen row (1..25) as UTF-8, all 80 columns.
inline std::string screen_row_utf8(const Screen& screen, int row) {
  return cp866_to_utf8(screen.row_text(row));
}

// The 25 rows of the screen as UTF-8.
inline std::vector<std::string> screen_rows_utf8(const Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= SCREEN_ROWS; ++row) rows.push_back(screen_row_utf8(screen, row));
  return rows;
}

// A row with its trailing blanks dropped, handy for comparing with literals.
inline std::string screen_row_trimmed(const Screen& screen, int row) {
  std::string text = screen_row_utf8(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

inline std::uint8_t attr_at(const Screen& screen, int row, int col) {
  return screen.cell(row, col).attr;
}

// What the screen looked like when a key was asked for.
struct ScreenSnapshot {
  std::vector<std::string> rows;  // 25 rows, UTF-8
  std::vector<std::uint8_t> attrs;  // 25 x 80, row by row
  int cursor_row = 1;
  int cursor_col = 1;
  std::string row(int r) const { return rows[static_cast<std::size_t>(r - 1)]; }
  std::uint8_t attr(int r, int c) const {
    return attrs[static_cast<std::size_t>((r - 1) * SCREEN_COLS + (c - 1))];
  }
};

inline ScreenSnapshot snapshot_of(const Screen& screen) {
  ScreenSnapshot shot;
  shot.rows = screen_rows_utf8(screen);
  for (int r = 1; r <= SCREEN_ROWS; ++r)
    for (int c = 1; c <= SCREEN_COLS; ++c) shot.attrs.push_back(screen.cell(r, c).attr);
  shot.cursor_row = screen.cursor_row();
  shot.cursor_col = screen.cursor_col();
  return shot;
}

class ScriptedConsole : public Console {
 public:
  ScriptedConsole() = default;
  ScriptedConsole(std::initializer_list<int> keys) : keys_(keys) {}

  // Each character of a UTF-8 text as its code page 866 code.
  ScriptedConsole& type(std::string_view utf8) {
    for (char c : utf8_to_cp866(utf8)) keys_.push_back(static_cast<unsigned char>(c));
    return *this;
  }
  ScriptedConsole& key(int code) { keys_.push_back(code); return *this; }
  ScriptedConsole& extended(int scan) {
    keys_.push_back(KEY_EXTENDED);
    keys_.push_back(scan);
    return *this;
  }
  ScriptedConsole& enter() { return key(KEY_ENTER); }
  ScriptedConsole& esc() { return key(KEY_ESC); }
  ScriptedConsole& backspace() { return key(KEY_BACKSPACE); }
  ScriptedConsole& left() { return extended(SCAN_LEFT); }
  ScriptedConsole& right() { return extended(SCAN_RIGHT); }
  ScriptedConsole& home() { return extended(SCAN_HOME); }
  ScriptedConsole& end() { return extended(SCAN_END); }
  ScriptedConsole& del() { return extended(SCAN_DEL); }
  ScriptedConsole& ins() { return extended(SCAN_INS); }

  int read_key(const Screen& screen) override {
    if (keys_.empty()) out_of_keys(screen);
    if (record_) shots_.push_back(snapshot_of(screen));
    const int k = keys_.front();
    keys_.pop_front();
    ++keys_read_;
    return k;
  }
  void beep() override { ++beeps_; }

  // With recording on, the screen is kept at every key read: shots()[i] is
  // the screen as the i-th key (from 0) was asked for.
  ScriptedConsole& record(bool on = true) { record_ = on; return *this; }
  const std::vector<ScreenSnapshot>& shots() const { return shots_; }

  int beeps() const { return beeps_; }
  int keys_read() const { return keys_read_; }
  std::size_t keys_left() const { return keys_.size(); }

 private:
  [[noreturn]] void out_of_keys(const Screen& screen) const {
    std::fprintf(stderr, "ScriptedConsole: the key script ran out after %d keys; the screen:\n",
                 keys_read_);
    for (int row = 1; row <= SCREEN_ROWS; ++row)
      std::fprintf(stderr, "%2d|%s|\n", row, screen_row_utf8(screen, row).c_str());
    std::fflush(stderr);
    std::_Exit(99);
  }

  std::deque<int> keys_;
  int keys_read_ = 0;
  int beeps_ = 0;
  bool record_ = false;
  std::vector<ScreenSnapshot> shots_;
};

}  // namespace textui
