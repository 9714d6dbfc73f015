// The user's terminal: shows the screen model through ncursesw and turns the
// terminal's input bytes into the key codes of read_key. Terminal modes are
// restored on every way out of the program.
//
// Ways out that the terminal takes itself: Ctrl-C (130), SIGTERM (143), a
// hang-up or the end of terminal input (129). A signal that comes while the
// program waits for a key, or within 150 ms before it next calls the
// terminal, ends it in good order: the exit hook, the exit bytes, then
// curses left and the modes restored. A program that stays away from the
// terminal longer (or whose way out takes more than a second) is ended from
// the signal handler, which sends the exit bytes and restores the modes
// (without the hook). The terminal uses SIGALRM for that wait. The last
// writes wait at most half a second each for a terminal that reads nothing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textui/console.h"

namespace term {

// Exit codes of the ways out that the terminal itself takes.
inline constexpr int EXIT_NOT_A_TERMINAL = 25;
inline constexpr int EXIT_HANGUP = 129;     // hang-up or end of terminal input
inline constexpr int EXIT_INTERRUPT = 130;  // Ctrl-C
inline constexpr int EXIT_TERMINATED = 143; // SIGTERM

// Why Terminal::open gave no terminal.
enum class OpenFailure {
  none,
  not_a_terminal,        // standard input or output is no terminal
  no_cursor_addressing,  // TERM names a terminal that cannot move its cursor
};

// The one line (UTF-8, ending in a newline) for standard error that says why
// the form cannot start; the program then ends with EXIT_NOT_A_TERMINAL.
std::string open_failure_message(OpenFailure why);

class Terminal final : public textui::Console {
 public:
  // Takes over the terminal on standard input and output; nullptr when
  // either is not a terminal, or TERM names one without cursor addressing
  // (TERM=dumb, a hard-copy terminal), and then `why` (when given) says
  // which. Nothing has been written to the terminal then.
  static std::unique_ptr<Terminal> open(OpenFailure* why = nullptr);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Console: shows `screen` (only the cells that changed) with the cursor
  // at the screen's cursor, and waits for a key. While the terminal is
  // smaller than 80x25 it shows the too-small notice instead, and keys
  // typed meanwhile are dropped; at 80x25 or more the screen is drawn again
  // and the wait goes on. The screen stands in the top-left corner; cells
  // beyond it are blank, light grey on black.
  int read_key(const textui::Screen& screen) override;
  void beep() override;

  // Ends the text session: shows `screen` a last time, restores the
  // terminal's modes and leaves that screen readable after the program ends
  // (where curses used the alternate screen, its rows up to the last
  // non-blank one are written again on the normal screen, as plain text).
  // Nothing may be shown after it.
  void finish(const textui::Screen& screen);

  // --- for the display layer --------------------------------------------
  // Waits up to `timeout` for a typed key (a negative timeout waits for
  // ever); returns its code as read_key would, or -1 when none came. Draws
  // nothing; a resize meanwhile shows in take_resize.
  int wait_key(std::chrono::milliseconds timeout);
  // Writes bytes to the terminal as they are, outside the text screen.
  void write_raw(std::string_view bytes);
  // Sends `request` and collects the terminal's replies (escape sequences,
  // one string each, from ESC to the last byte: CSI ... c, CSI ? ... c,
  // CSI ... t, CSI ... R, DCS ... ST, APC ... ST, OSC ... BEL/ST) until
  // `complete(replies)` holds or `timeout` passes. Replies left over from
  // an earlier query are dropped first. Keys typed meanwhile stay queued
  // for read_key and wait_key.
  std::vector<std::string> query(
      std::string_view request, std::chrono::milliseconds timeout,
      const std::function<bool(const std::vector<std::string>&)>& complete);
  // The terminal's size in character cells.
  int cols() const;
  int rows() const;
  // The text area in pixels as the terminal device reports it now; false
  // where it reports none (many terminals leave it 0).
  bool pixel_size(int& w_px, int& h_px) const;
  // True once after each change of the terminal's size (seen while waiting
  // for keys), so that a picture can be drawn again at the new size.
  bool take_resize();
  // Before a picture is drawn into the terminal: the terminal is blanked
  // (light grey on black) and the cursor hidden. After it: the cursor is
  // shown and the text screen drawn again, whole, at the next read_key.
  void begin_picture();
  void end_picture();
  // Run just before the process ends through a signal or a hang-up
  // (a window to close, say), while curses is still on.
  void set_exit_hook(std::function<void()> hook);
  // Written to the terminal on every way out through a signal or a hang-up,
  // after the exit hook, before the modes are restored: what takes a
  // picture off the screen. Also where the program is away from the
  // terminal and the signal handler ends it. Empty: nothing. At most 511
  // bytes are kept.
  void set_exit_bytes(std::string_view bytes);
  // Ctrl-C typed outside the terminal (into a picture window): ends the
  // program as Ctrl-C in the terminal does, modes restored, exit code 130.
  [[noreturn]] void interrupt();

 private:
  Terminal();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace term
