// Whole cycles of the main driver on the screen model, with the results file
// and the diagram stood in for.
#include "app/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "form_script.h"
#include "textui/cp866.h"

namespace lorvexad {
namespace {

using testing::Form;
using testing::type_form;
using textui::screen_row_trimmed;
using textui::ScriptedConsole;

const std::string RESULTS_LINE = "Результаты расчета помещены в файл lorvexad.txt";
const std::string AGAIN = "Еще посчитаем [Y/N] ?";
const std::string SIGN_OFF = "Расчет окончен. До свидания!";

// Stand-ins for the results file and the diagram, recording their calls.
struct Steps {
  int write_error = 0;  // what the results file returns
  std::vector<DesignState> written;
  // The diagram: shown (its key goes to again_key, the screen comes back
  // blank), failed to start (a line, no key), or ended the program.
  enum class Diagram { shown, start_failed, ends_program } diagram = Diagram::shown;
  std::vector<int> diagram_keys;  // one per shown diagram
  int diagrams = 0;

  CycleSteps steps() {
    CycleSteps c;
    c.write_results = [this](const DesignState& s) {
      written.push_back(s);
      return write_error;
    };
    c.show_diagram = [this](DesignState& s, textui::Screen& screen) {
      DiagramOutcome out;
      const int key = diagram_keys.empty() ? 'n' : diagram_keys[static_cast<std::size_t>(diagrams)];
      ++diagrams;
      switch (diagram) {
        case Diagram::shown:
          s.again_key = static_cast<unsigned char>(key);
          screen.blank_screen();
          out.key_read = true;
          break;
        case Diagram::start_failed:
          screen.write_line(textui::utf8_to_cp866("Ошибка графики: Graphics hardware not detected"));
          break;
        case Diagram::ends_program:
          out.exit_code = 1;
          break;
      }
      return out;
    };
    return c;
  }
};

// The characters of the progress window (columns 30..50, rows 15..22) read
// row after row, so that wrapped console lines read as one text.
std::string progress_window_text(const textui::Screen& screen) {
  std::string text;
  for (int row = 15; row <= 22; ++row)
    text += textui::cp866_to_utf8(screen.row_text(row).substr(29, 21));
  return text;
}

std::string trimmed(std::string row) { return row.erase(row.find_last_not_of(' ') + 1); }

// The last characters of a recorded row, where a field ends.
std::string row_tail(const textui::ScreenSnapshot& shot, int row, std::size_t n) {
  const std::string t = trimmed(textui::utf8_to_cp866(shot.row(row)));
  return textui::cp866_to_utf8(t.substr(t.size() - n));
}

bool sign_off_shown(const textui::Screen& screen) {
  // 28 characters centred on the whole screen: from column 41 - 28 div 2 =
  // 27, light green.
  return screen_row_trimmed(screen, 23) == std::string(26, ' ') + SIGN_OFF &&
         textui::attr_at(screen, 23, 27) == 10;
}

TEST(Driver, StartValuesEndInTheStripStopAndNoFile) {
  // 30 to 5000 MHz couples far too strongly: the middle strip of three has no
  // width (its self capacitance comes out negative).
  ScriptedConsole keys;
  type_form(keys, Form{});
  keys.key(' ').type("n");  // the stop's key, then the answer to the again question
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  EXPECT_EQ(run_program(s, screen, steps.steps()), 0);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_TRUE(steps.written.empty());
  EXPECT_EQ(steps.diagrams, 0);
  EXPECT_EQ(screen_row_trimmed(screen, 1), "");  // the end clears the whole screen
  EXPECT_TRUE(sign_off_shown(screen));
}

TEST(Driver, StripStopMessageAndAgainQuestion) {
  ScriptedConsole keys;
  type_form(keys, Form{});
  keys.key(' ').type("n");
  keys.record();
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  run_program(s, screen, steps.steps());
  const auto& at_again = keys.shots().back();
  EXPECT_EQ(trimmed(at_again.row(1)),
            " Полосок W(2) не реализуем: слишком сильная связь между резонаторами.");
  EXPECT_EQ(trimmed(at_again.row(2)), " Сузьте полосу пропускания или укоротите резонаторы!");
  EXPECT_EQ(trimmed(at_again.row(3)), AGAIN);
  EXPECT_EQ(s.again_key, 'n');
}

// A ripple of 1e-20 dB is positive, so the form takes it, but the Chebyshev
// prototype degenerates (its first element vanishes, the next has no
// value): the cycle ends in the strip stop, not in numbers that are NaN.
TEST(Driver, VanishingRippleEndsInTheStripStop) {
  Form f = testing::narrow_band_form();
  f.response = "C";
  f.ripple_db = {{"1e-20"}};
  ScriptedConsole keys;
  type_form(keys, f);
  keys.key(' ').type("n");
  keys.record();
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  EXPECT_EQ(run_program(s, screen, steps.steps()), 0);
  EXPECT_TRUE(steps.written.empty());
  EXPECT_EQ(trimmed(keys.shots().back().row(1)),
            " Полосок W(1) не реализуем: слишком сильная связь между резонаторами.");
}

TEST(Driver, ZeroBandwidthEndsInTheGapStopTowardsTheWidestGap) {
  Form f = testing::narrow_band_form();
  f.f_high_mhz = {{"900"}};
  ScriptedConsole keys;
  type_form(keys, f);
  keys.key(' ').type("n");
  keys.record();
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  EXPECT_EQ(run_program(s, screen, steps.steps()), 0);
  EXPECT_TRUE(steps.written.empty());
  const auto& at_again = keys.shots().back();
  EXPECT_EQ(trimmed(at_again.row(1)),
            " Зазор S(12) не найден: нужна связь слабее, чем дает таблица при S/h = 8.");
  EXPECT_EQ(trimmed(at_again.row(2)), " Расширьте полосу пропускания!");
  EXPECT_EQ(trimmed(at_again.row(3)), AGAIN);
}

TEST(Driver, CompletedCycleWritesTheFileShowsTheDiagramAndEnds) {
  ScriptedConsole keys;
  type_form(keys, testing::narrow_band_form());
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  EXPECT_EQ(run_program(s, screen, steps.steps()), 0);
  EXPECT_EQ(keys.keys_left(), 0u);
  ASSERT_EQ(steps.written.size(), 1u);
  EXPECT_EQ(steps.diagrams, 1);
  // The file gets the whole design, the tap heights included.
  const DesignState& w = steps.written[0];
  EXPECT_GT(w.strip_gap[1], 0.0);
  EXPECT_GT(w.strip_gap[2], 0.0);
  EXPECT_GT(w.tap_h1, 0.0);
  EXPECT_DOUBLE_EQ(w.tap_h1, w.tap_hn);  // a symmetric prototype
  // After the diagram the line about the file stands on row 1; the end
  // blanks only the progress window, which is still current.
  EXPECT_EQ(screen_row_trimmed(screen, 1), RESULTS_LINE);
  EXPECT_TRUE(sign_off_shown(screen));
}

TEST(Driver, FailedGraphicsStartAsksAgainInTheProgressWindow) {
  ScriptedConsole keys;
  type_form(keys, testing::narrow_band_form());
  keys.type("n");
  keys.record();
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  steps.diagram = Steps::Diagram::start_failed;
  EXPECT_EQ(run_program(s, screen, steps.steps()), 0);
  // The three lines follow the trial gaps inside the window, wrapped at its
  // 21 columns.
  std::string window;
  for (int row = 15; row <= 22; ++row) {
    const std::string r = textui::utf8_to_cp866(keys.shots().back().row(row));
    window += textui::cp866_to_utf8(r.substr(29, 21));
  }
  const auto error_at = window.find("hardware not detected");
  ASSERT_NE(error_at, std::string::npos) << window;
  const auto results_at = window.find("Результаты расчета по");
  ASSERT_NE(results_at, std::string::npos) << window;
  EXPECT_NE(window.find(AGAIN), std::string::npos) << window;
  EXPECT_LT(error_at, results_at);
  EXPECT_EQ(s.again_key, 'n');
}

TEST(Driver, SecondCycleShowsTheFirstCyclesEntriesAndAFreshLength) {
  Form first = testing::narrow_band_form();
  first.len_mm = {{"25"}};
  ScriptedConsole keys;
  type_form(keys, first);
  keys.record();
  type_form(keys, Form{});  // every row kept with Esc; the length too
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  steps.diagram_keys = {'y', 'n'};
  EXPECT_EQ(run_program(s, screen, steps.steps()), 0);
  EXPECT_EQ(steps.diagrams, 2);
  ASSERT_EQ(steps.written.size(), 2u);
  EXPECT_EQ(steps.written[0].len_mm, 25.0);
  // The second cycle offers the eighth wave again, 19.8 mm, not the 25 typed.
  EXPECT_NEAR(steps.written[1].len_mm, 300.0 / std::sqrt(3.584594) / 8.0, 1e-5);
  const auto& last = keys.shots().back();  // the second cycle's length prompt
  EXPECT_EQ(row_tail(last, 6, 6), "900.00");
  EXPECT_EQ(row_tail(last, 7, 7), "1100.00");
  EXPECT_EQ(row_tail(last, 10, 4), "50.0");
  EXPECT_EQ(row_tail(last, 12, 4), "19.8");
}

struct AgainCase {
  const char* name;
  int key;
  bool again;
};

class AgainKey : public ::testing::TestWithParam<AgainCase> {};

// The again-test upper-cases the diagram's key: y, Y and code 0x98 compute
// again; anything else, an extended key (0) included, ends the program.
TEST_P(AgainKey, DecidesTheNextCycle) {
  const AgainCase& c = GetParam();
  ScriptedConsole keys;
  type_form(keys, testing::narrow_band_form());
  if (c.again) type_form(keys, testing::narrow_band_form());
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  steps.diagram_keys = {c.key, 'n'};
  EXPECT_EQ(run_program(s, screen, steps.steps()), 0);
  EXPECT_EQ(steps.diagrams, c.again ? 2 : 1);
  EXPECT_EQ(keys.keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, AgainKey,
                         ::testing::Values(AgainCase{"lower_y", 'y', true},
                                           AgainCase{"upper_y", 'Y', true},
                                           AgainCase{"cp437_y_diaeresis", 0x98, true},
                                           AgainCase{"n", 'n', false},
                                           AgainCase{"esc", 27, false},
                                           AgainCase{"extended", 0, false},
                                           AgainCase{"cyrillic_n", 0xAD, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Driver, EqualResistancesAskAgainAndANewCycleFollows) {
  ScriptedConsole keys;
  // Rows 2 to 9 with the source left at 50 like the load, the stop's key.
  keys.type("1").esc().type("B").esc().esc().esc().esc().key(' ');
  keys.type("y");
  type_form(keys, Form{});  // the next cycle, ending in the strip stop
  keys.key(' ').type("n");
  keys.record();
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  EXPECT_EQ(run_program(s, screen, steps.steps()), 0);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_TRUE(steps.written.empty());
  std::size_t again_at = 0;  // the key that answers the again question
  while (again_at < keys.shots().size() &&
         keys.shots()[again_at].row(2).rfind(AGAIN, 0) != 0)
    ++again_at;
  ASSERT_LT(again_at + 1, keys.shots().size());
  const auto& at_again = keys.shots()[again_at];
  EXPECT_EQ(trimmed(at_again.row(1)), " При одинаковых R надо считать фильтр, нагруженный с 2 сторон!");
  EXPECT_EQ(trimmed(at_again.row(2)), AGAIN);
  // The new cycle starts on a cleared screen with the title.
  EXPECT_NE(keys.shots()[again_at + 1].row(1).find("Расчет полосового"), std::string::npos);
  EXPECT_TRUE(sign_off_shown(screen));
}

TEST(Driver, FailedResultsFileEndsWithItsErrorNumber) {
  ScriptedConsole keys;
  type_form(keys, testing::narrow_band_form());
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  steps.write_error = 28;
  EXPECT_EQ(run_program(s, screen, steps.steps()), 28);
  EXPECT_EQ(steps.diagrams, 0);
  const std::string window = progress_window_text(screen);
  EXPECT_NE(window.find("Runtime error 28: No space left on device (lorvexad.txt)"),
            std::string::npos)
      << window;
  EXPECT_EQ(screen_row_trimmed(screen, 23).find(SIGN_OFF), std::string::npos);
}

TEST(Driver, DiagramThatEndsTheProgramEndsIt) {
  ScriptedConsole keys;
  type_form(keys, testing::narrow_band_form());
  textui::Screen screen(keys);
  DesignState s;
  Steps steps;
  steps.diagram = Steps::Diagram::ends_program;
  EXPECT_EQ(run_program(s, screen, steps.steps()), 1);
  EXPECT_EQ(steps.written.size(), 1u);
}

}  // namespace
}  // namespace lorvexad
