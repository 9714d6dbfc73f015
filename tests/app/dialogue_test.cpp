// The parameter form on the screen model, answered by scripted keys.
#include "app/dialogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "form_script.h"

namespace lorvexad {
namespace {

using testing::Entry;
using testing::Form;
using testing::type_form;
using textui::attr_at;
using textui::screen_row_trimmed;
using textui::ScriptedConsole;

struct FormRun {
  ScriptedConsole keys;
  textui::Screen screen{keys};
  DesignState s;
  FormResult result = FormResult::complete;

  explicit FormRun(const Form& f, DesignState start = {}) : s(start) {
    type_form(keys, f);
    keys.record();
    result = run_form(s, screen);
    EXPECT_EQ(keys.keys_left(), 0u) << "the form read fewer keys than the script holds";
  }
};

// Prompt texts as the form shows them, from column 2.
const std::string P2 = "Фильтр нагружен на обоих концах или на одном (2/1) ? ";
const std::string P3 = "Число звеньев в фильтpе?............................ ";
const std::string P4 = "Фильтp Баттеpвоpта или Чебышева (B/C) ?............. ";
const std::string P5 = "Амплитуда осцилляции в полосе пpопускания, [ dB ]?  ";
const std::string P6 = "Нижняя частота полосы пpопускания, [ МГц ]? ........ ";
const std::string P7 = "Верхняя частота полосы пpопускания, [ МГц ]? ....... ";
const std::string P8 = "Сопротивление нагрузки, [ Ом ] ?.................... ";
const std::string P9 = "Сопротивление источника, [ Ом ] ?................... ";
const std::string P10 = "Волновое Z pезонатоpов, [ Ом ] ?.................... ";
const std::string P11 = "Толщина подложки, [ mm ] ?.......................... ";
const std::string P12 = "Длина отpезков , [ mm ] ?........................... ";

TEST(Form, StartValuesFillTheFieldsAtTheirColumns) {
  FormRun run(Form{});  // "2", Esc, "B", then Esc on every row
  const auto& screen = run.screen;

  // One eighth of the guided wavelength at (30 + 5000) / 2 MHz on a 37.5 ohm
  // line of effective permittivity 3.729461 (1.5 mm board).
  const double offered_mm = 300.0 / 2.515 / std::sqrt(3.729461) / 8.0;
  EXPECT_NEAR(run.s.len_mm, offered_mm, 1e-5);

  EXPECT_EQ(screen_row_trimmed(screen, 1),
            std::string(14, ' ') + "Расчет полосового МПЛ - фильтра на стеклотекстолите.");
  EXPECT_EQ(screen_row_trimmed(screen, 2), " " + P2 + "2");
  EXPECT_EQ(screen_row_trimmed(screen, 3), " " + P3 + "3");
  EXPECT_EQ(screen_row_trimmed(screen, 4), " " + P4 + "B");
  EXPECT_EQ(screen_row_trimmed(screen, 5), "");
  EXPECT_EQ(screen_row_trimmed(screen, 6), " " + P6 + "30.00");
  EXPECT_EQ(screen_row_trimmed(screen, 7), " " + P7 + "5000.00");
  EXPECT_EQ(screen_row_trimmed(screen, 8), " " + P8 + "50.0");
  EXPECT_EQ(screen_row_trimmed(screen, 9), "");
  EXPECT_EQ(screen_row_trimmed(screen, 10), " " + P10 + "37.5");
  EXPECT_EQ(screen_row_trimmed(screen, 11), " " + P11 + "1.50");
  EXPECT_EQ(screen_row_trimmed(screen, 12), " " + P12 + "7.7");

  EXPECT_EQ(attr_at(screen, 1, 15), 14);  // the title in yellow
  EXPECT_EQ(attr_at(screen, 2, 2), 7);
  EXPECT_EQ(attr_at(screen, 2, 55), 7);   // a choice is echoed in the prompt's attribute
  // Row 6: prompt in 7, a field of width 8 plus one cell in 15 from column 55.
  EXPECT_EQ(attr_at(screen, 6, 54), 7);
  EXPECT_EQ(attr_at(screen, 6, 55), 15);
  EXPECT_EQ(attr_at(screen, 6, 63), 15);
  EXPECT_EQ(attr_at(screen, 6, 64), 7);
  EXPECT_EQ(attr_at(screen, 3, 57), 15);  // width 2 plus one
  EXPECT_EQ(attr_at(screen, 3, 58), 7);
}

TEST(Form, ChebyshevAsksTheRippleFromColumn54) {
  DesignState start;
  start.ripple_db = 10.0;
  Form f;
  f.response = "C";
  FormRun run(f, start);
  // The ripple's first text is the first five of "10.000".
  EXPECT_EQ(screen_row_trimmed(run.screen, 5), " " + P5 + "10.00");
  EXPECT_EQ(attr_at(run.screen, 5, 53), 7);
  EXPECT_EQ(attr_at(run.screen, 5, 54), 15);
  EXPECT_EQ(run.s.ripple_db, 10.0);
  EXPECT_EQ(run.s.response, 'C');
}

TEST(Form, ChoicesAreUpperCasedAndOtherKeysIgnored) {
  Form f;
  f.termination = "x3 2";  // only "2" is accepted
  f.response = "qb";
  FormRun run(f);
  EXPECT_EQ(run.s.termination, '2');
  EXPECT_EQ(run.s.response, 'B');
  EXPECT_EQ(screen_row_trimmed(run.screen, 4), " " + P4 + "B");
}

// A refused number shows the editor's message on its row; the user edits on.
TEST(Form, RefusalShowsTheMessageOnTheRow) {
  Form f;
  f.n_sections = {{"9", "8"}};
  FormRun run(f);
  EXPECT_EQ(run.s.n_sections, 8);
  bool refused = false;
  for (const auto& shot : run.keys.shots())
    if (shot.row(3).rfind(" Invalid number. Press any key...", 0) == 0) refused = true;
  EXPECT_TRUE(refused);
}

struct BoundCase {
  const char* name;
  int row;
  std::string text;
  bool accepted;
};

void set_entry(Form& f, int row, const Entry& e) {
  switch (row) {
    case 3: f.n_sections = e; break;
    case 5: f.ripple_db = e; break;
    case 6: f.f_low_mhz = e; break;
    case 7: f.f_high_mhz = e; break;
    case 8: f.r_load = e; break;
    case 9: f.r_source = e; break;
    case 10: f.z_res = e; break;
    case 11: f.h_mm = e; break;
    case 12: f.len_mm = e; break;
    default: FAIL() << "no numeric row " << row;
  }
}

class FormBounds : public ::testing::TestWithParam<BoundCase> {};

// Each row's bounds, inclusive: an accepted text is stored; a refused one is
// followed by Esc, which keeps the value shown first.
TEST_P(FormBounds, AcceptsInsideAndRefusesOutside) {
  const BoundCase& c = GetParam();
  Form f;  // Chebyshev loaded at one end, so that every row is asked
  f.response = "C";
  f.termination = "1";
  set_entry(f, c.row, Entry{{c.text}, !c.accepted});
  DesignState start;
  start.r_source = 100.0;  // differs from the load, also when either row keeps its value
  FormRun run(f, start);
  ASSERT_EQ(run.result, FormResult::complete);
  const DesignState& s = run.s;
  const ScriptedConsole& keys = run.keys;

  bool refused = false;
  for (const auto& shot : keys.shots())
    if (shot.row(c.row).find("Invalid number. Press any key...") != std::string::npos)
      refused = true;
  EXPECT_EQ(refused, !c.accepted);

  const double typed = std::stod(c.text);
  auto stored = [&](const DesignState& d) -> double {
    switch (c.row) {
      case 3: return d.n_sections;
      case 5: return d.ripple_db;
      case 6: return d.f_low_mhz;
      case 7: return d.f_high_mhz;
      case 8: return d.r_load;
      case 9: return d.r_source;
      case 10: return d.z_res;
      case 11: return d.h_mm;
      default: return d.len_mm;
    }
  };
  if (c.accepted) {
    EXPECT_EQ(stored(s), typed);
  } else if (c.row != 12) {
    EXPECT_EQ(stored(s), stored(start));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FormBounds,
    ::testing::Values(
        BoundCase{"sections_1", 3, "1", false}, BoundCase{"sections_2", 3, "2", true},
        BoundCase{"sections_8", 3, "8", true}, BoundCase{"sections_9", 3, "9", false},
        BoundCase{"sections_point", 3, "3.0", false},
        BoundCase{"ripple_0", 5, "0", false}, BoundCase{"ripple_negative", 5, "-1", false},
        BoundCase{"ripple_small", 5, ".0001", true}, BoundCase{"ripple_10", 5, "10", true},
        BoundCase{"ripple_above", 5, "10.01", false},
        BoundCase{"f_low_below", 6, "29.99", false}, BoundCase{"f_low_30", 6, "30", true},
        BoundCase{"f_low_5000", 6, "5000", true}, BoundCase{"f_low_above", 6, "5001", false},
        BoundCase{"f_low_comma", 6, "30,5", false},
        BoundCase{"f_high_below_low", 7, "29", false}, BoundCase{"f_high_5000", 7, "5000", true},
        BoundCase{"f_high_equal_low", 7, "30", true},
        BoundCase{"r_load_below", 8, "4.9", false}, BoundCase{"r_load_377", 8, "377", true},
        BoundCase{"r_load_above", 8, "378", false},
        BoundCase{"r_source_5", 9, "5", true}, BoundCase{"r_source_above", 9, "377.1", false},
        BoundCase{"z_res_below", 10, "9.9", false}, BoundCase{"z_res_150", 10, "150", true},
        BoundCase{"h_below", 11, "0.49", false}, BoundCase{"h_10", 11, "10", true},
        BoundCase{"len_below", 12, "2.9", false}, BoundCase{"len_3", 12, "3", true},
        // 1.5 times the offered 7.72 mm is 11.58 mm.
        BoundCase{"len_top", 12, "11.5", true}, BoundCase{"len_above", 12, "11.6", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With the lower edge at 5000 MHz the upper edge accepts only 5000, although
// the two bounds are equal.
TEST(Form, UpperEdgeAtTheTopAcceptsOnlyTheTop) {
  Form f;
  f.f_low_mhz = {{"5000"}};
  f.f_high_mhz = {{"4999", "5001", "6000", "5000"}};
  FormRun run(f);
  EXPECT_EQ(run.s.f_high_mhz, 5000.0);
  EXPECT_EQ(run.s.bw_frac, 0.0);
  EXPECT_DOUBLE_EQ(run.s.f0_ghz, 5.0);
}

TEST(Form, BandAndCentreFromTheEdges) {
  FormRun run(testing::narrow_band_form());
  EXPECT_DOUBLE_EQ(run.s.bw_frac, 0.2);
  EXPECT_DOUBLE_EQ(run.s.f0_ghz, 1.0);
  // 50 ohm on the 1.5 mm board: effective permittivity 3.584594.
  EXPECT_NEAR(run.s.eeff_res, 3.584594, 5e-7);
  EXPECT_EQ(screen_row_trimmed(run.screen, 12), " " + P12 + "19.8");
}

TEST(Form, ButterworthSkipsTheRippleAndBothEndsSkipTheSource) {
  DesignState start;
  start.ripple_db = 0.25;
  start.r_source = 120.0;
  FormRun run(Form{}, start);
  EXPECT_EQ(run.s.ripple_db, 0.25);
  EXPECT_EQ(run.s.r_source, 120.0);
  // Butterworth loaded at both ends, N = 3: 1, 1, 2, 1, 1.
  EXPECT_DOUBLE_EQ(run.s.g[4], 1.0);
  EXPECT_NEAR(run.s.g[2], 2.0, 1e-12);
  EXPECT_EQ(run.s.g[5], 0.0);  // past N + 1 nothing is written
}

TEST(Form, OneEndLoadingReplacesTheLastPrototypeValue) {
  Form f;
  f.termination = "1";
  f.r_load = {{"50"}};
  f.r_source = {{"100"}};
  FormRun run(f);
  ASSERT_EQ(run.result, FormResult::complete);
  EXPECT_DOUBLE_EQ(run.s.g[4], 2.0);
  EXPECT_EQ(screen_row_trimmed(run.screen, 9), " " + P9 + "100");
}

TEST(Form, EqualResistancesStopTheCycle) {
  Form f;
  f.termination = "1";
  ScriptedConsole keys;
  // Rows 2 to 9, the source left at 50 like the load; then the stop's key.
  keys.type("1").esc().type("B").esc().esc().esc().esc().key('x');
  keys.record();
  textui::Screen screen(keys);
  DesignState s;
  ASSERT_EQ(run_form(s, screen), FormResult::equal_resistances);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(screen_row_trimmed(screen, 1),
            " При одинаковых R надо считать фильтр, нагруженный с 2 сторон!");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(screen_row_trimmed(screen, row), "");
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_col(), 1);
}

TEST(Form, EscAtTheLengthKeepsTheOfferedValue) {
  DesignState start;
  start.len_mm = 42.0;  // an earlier cycle's entry is not offered again
  FormRun run(testing::narrow_band_form(), start);
  EXPECT_NEAR(run.s.len_mm, 300.0 / 1.0 / std::sqrt(3.584594) / 8.0, 1e-5);
}

}  // namespace
}  // namespace lorvexad
