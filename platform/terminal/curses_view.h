// The drawing half of the terminal: ncursesw, kept in one file so that its
// macros (KEY_ENTER, timeout, ...) meet no other header of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/terminal/colours.h"

namespace term {

// The terminfo entry of `type` can move the cursor anywhere on the screen
// (and is no hard-copy terminal). An entry that terminfo does not know
// counts as able: curses then runs the terminal as an xterm.
bool entry_addresses_cursor(const std::string& type);

class CursesView {
 public:
  CursesView();
  ~CursesView();
  CursesView(const CursesView&) = delete;
  CursesView& operator=(const CursesView&) = delete;

  // Starts curses on standard output: the direct-colour terminfo when
  // `try_direct` and it exists, else `type`, else "xterm". False when none
  // of them is known.
  bool start(const std::string& type, bool try_direct);
  // Leaves curses, restoring the modes it found (endwin); start is not
  // needed again: the next refresh comes back.
  void stop();
  bool active() const { return active_; }
  // Remembers the terminal modes as they are now as the program's own.
  void keep_program_modes();
  ColourMode mode() const { return mode_; }

  void resize(int cols, int rows);
  // Blanks the whole terminal in light grey on black.
  void fill_background();
  // The cell at 0-based (y, x): code page 866 `ch` in PC attribute `attr`.
  void put(int y, int x, std::uint8_t ch, std::uint8_t attr);
  void move_cursor(int y, int x);
  void cursor_visible(bool visible);
  // Sends what changed; with `full`, repaints everything.
  void refresh(bool full);
  void beep();
  // The terminal switches to a screen of its own for curses (and back at
  // stop), so the last screen must be written again after stop.
  bool has_alternate_screen() const;
  // Bytes that put the terminal back in the shell's state from any state:
  // normal colours, visible cursor, the shell's screen.
  std::string reset_bytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool active_ = false;
  ColourMode mode_ = ColourMode::mono;
};

}  // namespace term
