// The user's terminal: shows the screen model through ncursesw and turns the
// terminal's input bytes into the key codes of read_key. Terminal modes are
// restored on every way out of the program.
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

class Terminal final : public textui::Console {
 public:
  // Takes over the terminal on standard input and output; nullptr when either
  // is not a terminal (nothing has been done then).
  static std::unique_ptr<Terminal> open();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Console: shows `screen` (or the too-small notice) and waits for a key.
  int read_key(const textui::Screen& screen) override;
  void beep() override;

  // Ends the text session: shows `screen` a last time, restores the
  // terminal's modes and leaves that screen readable after the program ends.
  void finish(const textui::Screen& screen);

  // --- for the display layer --------------------------------------------
  // Waits up to `timeout` for a typed key (a negative timeout waits for
  // ever); returns its code as read_key would, or -1 when none came.
  int wait_key(std::chrono::milliseconds timeout);
  // Writes bytes to the terminal as they are, outside the text screen.
  void write_raw(std::string_view bytes);
  // Sends `request` and collects the terminal's replies (escape sequences,
  // one string each) until `complete(replies)` holds or `timeout` passes.
  // Keys typed meanwhile stay queued for read_key and wait_key.
  std::vector<std::string> query(
      std::string_view request, std::chrono::milliseconds timeout,
      const std::function<bool(const std::vector<std::string>&)>& complete);
  // The terminal's size in character cells.
  int cols() const;
  int rows() const;
  // True once after each change of the terminal's size (seen while waiting
  // for keys), so that a picture can be drawn again at the new size.
  bool take_resize();
  // Before a picture is drawn into the terminal: the text screen is left.
  // After it: the text screen is drawn again, whole, at the next read_key.
  void begin_picture();
  void end_picture();
  // Run just before the process ends through a signal or a hang-up
  // (a window to close, say).
  void set_exit_hook(std::function<void()> hook);

 private:
  Terminal();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace term
