#include "app/driver.h"

#include <string>
#include <string_view>

#include "app/dialogue.h"
#include "app/progress_window.h"
#include "app/results_file.h"
#include "design/engine.h"
#include "textui/cp866.h"

namespace lorvexad {
namespace {

using namespace textui;

constexpr std::string_view RESULTS_WRITTEN = "Результаты расчета помещены в файл lorvexad.txt"_cp866;
constexpr std::string_view AGAIN_QUESTION = "Еще посчитаем [Y/N] ?"_cp866;
constexpr std::string_view SIGN_OFF = "Расчет окончен. До свидания!"_cp866;
constexpr int SIGN_OFF_ROW = 23;

// A design that cannot be laid out: the whole screen, cleared, says why; the
// again question follows right below.
void show_design_stop(Screen& screen, const DesignOutcome& stop) {
  screen.set_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
  screen.clear_window();
  screen.write_line(utf8_to_cp866(stop.message_1));
  screen.write_line(utf8_to_cp866(stop.message_2));
}

// A run-time error report: its head ("Runtime error N: ") as it is, the
// system's text and the file's name after it wrapped at words, so that a
// narrow window breaks no word but a path longer than itself.
void write_report(Screen& screen, std::string_view report) {
  const std::size_t colon = report.find(": ");
  const std::size_t head = colon == std::string_view::npos ? 0 : colon + 2;
  screen.write_line_wrapped(report.substr(0, head), report.substr(head));
}

// The again question on the text screen, for a cycle whose diagram read no key.
void ask_again(DesignState& s, Screen& screen) {
  screen.write_line(AGAIN_QUESTION);
  s.again_key = static_cast<unsigned char>(screen.read_key());
}

struct CycleResult {
  bool ask_again = false;  // no key was read on a diagram screen in this cycle
  std::optional<int> exit_code;
};

CycleResult run_cycle(DesignState& s, Screen& screen, const CycleSteps& steps) {
  if (run_form(s, screen, steps.offer) == FormResult::equal_resistances) return {true, {}};

  DesignOutcome outcome;
  if (steps.design) {
    outcome = steps.design(s, screen);
  } else {
    ProgressWindow progress(screen);
    outcome = run_design(s, &progress);
  }
  if (outcome.status != DesignStatus::completed) {
    show_design_stop(screen, outcome);
    return {true, {}};
  }

  if (const int err = steps.write_results(s); err != 0) {
    write_report(screen, runtime_error_report(err));
    return {false, err};
  }
  if (steps.after_design) {
    const AfterDesignOutcome after = steps.after_design(s, screen);
    if (after.exit_code) {
      if (!after.report.empty()) write_report(screen, after.report);
      return {false, after.exit_code};
    }
  }
  const DiagramOutcome diagram = steps.show_diagram(s, screen);
  if (diagram.exit_code) return {false, diagram.exit_code};
  screen.write_line(RESULTS_WRITTEN);
  return {!diagram.key_read, {}};
}

void sign_off(Screen& screen) {
  screen.clear_window();
  // Centred on the whole screen, whichever window is current.
  const int col = (1 + SCREEN_COLS - 1) / 2 - static_cast<int>(SIGN_OFF.size()) / 2 + 1;
  screen.write_at(SIGN_OFF_ROW, col, SIGN_OFF, ATTR_LIGHT_GREEN);
}

}  // namespace

bool is_again_key(unsigned char key) {
  constexpr unsigned char CYRILLIC_EN_UPPER = 0x8D;  // "Н", on the Y key
  constexpr unsigned char CYRILLIC_EN_LOWER = 0xAD;  // "н"
  return upcase_char(key) == 'Y' || key == CYRILLIC_EN_UPPER || key == CYRILLIC_EN_LOWER;
}

int run_program(DesignState& s, Screen& screen, const CycleSteps& steps) {
  for (;;) {
    const CycleResult cycle = run_cycle(s, screen, steps);
    if (cycle.exit_code) return *cycle.exit_code;
    if (cycle.ask_again) ask_again(s, screen);
    if (!is_again_key(s.again_key)) break;
  }
  sign_off(screen);
  return 0;
}

}  // namespace lorvexad
