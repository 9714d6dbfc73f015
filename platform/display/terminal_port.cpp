// The adapter over the user's terminal.
#include <cstdlib>

#include "platform/display/display_adapter.h"
#include "platform/terminal/terminal.h"

namespace display {

namespace {

// Forwards each port call unchanged to the terminal, so the adapter can work against the
// TerminalPort interface alone. It holds only a reference, so the terminal must outlive it.
class RealTerminal final : public TerminalPort {
 public:
  explicit RealTerminal(term::Terminal& t) : t_(t) {}
  int wait_key(std::chrono::milliseconds timeout) override { return t_.wait_key(timeout); }
  void write_raw(std::string_view bytes) override { t_.write_raw(bytes); }
  std::vector<std::string> query(
      std::string_view request, std::chrono::milliseconds timeout,
      const std::function<bool(const std::vector<std::string>&)>& complete) override {
    return t_.query(request, timeout, complete);
  }
  int cols() const override { return t_.cols(); }
  int rows() const override { return t_.rows(); }
  bool pixel_size(int& w_px, int& h_px) const override { return t_.pixel_size(w_px, h_px); }
  void begin_picture() override { t_.begin_picture(); }
  void end_picture() override { t_.end_picture(); }
  void set_exit_hook(std::function<void()> hook) override { t_.set_exit_hook(std::move(hook)); }
  void set_exit_bytes(std::string_view bytes) override { t_.set_exit_bytes(bytes); }
  void interrupt() override { t_.interrupt(); }

 private:
  term::Terminal& t_;
};

// A TMUX variable that is set but empty counts as not being inside tmux.
bool tmux_in_environment() {
  const char* tmux = std::getenv("TMUX");
  return tmux != nullptr && *tmux != '\0';
}

}  // namespace

// port_ refers to the object owned_port_ holds, so owned_port_ has to be initialised first.
// Creating the SdlWindow here neither loads SDL nor opens anything; that waits for open(). The
// environment is read once, at construction.
DisplayAdapter::DisplayAdapter(term::Terminal& terminal)
    : owned_port_(std::make_unique<RealTerminal>(terminal)),
      port_(*owned_port_),
      window_(std::make_unique<SdlWindow>()),
      inside_tmux_(tmux_in_environment()) {}

}  // namespace display
