// lorvexad: a comb-line band-pass filter in microstrip, designed at the
// terminal. Until the main driver takes over here, the program shows the
// form's title and first question.
#include <cstdio>

#include "platform/terminal/terminal.h"
#include "textui/cp866.h"
#include "textui/screen.h"

int main() {
  using namespace textui;
  auto terminal = term::Terminal::open();
  if (!terminal) {
    std::fputs("lorvexad: нужен терминал (стандартный ввод и вывод)\n", stderr);
    return term::EXIT_NOT_A_TERMINAL;
  }
  Screen screen(*terminal);
  screen.set_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
  screen.clear_window();
  screen.echo_choice = true;
  screen.force_upper = true;
  screen.write_centred("Расчет полосового МПЛ - фильтра на стеклотекстолите."_cp866, 1,
                       ATTR_YELLOW);
  screen.read_choice("Фильтр нагружен на обоих концах или на одном (2/1) ?"_cp866, 2, 2,
                     ATTR_NORMAL, "12");
  screen.clear_window();
  screen.write_centred("До свидания!"_cp866, 23, ATTR_LIGHT_GREEN);
  terminal->finish(screen);
  return 0;
}
