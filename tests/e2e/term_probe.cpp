// A small program on the terminal layer for the end-to-end tests: it shows
// the codes of the keys it reads, answers Q by querying the terminal, W by
// waiting for a key in short waits, B and b by computing for a while, and
// ends at q through finish, leaving its screen behind. With PROBE_HOOK_FILE
// set, its exit hook writes that file and a mark to the terminal.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/terminal/terminal.h"
#include "textui/cp866.h"
#include "textui/screen.h"

namespace {

using namespace textui;

std::string printable(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\x1b') out += "ESC";
    else if (static_cast<unsigned char>(c) < 0x20) out += '^', out += static_cast<char>(c + 64);
    else out += c;
  }
  return out;
}

void write_row(Screen& screen, int row, const std::string& text) {
  std::string line = text.substr(0, SCREEN_COLS);
  line.resize(SCREEN_COLS, ' ');
  screen.write_at(row, 1, line, ATTR_NORMAL);
}

}  // namespace

int main() {
  auto terminal = term::Terminal::open();
  if (!terminal) return term::EXIT_NOT_A_TERMINAL;
  if (const char* hook_file = std::getenv("PROBE_HOOK_FILE")) {
    terminal->set_exit_hook([hook_file, t = terminal.get()] {
      if (std::FILE* f = std::fopen(hook_file, "w")) {
        std::fputs("hook ran\n", f);
        std::fclose(f);
      }
      t->write_raw("\x1b]2;HOOK-BYTES\x07");  // a window title: marks the output only
    });
  }
  Screen screen(*terminal);
  screen.write_at(1, 1, "Проба клавиш: готово"_cp866, ATTR_YELLOW);
  std::string codes;
  for (;;) {
    screen.move_cursor(3, static_cast<int>(codes.size() > 70 ? 71 : codes.size() + 1));
    const int key = terminal->read_key(screen);
    if (key == 'q') break;
    if (key == 'B' || key == 'b') {
      // A computation that stays away from the terminal: 3 s or 50 ms.
      // Its mark goes out past the terminal layer: a signal that comes
      // while write_raw is still returning would end the program there, in
      // good order, as if the computation had been short.
      static constexpr char BUSY[] = "\x1b]2;BUSY\x07";
      std::fflush(stdout);
      if (::write(STDOUT_FILENO, BUSY, sizeof BUSY - 1) < 0) return 1;
      const auto until = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(key == 'B' ? 3000 : 50);
      volatile unsigned long spin = 0;
      while (std::chrono::steady_clock::now() < until) spin = spin + 1;
      terminal->write_raw("\x1b]2;BUSY-END\x07");
      continue;
    }
    if (key == 'W') {
      // The display layer's way: short waits, one after another.
      terminal->write_raw("\x1b]2;WAITING\x07");  // a window title: marks the output only
      int got = -1;
      while (got < 0) got = terminal->wait_key(std::chrono::milliseconds(5));
      write_row(screen, 6, "wait_key: " + std::to_string(got));
      continue;
    }
    if (key == 'Q') {
      const auto replies = terminal->query(
          "\x1b[c", std::chrono::milliseconds(5000),
          [](const std::vector<std::string>& got) { return !got.empty(); });
      write_row(screen, 4, "replies " + std::to_string(replies.size()) + ": " +
                               (replies.empty() ? std::string() : printable(replies.front())));
      continue;
    }
    codes += std::to_string(key) + ' ';
    if (codes.size() > 70) codes.erase(0, codes.size() - 70);
    write_row(screen, 3, codes);
  }
  write_row(screen, 5, std::string("Проба окончена."_cp866));
  terminal->finish(screen);
  return 0;
}
