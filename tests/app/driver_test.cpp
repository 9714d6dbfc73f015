// Whole cycles of the main driver on the screen model, with the results file
// and the diagram stood in for.
#include "app/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // The options' outputs: absent, or called (counted) with this outcome.
  bool with_after = false;
  AfterDesignOutcome after;
  int afters = 0;

  CycleSteps steps() {
    CycleSteps c;
    c.write_results = [this](const DesignState& s) {
      written.push_back(s);
      return write_error;
    };
    if (with_after) {
      c.after_design = [this](DesignState&, textui::Screen&) {
        ++afters;
        EXPECT_EQ(diagrams, afters - 1) << "after the file, before the diagram";
        return after;
      };
    }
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
    c.offer = offer;
    c.design = design;
    return c;
  }
  LengthOffer offer;
  std::function<DesignOutcome(DesignState&, textui::Screen&)> design;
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

// One run of the program on the screen model: the test scripts the keys and
// sets up the stand-ins, then runs it.
struct Program {
  ScriptedConsole keys;
  textui::Screen screen{keys};
  DesignState s;
  Steps steps;

  int run() {
    keys.record();
    const int code = run_program(s, screen, steps.steps());
    EXPECT_EQ(keys.keys_left(), 0u) << "the program read fewer keys than the script holds";
    return code;
  }
  // The screen as the last key was asked for.
  const textui::ScreenSnapshot& at_last_key() const { return keys.shots().back(); }
};

struct StopCase {
  const char* name;
  Form form;
  const char* first_line;
  const char* second_line;
};

Form with_ripple(const char* ripple) {
  Form f = testing::narrow_band_form();
  f.response = "C";
  f.ripple_db = {{ripple}};
  return f;
}

// Every row typed (an empty text: the row the form skips).
Form answers(const char* term, const char* n, const char* resp, const char* ripple,
             const char* f_low, const char* f_high, const char* r_load, const char* r_source,
             const char* z_res, const char* h, const char* len) {
  Form f;
  f.termination = term;
  f.n_sections = {{n}};
  f.response = resp;
  if (*ripple) f.ripple_db = {{ripple}};
  f.f_low_mhz = {{f_low}};
  f.f_high_mhz = {{f_high}};
  f.r_load = {{r_load}};
  if (*r_source) f.r_source = {{r_source}};
  f.z_res = {{z_res}};
  f.h_mm = {{h}};
  f.len_mm = {{len}};
  return f;
}

Form zero_bandwidth() {
  Form f = testing::narrow_band_form();
  f.f_high_mhz = {{"900"}};
  return f;
}

class DesignStops : public ::testing::TestWithParam<StopCase> {};

// A first line with "{}" where the design's own figure stands: the text on
// either side must match, and the figure must be a number.
void expect_line_with_figure(const std::string& row, const std::string& pattern) {
  const auto at = pattern.find("{}");
  if (at == std::string::npos) {
    EXPECT_EQ(row, pattern);
    return;
  }
  const std::string before = pattern.substr(0, at), after = pattern.substr(at + 2);
  ASSERT_GE(row.size(), before.size() + after.size()) << row;
  EXPECT_EQ(row.substr(0, before.size()), before) << row;
  EXPECT_EQ(row.substr(row.size() - after.size()), after) << row;
  const std::string figure = row.substr(before.size(), row.size() - before.size() - after.size());
  EXPECT_NO_THROW((void)std::stod(figure)) << row;
}

// A design that cannot be laid out: the whole screen, cleared, says why on
// rows 1 and 2, and the again question follows on row 3 at once (its key is
// the answer). No file is written and no diagram shown.
TEST_P(DesignStops, SayWhyThenAskAgain) {
  const StopCase& c = GetParam();
  Program p;
  type_form(p.keys, c.form);
  p.keys.type("n");  // the answer to the again question
  EXPECT_EQ(p.run(), 0);
  EXPECT_TRUE(p.steps.written.empty());
  EXPECT_EQ(p.steps.diagrams, 0);
  const auto& at_again = p.at_last_key();
  expect_line_with_figure(trimmed(at_again.row(1)), c.first_line);
  EXPECT_EQ(trimmed(at_again.row(2)), c.second_line);
  EXPECT_EQ(trimmed(at_again.row(3)), AGAIN);
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(trimmed(at_again.row(row)), "") << row;
  EXPECT_EQ(p.s.again_key, 'n');
  EXPECT_EQ(screen_row_trimmed(p.screen, 1), "");  // the end clears the whole screen
  EXPECT_TRUE(sign_off_shown(p.screen));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesignStops,
    ::testing::Values(
        // 30 to 5000 MHz, the start values, couples far too strongly: the
        // middle strip of three comes out with a negative self capacitance.
        StopCase{"start_values", Form{},
                 " Полосок W(2) не реализуем: слишком сильная связь между резонаторами.",
                 " Сузьте полосу пропускания или укоротите резонаторы!"},
        // Ripples of 1e-20 and 1e-99 dB are positive, so the form takes
        // them; the prototype's elements go to 0 with the ripple and the
        // inverters J grow without bound. Strip 1 keeps its positive J01^2
        // term, the middle strip's y_ratio - (J12 + J23) tan(theta0) goes
        // negative: the strip stop at W(2), not NaN.
        StopCase{"vanishing_ripple", with_ripple("1e-20"),
                 " Полосок W(2) не реализуем: слишком сильная связь между резонаторами.",
                 " Сузьте полосу пропускания или укоротите резонаторы!"},
        StopCase{"ripple_1e_99", with_ripple("1E-99"),
                 " Полосок W(2) не реализуем: слишком сильная связь между резонаторами.",
                 " Сузьте полосу пропускания или укоротите резонаторы!"},
        // Dimensions no board carries. The middle strip of this wide band
        // on a thick board would print as 0.0 mm (its taps, 5.4 mm, stand
        // above the 4.6 mm resonator too; the widths are checked first).
        StopCase{"strip_too_narrow", answers("2", "3", "B", "", "2897", "4708", "182", "", "79",
                                             "4.7", "4.6"),
                 " Полосок W(2) = {} мм уже 0.05 мм: такой полосок не вытравить.",
                 " Сузьте полосу пропускания или уменьшите волновое Z резонаторов!"},
        // A source far below the load: the last strip becomes a plate.
        StopCase{"strip_too_wide", answers("1", "2", "C", "0.5", "447", "2060", "284", "24",
                                           "51", "4.2", "18.5"),
                 " Полосок W(2) = {} мм шире 40 h = 168.0 мм: это уже не линия.",
                 " Сузьте полосу пропускания или увеличьте волновое Z резонаторов!"},
        StopCase{"gap_too_narrow", answers("2", "2", "C", "0.5", "308", "1639", "37", "", "15",
                                           "1", "11.6"),
                 " Зазор S(12) = {} мм уже 0.05 мм: такой зазор не вытравить.",
                 " Сузьте полосу пропускания или увеличьте толщину подложки!"},
        StopCase{"tap_above_the_resonator", answers("2", "8", "C", "0.5", "1045", "1516", "332",
                                                    "", "83", "5.2", "18.4"),
                 " Отвод H1 = {} мм не ниже длины резонатора 18.4 мм.",
                 " Удлините резонаторы или сузьте полосу пропускания!"},
        // Zero bandwidth asks for no coupling at all, which no gap gives.
        StopCase{"zero_bandwidth", zero_bandwidth(),
                 " Зазор S(12) не найден: нужна связь слабее, чем дает таблица при S/h = 8.",
                 " Расширьте полосу пропускания!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Driver, CompletedCycleWritesTheFileShowsTheDiagramAndEnds) {
  Program p;
  type_form(p.keys, testing::narrow_band_form());
  EXPECT_EQ(p.run(), 0);
  ASSERT_EQ(p.steps.written.size(), 1u);
  EXPECT_EQ(p.steps.diagrams, 1);
  // The file gets the whole design, the tap heights included.
  const DesignState& w = p.steps.written[0];
  EXPECT_GT(w.strip_gap[1], 0.0);
  EXPECT_GT(w.strip_gap[2], 0.0);
  EXPECT_GT(w.tap_h1, 0.0);
  EXPECT_DOUBLE_EQ(w.tap_h1, w.tap_hn);  // a symmetric prototype
  // After the diagram the line about the file stands on row 1; the end
  // blanks only the progress window, which is still current.
  EXPECT_EQ(screen_row_trimmed(p.screen, 1), RESULTS_LINE);
  EXPECT_TRUE(sign_off_shown(p.screen));
}

TEST(Driver, FailedGraphicsStartAsksAgainInTheProgressWindow) {
  Program p;
  type_form(p.keys, testing::narrow_band_form());
  p.keys.type("n");
  p.steps.diagram = Steps::Diagram::start_failed;
  EXPECT_EQ(p.run(), 0);
  // The three lines follow the trial gaps inside the window, wrapped at its
  // 21 columns; the start of the error line has scrolled away.
  std::string window;
  for (int row = 15; row <= 22; ++row) {
    const std::string r = textui::utf8_to_cp866(p.at_last_key().row(row));
    window += textui::cp866_to_utf8(r.substr(29, 21));
  }
  const auto error_at = window.find("hardware not detected");
  ASSERT_NE(error_at, std::string::npos) << window;
  const auto results_at = window.find("Результаты расчета по");
  ASSERT_NE(results_at, std::string::npos) << window;
  EXPECT_NE(window.find(AGAIN), std::string::npos) << window;
  EXPECT_LT(error_at, results_at);
  EXPECT_EQ(p.s.again_key, 'n');
}

TEST(Driver, SecondCycleShowsTheFirstCyclesEntriesAndAFreshLength) {
  Program p;
  Form first = testing::narrow_band_form();
  first.len_mm = {{"25"}};
  type_form(p.keys, first);
  type_form(p.keys, Form{});  // every row kept with Esc; the length too
  p.steps.diagram_keys = {'y', 'n'};
  EXPECT_EQ(p.run(), 0);
  EXPECT_EQ(p.steps.diagrams, 2);
  ASSERT_EQ(p.steps.written.size(), 2u);
  EXPECT_EQ(p.steps.written[0].len_mm, 25.0);
  // The second cycle offers the eighth wave again, 19.8 mm, not the 25 typed.
  EXPECT_NEAR(p.steps.written[1].len_mm, 300.0 / std::sqrt(3.584594) / 8.0, 1e-5);
  const auto& last = p.at_last_key();  // the second cycle's length prompt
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
// again, and so do Cyrillic "Н" and "н" (0x8D, 0xAD), the same key in the
// Russian layout; anything else, an extended key (0) included, ends the
// program.
TEST_P(AgainKey, DecidesTheNextCycle) {
  const AgainCase& c = GetParam();
  Program p;
  type_form(p.keys, testing::narrow_band_form());
  if (c.again) type_form(p.keys, testing::narrow_band_form());
  p.steps.diagram_keys = {c.key, 'n'};
  EXPECT_EQ(p.run(), 0);
  EXPECT_EQ(p.steps.diagrams, c.again ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, AgainKey,
                         ::testing::Values(AgainCase{"lower_y", 'y', true},
                                           AgainCase{"upper_y", 'Y', true},
                                           AgainCase{"cp437_y_diaeresis", 0x98, true},
                                           AgainCase{"n", 'n', false},
                                           AgainCase{"esc", 27, false},
                                           AgainCase{"extended", 0, false},
                                           AgainCase{"cyrillic_en_lower", 0xAD, true},
                                           AgainCase{"cyrillic_en_upper", 0x8D, true},
                                           AgainCase{"cyrillic_te", 0xA2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Driver, EqualResistancesAskAgainAndANewCycleFollows) {
  Program p;
  // Rows 2 to 9 with the source left at 50 like the load, the stop's key.
  p.keys.type("1").esc().type("B").esc().esc().esc().esc().key(' ');
  p.keys.type("y");
  type_form(p.keys, Form{});  // the next cycle, ending in the strip stop
  p.keys.type("n");
  EXPECT_EQ(p.run(), 0);
  EXPECT_TRUE(p.steps.written.empty());
  const auto& shots = p.keys.shots();
  std::size_t again_at = 0;  // the key that answers the again question
  while (again_at < shots.size() && shots[again_at].row(2).rfind(AGAIN, 0) != 0) ++again_at;
  ASSERT_LT(again_at + 1, shots.size());
  EXPECT_EQ(trimmed(shots[again_at].row(1)),
            " При одинаковых R надо считать фильтр, нагруженный с 2 сторон!");
  EXPECT_EQ(trimmed(shots[again_at].row(2)), AGAIN);
  // The new cycle starts on a cleared screen with the title.
  EXPECT_NE(shots[again_at + 1].row(1).find("Расчет полосового"), std::string::npos);
  EXPECT_TRUE(sign_off_shown(p.screen));
}

TEST(Driver, FailedResultsFileEndsWithItsErrorNumber) {
  Program p;
  type_form(p.keys, testing::narrow_band_form());
  p.steps.write_error = 28;
  EXPECT_EQ(p.run(), 28);
  EXPECT_EQ(p.steps.diagrams, 0);
  const std::string window = progress_window_text(p.screen);
  EXPECT_NE(window.find("Runtime error 28: No space left on device (lorvexad.txt)"),
            std::string::npos)
      << window;
  EXPECT_EQ(screen_row_trimmed(p.screen, 23).find(SIGN_OFF), std::string::npos);
}

// The options' outputs come once per completed cycle, between the file and
// the diagram; one that fails ends the program like the results file does.
TEST(Driver, OptionOutputsAfterEachCompletedCycle) {
  Program p;
  p.steps.with_after = true;
  type_form(p.keys, zero_bandwidth());  // a stop: no outputs
  p.keys.type("y");
  type_form(p.keys, testing::narrow_band_form());
  EXPECT_EQ(p.run(), 0);
  EXPECT_EQ(p.steps.afters, 1);
  EXPECT_EQ(p.steps.diagrams, 1);

  Program failing;
  failing.steps.with_after = true;
  failing.steps.after = {13, textui::utf8_to_cp866("Runtime error 13: Permission denied (f.s2p)")};
  type_form(failing.keys, testing::narrow_band_form());
  EXPECT_EQ(failing.run(), 13);
  EXPECT_EQ(failing.steps.diagrams, 0);
  // Its head as written, the system's text and the name wrapped at words in
  // the 21 columns: "Permission" does not fit after the 18 of the head.
  std::vector<std::string> rows;
  for (int row = 15; row <= 22; ++row)
    rows.push_back(trimmed(textui::cp866_to_utf8(failing.screen.row_text(row).substr(29, 21))));
  const auto head = std::find(rows.begin(), rows.end(), "Runtime error 13:");
  ASSERT_GE(std::distance(head, rows.end()), 3) << progress_window_text(failing.screen);
  EXPECT_EQ(head[1], "Permission denied");
  EXPECT_EQ(head[2], "(f.s2p)");
}

// Another method's design step: row 12 offers its length (the bound 1.5
// times that), and its stop is shown like the classic ones.
TEST(Driver, AnotherMethodsOfferAndStop) {
  Program p;
  p.steps.offer = [](const DesignState&) { return 12.34; };
  p.steps.design = [](DesignState&, textui::Screen&) {
    DesignOutcome out;
    out.status = DesignStatus::targets_not_met;
    out.message_1 = " Первая строка.";
    out.message_2 = " Вторая строка!";
    return out;
  };
  Form f = testing::narrow_band_form();
  f.len_mm = {{"18.6", "18.5"}};  // above 1.5 x 12.34 = 18.51: refused; then taken
  type_form(p.keys, f);
  p.keys.type("n");
  EXPECT_EQ(p.run(), 0);
  EXPECT_TRUE(p.steps.written.empty());
  const auto& shots = p.keys.shots();
  bool offered = false;
  for (const auto& shot : shots)
    offered = offered || trimmed(shot.row(12)).ends_with(" 12.3");
  EXPECT_TRUE(offered);
  EXPECT_EQ(trimmed(p.at_last_key().row(1)), " Первая строка.");
  EXPECT_EQ(trimmed(p.at_last_key().row(2)), " Вторая строка!");
  EXPECT_EQ(trimmed(p.at_last_key().row(3)), AGAIN);
}

TEST(Driver, DiagramThatEndsTheProgramEndsIt) {
  Program p;
  type_form(p.keys, testing::narrow_band_form());
  p.steps.diagram = Steps::Diagram::ends_program;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(p.steps.written.size(), 1u);
}

}  // namespace
}  // namespace lorvexad
