// Shows the sketch where the user is: inside the terminal when it shows
// pictures (kitty graphics or sixel), otherwise in a 640x480 window when a
// display is reachable; otherwise open() fails and graphics do not start.
//
// The terminal is asked what it can show only when the first sketch is
// due, and its answer holds for the whole run; one that did not answer in
// time is asked again at the next sketch. Every sketch is planned for the
// terminal's size at that moment.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/probe.h"
#include "platform/display/window.h"
#include "platform/raster/adapter.h"
#include "platform/raster/graph.h"

namespace term {
class Terminal;
}

namespace display {

// What the adapter needs of the user's terminal (term::Terminal gives it;
// tests give a script).
class TerminalPort {
 public:
  virtual ~TerminalPort() = default;
  virtual int wait_key(std::chrono::milliseconds timeout) = 0;
  virtual void write_raw(std::string_view bytes) = 0;
  virtual std::vector<std::string> query(
      std::string_view request, std::chrono::milliseconds timeout,
      const std::function<bool(const std::vector<std::string>&)>& complete) = 0;
  virtual int cols() const = 0;
  virtual int rows() const = 0;
  // The text area in pixels as the terminal device reports it now; false
  // where it reports none.
  virtual bool pixel_size(int& w_px, int& h_px) const = 0;
  virtual void begin_picture() = 0;
  virtual void end_picture() = 0;
  virtual void set_exit_hook(std::function<void()> hook) = 0;
  // Bytes sent on every way out through a signal, even from the signal
  // handler (term::Terminal::set_exit_bytes); empty: none.
  virtual void set_exit_bytes(std::string_view bytes) = 0;
  // Ctrl-C typed into the window: the program ends as for Ctrl-C in the
  // terminal (the real terminal does not return).
  virtual void interrupt() = 0;
};

// Where the sketches of this run go.
enum class Method { undecided, terminal, window, none };

// How often the window and the terminal take turns while a window waits
// for its key.
inline constexpr std::chrono::milliseconds KEY_TURN{20};

class DisplayAdapter final : public raster::Adapter {
 public:
  // The user's terminal, an SDL window, TMUX from the environment.
  explicit DisplayAdapter(term::Terminal& terminal);
  DisplayAdapter(TerminalPort& terminal, std::unique_ptr<PictureWindow> window,
                 bool inside_tmux);
  ~DisplayAdapter() override;

  bool open() override;
  void present(const raster::Surface& surface) override;
  int read_key() override;
  void close() override;
  // Why the sketch could not be shown: GR_NOT_DETECTED when neither the
  // terminal nor a display can, or what kept the window from opening.
  int open_error() const override { return open_error_; }

  Method method() const { return method_; }
  // Whether some sketch of this run could not be shown.
  bool sketch_missed() const { return sketch_missed_; }
  const TerminalGraphics& graphics() const { return graphics_; }

 private:
  void decide();
  bool failed();
  PicturePlan plan_now() const;
  std::string picture_for_terminal(const raster::Surface& surface) const;

  std::unique_ptr<TerminalPort> owned_port_;
  TerminalPort& port_;
  std::unique_ptr<PictureWindow> window_;
  bool inside_tmux_;
  Method method_ = Method::undecided;
  TerminalGraphics graphics_;
  int probes_ = 0;
  bool is_open_ = false;
  bool window_open_ = false;
  int open_error_ = raster::GR_NOT_DETECTED;
  bool sketch_missed_ = false;
};

// After the program's end: when a sketch could not be shown, one line for
// standard error that says how to get it (a terminal with sixel or kitty
// graphics, or a display for the window); empty otherwise. UTF-8.
std::string missing_sketch_note(const DisplayAdapter& adapter);
// Writes that line, if any, to standard error.
void report_missing_sketch(const DisplayAdapter& adapter);

}  // namespace display
