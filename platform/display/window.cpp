#include "platform/display/window.h"

#include <dlfcn.h>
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

// The terminal's own X11 window, as xterm (and others) name it in WINDOWID;
// 0 when none is named.
unsigned long terminal_window() {
  const char* named = std::getenv("WINDOWID");
  if (named == nullptr || *named == '\0') return 0;
  char* end = nullptr;
  const unsigned long id = std::strtoul(named, &end, 10);
  return end != nullptr && *end == '\0' ? id : 0;
}

// The Xlib calls that give the keyboard back, from the libX11 that SDL's X11
// driver has loaded.
struct Xlib {
  decltype(&XSetErrorHandler) set_error_handler = nullptr;
  decltype(&XGetWindowAttributes) get_window_attributes = nullptr;
  decltype(&XInternAtom) intern_atom = nullptr;
  decltype(&XSendEvent) send_event = nullptr;
  decltype(&XSetInputFocus) set_input_focus = nullptr;
  decltype(&XSync) sync = nullptr;
};

const Xlib* xlib() {
  static const Xlib lib = [] {
    Xlib x;
    void* h = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return x;
    x.set_error_handler = reinterpret_cast<decltype(x.set_error_handler)>(::dlsym(h, "XSetErrorHandler"));
    x.get_window_attributes =
        reinterpret_cast<decltype(x.get_window_attributes)>(::dlsym(h, "XGetWindowAttributes"));
    x.intern_atom = reinterpret_cast<decltype(x.intern_atom)>(::dlsym(h, "XInternAtom"));
    x.send_event = reinterpret_cast<decltype(x.send_event)>(::dlsym(h, "XSendEvent"));
    x.set_input_focus = reinterpret_cast<decltype(x.set_input_focus)>(::dlsym(h, "XSetInputFocus"));
    x.sync = reinterpret_cast<decltype(x.sync)>(::dlsym(h, "XSync"));
    return x;
  }();
  const bool complete = lib.set_error_handler && lib.get_window_attributes && lib.intern_atom &&
                        lib.send_event && lib.set_input_focus && lib.sync;
  return complete ? &lib : nullptr;
}

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Gives the keyboard back to the terminal's window: asks the window manager
// to make it active (as a pager does, which managers honour) and sets the
// focus on it, which is all there is without a manager. A window that is
// gone or not shown is left alone; X errors are ignored, not fatal.
void focus_window(Display* display, unsigned long id) {
  const Xlib* x = xlib();
  if (x == nullptr || display == nullptr) return;
  const auto old_handler = x->set_error_handler(ignore_x_error);
  XWindowAttributes attributes{};
  if (x->get_window_attributes(display, id, &attributes) != 0 &&
      attributes.map_state == IsViewable) {
    const Atom active = x->intern_atom(display, "_NET_ACTIVE_WINDOW", True);
    if (active != None) {
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = id;
      ev.xclient.message_type = active;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = 2;  // the request comes from a pager
      ev.xclient.data.l[1] = CurrentTime;
      x->send_event(display, attributes.root, False,
                    SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
    x->set_input_focus(display, id, RevertToParent, CurrentTime);
  }
  x->sync(display, False);
  x->set_error_handler(old_handler);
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
    // On X11 the keyboard goes back to the terminal's window once ours is
    // gone: without that it stays with no window (or the one under the
    // pointer), and the next form's keys go nowhere.
    Display* x_display = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl_->GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
      x_display = info.info.x11.display;
    sdl_->StopTextInput();
    sdl_->DestroyWindow(window_);
    window_ = nullptr;
    // Let the window system see the window go before the text screen is back.
    sdl_->PumpEvents();
    if (const unsigned long terminal = terminal_window(); terminal != 0 && x_display != nullptr)
      focus_window(x_display, terminal);
  }
  keys_.clear();
  restore_stderr();
}

}  // namespace display
