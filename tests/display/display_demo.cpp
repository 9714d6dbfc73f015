// A small program for the end-to-end tests of the display: the real sketch
// (sample values) through the display adapter in whatever terminal runs it,
// cycle after cycle while the key that closes it is Y.
//
//   display_demo DIR
//
// DIR/log gets one line for each step ("open 1 terminal", "key 121", ...),
// DIR/presented.png the surface last shown, as PNG, for comparing with a
// screenshot.
#include <cstdio>
#include <string>

#include "design/design_state.h"
#include "diagram/result_diagram.h"
#include "platform/display/display_adapter.h"
#include "platform/display/png.h"
#include "platform/raster/graph.h"
#include "platform/terminal/terminal.h"
#include "textui/cp866.h"
#include "textui/screen.h"

namespace {

std::string g_dir;

void log_line(const std::string& line) {
  if (std::FILE* f = std::fopen((g_dir + "/log").c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

const char* method_name(display::Method m) {
  switch (m) {
    case display::Method::terminal: return "terminal";
    case display::Method::window: return "window";
    case display::Method::none: return "none";
    case display::Method::undecided: break;
  }
  return "undecided";
}

// The adapter, with every step written to the log.
class LoggedAdapter final : public raster::Adapter {
 public:
  explicit LoggedAdapter(display::DisplayAdapter& inner) : inner_(inner) {}
  bool open() override {
    const bool ok = inner_.open();
    const auto& g = inner_.graphics();
    log_line(std::string("open ") + (ok ? "1 " : "0 ") + method_name(inner_.method()) +
             (g.sixel ? " sixel" : "") + (g.kitty ? " kitty" : ""));
    return ok;
  }
  void present(const raster::Surface& surface) override {
    std::string png;
    if (display::encode_png(surface, png)) {
      const std::string path = g_dir + "/presented.png";
      if (std::FILE* f = std::fopen((path + ".part").c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
        std::rename((path + ".part").c_str(), path.c_str());
      }
    }
    inner_.present(surface);
    log_line("present");
  }
  int read_key() override {
    const int k = inner_.read_key();
    log_line("key " + std::to_string(k));
    return k;
  }
  void close() override {
    inner_.close();
    log_line("close");
  }

 private:
  display::DisplayAdapter& inner_;
};

lorvexad::DesignState sample_design() {
  lorvexad::DesignState s;
  s.n_sections = 3;
  s.strip_width[1] = 2.5;
  s.strip_width[2] = 2.61;
  s.strip_width[3] = 2.5;
  s.strip_gap[1] = 0.43;
  s.strip_gap[2] = 0.43;
  s.cs_pf = 12.34;
  s.tap_h1 = 3.21;
  s.tap_hn = 3.21;
  s.len_mm = 17.5;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace textui;
  if (argc != 2) {
    std::fputs("usage: display_demo DIR\n", stderr);
    return 2;
  }
  g_dir = argv[1];
  auto terminal = term::Terminal::open();
  if (!terminal) return term::EXIT_NOT_A_TERMINAL;
  Screen screen(*terminal);
  display::DisplayAdapter adapter(*terminal);
  LoggedAdapter logged(adapter);
  raster::Graph graph(&logged);
  lorvexad::DesignState s = sample_design();
  log_line("start");
  for (int cycle = 1; cycle <= 20; ++cycle) {
    screen.set_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
    screen.clear_window();
    screen.write_line(std::string("Цикл "_cp866) + std::to_string(cycle));
    bool key_read = false;
    if (auto code = lorvexad::show_result_diagram(s, screen, graph,
                                                  lorvexad::builtin_diagram_images(), key_read))
      return *code;
    if (!key_read) {
      // No sketch: the question on the text screen instead.
      screen.write("Еще посчитаем [Y/N] ?"_cp866);
      s.again_key = static_cast<unsigned char>(screen.read_key());
      log_line("text key " + std::to_string(s.again_key));
    }
    log_line("cycle " + std::to_string(cycle) + " done, again_key " +
             std::to_string(s.again_key));
    if (upcase_char(s.again_key) != 'Y') break;
  }
  screen.clear_window();
  screen.write_line("Конец"_cp866);
  terminal->finish(screen);
  log_line("end");
  return 0;
}
