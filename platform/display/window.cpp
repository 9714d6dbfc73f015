#include "platform/display/window.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/sdl_library.h"
#include "platform/display/window_keys.h"

namespace display {

namespace {

void no_log(void*, int, SDL_LogPriority, const char*) {}

// Drivers that open no window anyone can see: the key wait would never end.
bool draws_nowhere(const char* driver) {
  return strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0 ||
         strcasecmp(driver, "evdev") == 0;
}

}  // namespace

// SDL's video stays up until the process ends: shutting it down would
// unload the X11 libraries it opened and leave their memory (and D-Bus's)
// behind as leaks; the window itself is gone at close().
SdlWindow::~SdlWindow() {
  close();
  restore_stderr();
}

void SdlWindow::quiet_stderr() {
  if (saved_stderr_ >= 0) return;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  saved_stderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_stderr_ >= 0) ::dup2(null_fd, STDERR_FILENO);
  ::close(null_fd);
}

void SdlWindow::restore_stderr() {
  if (saved_stderr_ < 0) return;
  ::dup2(saved_stderr_, STDERR_FILENO);
  ::close(saved_stderr_);
  saved_stderr_ = -1;
}

bool SdlWindow::start_video() {
  if (video_) return true;
  if (video_failed_) return false;
  video_failed_ = true;

  std::vector<std::string> drivers;
  const char* named = std::getenv("SDL_VIDEODRIVER");
  if (named != nullptr && *named != '\0') {
    if (draws_nowhere(named)) return false;
    drivers.emplace_back(named);
  } else {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x11 != nullptr && *x11 != '\0') drivers.emplace_back("x11");
    if (wayland != nullptr && *wayland != '\0') drivers.emplace_back("wayland");
  }
  if (drivers.empty()) return false;

  // Only now, with a display to show the window on, is SDL loaded.
  sdl_ = sdl_library();
  if (sdl_ == nullptr) {
    failure_ = WindowFailure::no_library;
    return false;
  }
  sdl_->LogSetOutputFunction(no_log, nullptr);
  // The program handles its own signals (Ctrl-C, hang-up, resize).
  sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The screen saver may go on while the sketch waits.
  sdl_->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  for (const std::string& driver : drivers) {
    sdl_->SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (sdl_->InitSubSystem(SDL_INIT_VIDEO) == 0) {
      video_ = true;
      video_failed_ = false;
      return true;
    }
  }
  failure_ = WindowFailure::display_unreachable;
  return false;
}

bool SdlWindow::open() {
  if (window_ != nullptr) return true;
  quiet_stderr();
  if (!start_video()) {
    restore_stderr();
    return false;
  }
  window_ = sdl_->CreateWindow("lorvexad", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               raster::SURFACE_WIDTH, raster::SURFACE_HEIGHT, SDL_WINDOW_SHOWN);
  if (window_ == nullptr) {
    failure_ = WindowFailure::not_created;
    restore_stderr();
    return false;
  }
  failure_ = WindowFailure::none;
  keys_.clear();
  // Keys typed into the window before this one opened are not ours.
  sdl_->FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  sdl_->StartTextInput();
  sdl_->RaiseWindow(window_);
  return true;
}

void SdlWindow::redraw() {
  if (window_ == nullptr) return;
  SDL_Surface* target = sdl_->GetWindowSurface(window_);
  if (target == nullptr) return;
  SDL_Surface* picture = sdl_->CreateRGBSurfaceWithFormatFrom(
      shown_.pixels.data(), raster::SURFACE_WIDTH, raster::SURFACE_HEIGHT, 8,
      raster::SURFACE_WIDTH, SDL_PIXELFORMAT_INDEX8);
  if (picture == nullptr) return;
  SDL_Color colours[16];
  for (int i = 0; i < 16; ++i) {
    const raster::Rgb c = raster::VGA_PALETTE[static_cast<std::size_t>(i)];
    colours[i] = {c.r, c.g, c.b, 255};
  }
  sdl_->SetPaletteColors(picture->format->palette, colours, 0, 16);
  sdl_->UpperBlit(picture, nullptr, target, nullptr);
  sdl_->FreeSurface(picture);
  sdl_->UpdateWindowSurface(window_);
}

void SdlWindow::show(const raster::Surface& surface) {
  shown_ = surface;
  redraw();
}

int SdlWindow::wait_key(std::chrono::milliseconds timeout) {
  if (window_ == nullptr) return -1;
  const Uint64 deadline = sdl_->GetTicks64() + static_cast<Uint64>(std::max<long long>(0, timeout.count()));
  std::vector<int> codes;
  while (keys_.empty()) {
    const Uint64 now = sdl_->GetTicks64();
    const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
    SDL_Event ev;
    if (sdl_->WaitEventTimeout(&ev, left) == 0) {
      if (sdl_->GetTicks64() >= deadline) return -1;
      continue;
    }
    codes.clear();
    switch (ev.type) {
      case SDL_KEYDOWN: codes_of_keydown(ev.key.keysym.sym, ev.key.keysym.mod, codes); break;
      case SDL_TEXTINPUT: codes_of_text(ev.text.text, codes); break;
      case SDL_QUIT: codes.push_back(27); break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) codes.push_back(27);
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
            ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          redraw();
        break;
      default: break;
    }
    keys_.insert(keys_.end(), codes.begin(), codes.end());
    if (keys_.empty() && sdl_->GetTicks64() >= deadline) return -1;
  }
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

void SdlWindow::close() {
  if (window_ != nullptr) {
    sdl_->StopTextInput();
    sdl_->DestroyWindow(window_);
    window_ = nullptr;
    // Let the window system see the window go before the text screen is back.
    sdl_->PumpEvents();
  }
  keys_.clear();
  restore_stderr();
}

}  // namespace display
