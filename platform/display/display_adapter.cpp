#include "platform/display/display_adapter.h"

#include "platform/display/image.h"
#include "platform/display/kitty.h"
#include "platform/display/png.h"
#include "platform/display/sixel.h"

namespace display {

namespace {

// Back to a blank screen, cursor top-left: a sixel picture is text-area
// content and goes with the erase.
constexpr std::string_view CLEAR_SCREEN = "\x1b[H\x1b[2J";

int error_of(WindowFailure failure) {
  switch (failure) {
    case WindowFailure::no_library: return raster::GR_NO_WINDOW_LIBRARY;
    case WindowFailure::display_unreachable: return raster::GR_DISPLAY_UNREACHABLE;
    case WindowFailure::not_created: return raster::GR_WINDOW_REFUSED;
    case WindowFailure::none:
    case WindowFailure::no_display: break;
  }
  return raster::GR_NOT_DETECTED;
}

}  // namespace

DisplayAdapter::DisplayAdapter(TerminalPort& terminal, std::unique_ptr<PictureWindow> window,
                               bool inside_tmux)
    : port_(terminal), window_(std::move(window)), inside_tmux_(inside_tmux) {}

DisplayAdapter::~DisplayAdapter() {
  if (is_open_) close();
}

PicturePlan DisplayAdapter::plan_now() const {
  int w_px = 0, h_px = 0;
  if (!port_.pixel_size(w_px, h_px)) w_px = h_px = 0;
  return plan_picture(graphics_, port_.cols(), port_.rows(), w_px, h_px);
}

void DisplayAdapter::decide() {
  // A slow link gets more time at each try.
  const auto timeout = std::chrono::milliseconds(PROBE_TIMEOUT_MS << probes_);
  ++probes_;
  const auto replies = port_.query(probe_request(inside_tmux_), timeout, probe_complete);
  graphics_ = interpret_replies(replies, inside_tmux_);
  graphics_.probe_cols = port_.cols();
  graphics_.probe_rows = port_.rows();
  const PicturePlan plan = plan_now();
  if (plan.in_terminal && plan.full_size) {
    method_ = Method::terminal;
    return;
  }
  // A terminal too small for the whole sketch: a window shows it whole.
  if (window_ && window_->open()) {
    window_open_ = true;
    method_ = Method::window;
  } else {
    method_ = plan.in_terminal ? Method::terminal : Method::none;
  }
  if (method_ != Method::terminal) {
    // A terminal that knows none of the queries may have printed parts of
    // them: the text screen is drawn again, whole.
    port_.begin_picture();
    port_.end_picture();
  }
}

bool DisplayAdapter::open() {
  if (is_open_) return true;
  // A terminal that did not answer in time is asked again.
  if (method_ == Method::undecided || (!graphics_.answered && probes_ < PROBE_TRIES)) decide();
  switch (method_) {
    case Method::terminal:
      port_.begin_picture();
      // What a key would send, sent too when a signal ends the program.
      port_.set_exit_bytes((graphics_.kitty ? kitty_delete() : std::string()) +
                           std::string(CLEAR_SCREEN));
      is_open_ = true;
      return true;
    case Method::window:
      if (!window_open_ && !window_->open()) return failed();
      window_open_ = true;
      port_.set_exit_hook([this] { window_->close(); });
      is_open_ = true;
      return true;
    case Method::undecided:
    case Method::none:
      break;
  }
  return failed();
}

bool DisplayAdapter::failed() {
  open_error_ = window_ ? error_of(window_->failure()) : raster::GR_NOT_DETECTED;
  sketch_missed_ = true;
  return false;
}

std::string DisplayAdapter::picture_for_terminal(const raster::Surface& surface) const {
  const PicturePlan plan = plan_now();
  std::string out = "\x1b[H";
  if (plan.full_size) {
    if (plan.use_kitty) {
      std::string png;
      if (encode_png(surface, png)) out += kitty_png_stream(png);
    } else {
      out += encode_sixel(surface);
    }
    return out;
  }
  const RgbImage small = downscale_area(surface_to_rgb(surface), plan.width, plan.height);
  if (plan.use_kitty) {
    std::string png;
    if (encode_png_rgb(small, png)) out += kitty_png_stream(png);
  } else {
    out += encode_sixel_rgb(small, graphics_.sixel_registers);
  }
  return out;
}

void DisplayAdapter::present(const raster::Surface& surface) {
  if (!is_open_) return;
  if (method_ == Method::window)
    window_->show(surface);
  else
    port_.write_raw(picture_for_terminal(surface));
}

int DisplayAdapter::read_key() {
  // A key typed before the picture came answers at once.
  const int typed = port_.wait_key(std::chrono::milliseconds(0));
  if (typed >= 0 || method_ != Method::window || !is_open_)
    return typed >= 0 ? typed : port_.wait_key(std::chrono::milliseconds(-1));
  // Window and terminal take turns, each wait bounded, until either has a key.
  constexpr int CTRL_C = 3;
  for (;;) {
    const int k = window_->wait_key(KEY_TURN);
    if (k == CTRL_C) {
      port_.interrupt();
      continue;
    }
    if (k >= 0) return k;
    const int t = port_.wait_key(KEY_TURN);
    if (t >= 0) return t;
  }
}

void DisplayAdapter::close() {
  if (!is_open_) return;
  is_open_ = false;
  if (method_ == Method::window) {
    port_.set_exit_hook({});
    window_->close();
    window_open_ = false;
  } else {
    port_.set_exit_bytes({});
    if (graphics_.kitty) port_.write_raw(kitty_delete());
    port_.write_raw(CLEAR_SCREEN);
    port_.end_picture();
  }
}

}  // namespace display
