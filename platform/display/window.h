// The picture window: a 640x480 SDL2 window on the user's display, for
// terminals that show no pictures (or too small ones).
#pragma once

#include <chrono>
#include <deque>

#include "platform/raster/surface.h"

struct SDL_Window;

namespace display {

struct SdlLibrary;

// Why a window could not be opened.
enum class WindowFailure {
  none,
  no_display,           // no display named (or one whose driver draws nowhere)
  no_library,           // a display, but SDL2's library cannot be loaded
  display_unreachable,  // SDL found no display where one was named
  not_created,          // the display refused the window
};

class PictureWindow {
 public:
  virtual ~PictureWindow() = default;
  // Opens the window; false when no display is reachable.
  virtual bool open() = 0;
  // Shows the surface (and again whenever the window is uncovered).
  virtual void show(const raster::Surface& surface) = 0;
  // Waits up to `timeout` for a key typed in the window: a read_key code
  // (0 and then the scan code for an extended key), or -1 when none came.
  // Closing the window counts as Esc.
  virtual int wait_key(std::chrono::milliseconds timeout) = 0;
  virtual void close() = 0;
  // Why the last open() failed.
  virtual WindowFailure failure() const { return WindowFailure::no_display; }
};

// The SDL2 window, SDL loaded only when a display is named (see
// sdl_library.h). Only real video drivers are used (x11, wayland, or the
// one the user named in SDL_VIDEODRIVER, unless it draws nowhere), SDL's own
// signal handlers stay off, and what SDL or its libraries print goes to
// /dev/null instead of the terminal while the window is in use.
class SdlWindow final : public PictureWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool open() override;
  void show(const raster::Surface& surface) override;
  int wait_key(std::chrono::milliseconds timeout) override;
  void close() override;
  WindowFailure failure() const override { return failure_; }

 private:
  bool start_video();
  void redraw();
  void quiet_stderr();
  void restore_stderr();

  bool video_ = false;           // SDL's video is up, for the whole run
  bool video_failed_ = false;    // tried once and failed: never again
  WindowFailure failure_ = WindowFailure::no_display;
  const SdlLibrary* sdl_ = nullptr;  // loaded with the video
  SDL_Window* window_ = nullptr;
  raster::Surface shown_;
  std::deque<int> keys_;
  int saved_stderr_ = -1;
};

}  // namespace display
