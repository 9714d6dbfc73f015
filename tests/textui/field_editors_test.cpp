// The choice prompt and the numeric field editors, driven by scripted keys.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scripted_console.h"
#include "textui/cp866.h"
#include "textui/screen.h"

namespace textui {
namespace {

// A field of width 5 after an 8-character prompt at row 5, column 2: the
// prompt covers columns 2..9, the field columns 10..15.
constexpr int ROW = 5;
constexpr int COL = 2;
constexpr std::string_view PROMPT = "Ripple? ";
constexpr int FIELD_COL = COL + 8;
constexpr std::uint8_t PROMPT_ATTR = ATTR_NORMAL;
constexpr std::uint8_t FIELD_ATTR = ATTR_BRIGHT;

struct RealRun {
  double value = 0.0;
  bool escaped = false;
};

class FieldTest : public ::testing::Test {
 protected:
  RealRun run_real(double start, int width, int decimals, double lo, double hi) {
    Screen screen_for_run{keys};
    RealRun r{start, false};
    screen_for_run.force_upper = force_upper;
    screen_for_run.read_real(PROMPT, ROW, COL, width, decimals, PROMPT_ATTR, FIELD_ATTR, lo, hi,
                             r.escaped, r.value);
    last_row = screen_row_utf8(screen_for_run, ROW);
    last_attrs.clear();
    for (int c = 1; c <= SCREEN_COLS; ++c) last_attrs.push_back(attr_at(screen_for_run, ROW, c));
    return r;
  }
  // The field's cells (width + 1 of them) on the final screen.
  std::string field(int width) const {
    return last_row.substr(static_cast<std::size_t>(FIELD_COL - 1), static_cast<std::size_t>(width) + 1);
  }

  ScriptedConsole keys;
  bool force_upper = false;
  std::string last_row;
  std::vector<std::uint8_t> last_attrs;
};

TEST_F(FieldTest, FirstTextIsTheValueCutToTheWidthWithTheCursorAfterIt) {
  struct Case {
    double value;
    int width;
    int decimals;
    const char* shown;  // width + 1 cells
  };
  const Case cases[] = {
      {10.0, 5, 3, "10.00 "},  // "10.000" cut to five characters
      {1.0, 5, 3, "1.000 "},
      {30.0, 8, 2, "30.00    "},
      {5000.0, 8, 2, "5000.00  "},
      {37.5, 5, 1, "37.5  "},
      {1.5, 5, 2, "1.50  "},
  };
  for (const auto& c : cases) {
    keys = ScriptedConsole{};
    keys.record().esc();
    const RealRun r = run_real(c.value, c.width, c.decimals, 0.0, 10000.0);
    const ScreenSnapshot& shot = keys.shots().at(0);
    EXPECT_EQ(shot.row(ROW).substr(FIELD_COL - 1, static_cast<std::size_t>(c.width) + 1), c.shown)
        << c.value;
    EXPECT_EQ(shot.row(ROW).substr(COL - 1, PROMPT.size()), PROMPT);
    EXPECT_EQ(shot.cursor_row, ROW);
    EXPECT_EQ(shot.cursor_col, FIELD_COL + static_cast<int>(std::string(c.shown).find(' ')));
    EXPECT_TRUE(r.escaped);
    EXPECT_EQ(r.value, c.value);
  }
}

TEST_F(FieldTest, PromptAndFieldAttributes) {
  keys.enter();
  run_real(37.5, 5, 1, 10, 150);
  EXPECT_EQ(last_attrs[COL - 2], ATTR_NORMAL);  // column 1 untouched
  for (int c = COL; c < FIELD_COL; ++c) EXPECT_EQ(last_attrs[static_cast<std::size_t>(c - 1)], PROMPT_ATTR);
  for (int c = FIELD_COL; c <= FIELD_COL + 5; ++c)
    EXPECT_EQ(last_attrs[static_cast<std::size_t>(c - 1)], FIELD_ATTR) << c;
  EXPECT_EQ(last_attrs[FIELD_COL + 6 - 1], ATTR_NORMAL);
}

struct EditCase {
  const char* name;
  void (*script)(ScriptedConsole&);
  const char* shown;  // the field's text at Enter, without the trailing blanks
  double value;
};

// Start text "37.5" (width 5, 1 decimal), bounds 0..100000.
TEST_F(FieldTest, EditingKeys) {
  const EditCase cases[] = {
      {"printable first key clears", [](ScriptedConsole& k) { k.type("12"); }, "12", 12},
      {"width limit", [](ScriptedConsole& k) { k.type("123456"); }, "12345", 12345},
      {"Right first keeps the text", [](ScriptedConsole& k) { k.right().type("9"); }, "37.59", 37.59},
      {"Home then insert", [](ScriptedConsole& k) { k.home().type("1"); }, "137.5", 137.5},
      {"insert into a full field is refused",
       [](ScriptedConsole& k) { k.home().type("12"); }, "137.5", 137.5},
      {"Left Left Backspace", [](ScriptedConsole& k) { k.left().left().backspace(); }, "3.5", 3.5},
      {"Backspace at the end", [](ScriptedConsole& k) { k.backspace().backspace(); }, "37", 37},
      {"Backspace at the start does nothing",
       [](ScriptedConsole& k) { k.home().backspace().type("2"); }, "237.5", 237.5},
      {"Home Del", [](ScriptedConsole& k) { k.home().del(); }, "7.5", 7.5},
      {"Left Left Del", [](ScriptedConsole& k) { k.left().left().del(); }, "375", 375},
      {"Del at the end does nothing", [](ScriptedConsole& k) { k.del().type("1"); }, "37.51", 37.51},
      {"Ins overwrites", [](ScriptedConsole& k) { k.home().ins().type("9"); }, "97.5", 97.5},
      {"overwrite past the end appends",
       [](ScriptedConsole& k) { k.ins().left().type("68"); }, "37.68", 37.68},
      {"Ins twice inserts again", [](ScriptedConsole& k) { k.home().ins().ins().type("1"); }, "137.5", 137.5},
      {"End after Home", [](ScriptedConsole& k) { k.home().end().type("2"); }, "37.52", 37.52},
      {"Left stops at the start", [](ScriptedConsole& k) {
         k.left().left().left().left().left().type("1"); }, "137.5", 137.5},
      {"Right stops at the end", [](ScriptedConsole& k) { k.home().right().right().right().right().right().type("1"); }, "37.51", 37.51},
      {"ignored keys leave the first-key clearing",
       [](ScriptedConsole& k) { k.extended(SCAN_UP).extended(SCAN_F1).key(1).key(9).type("8"); }, "8", 8},
      {"outer blanks are dropped", [](ScriptedConsole& k) { k.type(" 12 "); }, " 12", 12},
      {"typed letters stay lower case", [](ScriptedConsole& k) { k.type("1e2"); }, "1e2", 100},
  };
  for (const auto& c : cases) {
    keys = ScriptedConsole{};
    c.script(keys);
    keys.enter();
    const RealRun r = run_real(37.5, 5, 1, 0, 100000);
    std::string shown = field(5);
    EXPECT_EQ(shown.substr(0, std::string(c.shown).size()), c.shown) << c.name;
    EXPECT_EQ(shown.find_last_not_of(' ') + 1, std::string(c.shown).size()) << c.name;
    EXPECT_DOUBLE_EQ(r.value, c.value) << c.name;
    EXPECT_FALSE(r.escaped) << c.name;
    EXPECT_EQ(keys.keys_left(), 0u) << c.name;
  }
}

TEST_F(FieldTest, CursorStandsAtTheEditingPosition) {
  keys.record().left().left().home().type("1").end().enter();
  run_real(37.5, 5, 1, 0, 1000);
  // Key reads: 0/75, 0/75, 0/71, '1', 0/79, Enter: the cursor as each starts.
  const int expected_col[] = {FIELD_COL + 4, FIELD_COL + 3, FIELD_COL + 2, FIELD_COL + 0,
                              FIELD_COL + 1, FIELD_COL + 5};
  const std::size_t reads_at[] = {0, 2, 4, 6, 7, 9};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(keys.shots().at(reads_at[i]).cursor_col, expected_col[i]) << i;
    EXPECT_EQ(keys.shots().at(reads_at[i]).cursor_row, ROW) << i;
  }
}

TEST_F(FieldTest, ForceUpperUpcasesTypedLetters) {
  force_upper = true;
  keys.type("1e2").enter();
  const RealRun r = run_real(37.5, 5, 1, 0, 1000);
  EXPECT_EQ(field(5), "1E2   ");
  EXPECT_DOUBLE_EQ(r.value, 100);
}

TEST_F(FieldTest, EscShowsTheFirstTextAgainAndKeepsTheValue) {
  keys.type("99").backspace().esc();
  const RealRun r = run_real(1.5, 5, 2, 0.5, 10);
  EXPECT_TRUE(r.escaped);
  EXPECT_EQ(r.value, 1.5);
  EXPECT_EQ(field(5), "1.50  ");
}

TEST_F(FieldTest, EnterClearsTheEscapeFlagAndKeepsTheTypedText) {
  keys.type("2.").enter();
  Screen screen{keys};
  bool escaped = true;
  double value = 1.5;
  screen.read_real(PROMPT, ROW, COL, 5, 2, PROMPT_ATTR, FIELD_ATTR, 0.5, 10, escaped, value);
  EXPECT_FALSE(escaped);
  EXPECT_EQ(value, 2.0);
  EXPECT_EQ(screen_row_utf8(screen, ROW).substr(FIELD_COL - 1, 6), "2.    ");
}

// The refusal covers prompt and field, blank-filled in the field attribute,
// waits for a key, then prompt and field come back with the refused text.
TEST_F(FieldTest, RefusalMessageThenRedrawWithTheRefusedText) {
  const auto prompt = "Число звеньев в фильтpе?............................ "_cp866;  // 53
  const int field_col = 2 + 53;
  Screen screen{keys};
  screen.write_at(3, 1, std::string(80, 'x'), 0x03);
  keys.record().type("9").enter().extended(SCAN_F1).backspace().type("5").enter();
  bool escaped = true;
  std::int16_t value = 3;
  screen.read_integer(prompt, 3, 2, 2, ATTR_NORMAL, ATTR_BRIGHT, 2, 8, escaped, value);

  // Reads: '9', Enter, the any-key (0 then 59), Backspace, '5', Enter.
  const ScreenSnapshot& refusal = keys.shots().at(2);
  const std::string message = "Invalid number. Press any key...";
  const std::size_t fill = 53 + 2 + 1;
  EXPECT_EQ(refusal.row(3), "x" + message + std::string(fill - message.size(), ' ') +
                                std::string(80 - 1 - fill, 'x'));
  for (int c = 2; c < 2 + static_cast<int>(fill); ++c) EXPECT_EQ(refusal.attr(3, c), ATTR_BRIGHT) << c;
  EXPECT_EQ(refusal.attr(3, 2 + static_cast<int>(fill)), 0x03);

  const ScreenSnapshot& redrawn = keys.shots().at(4);
  const std::string redrawn_row = "xЧисло звеньев в фильтpе?............................ 9  x";
  EXPECT_EQ(redrawn.row(3).substr(0, redrawn_row.size()), redrawn_row);
  EXPECT_EQ(redrawn.attr(3, 2), ATTR_NORMAL);
  EXPECT_EQ(redrawn.attr(3, field_col), ATTR_BRIGHT);
  EXPECT_EQ(redrawn.cursor_col, field_col + 1);

  EXPECT_FALSE(escaped);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(FieldTest, RefusalPastAShortFieldIsWholeAndWhatItCoveredComesBack) {
  Screen screen{keys};
  screen.write_at(3, 1, std::string(80, 'x'), 0x03);
  keys.record().type("9").enter().type("z").esc();
  bool escaped = false;
  std::int16_t value = 3;
  screen.read_integer("N? ", 3, 2, 2, ATTR_NORMAL, ATTR_BRIGHT, 2, 8, escaped, value);
  EXPECT_EQ(keys.shots().at(2).row(3), "xInvalid number. Press any key..." + std::string(47, 'x'));
  EXPECT_EQ(screen_row_utf8(screen, 3), "xN? 3  " + std::string(73, 'x'));
  for (int c = 8; c <= 40; ++c) EXPECT_EQ(attr_at(screen, 3, c), 0x03) << c;
  EXPECT_TRUE(escaped);
}

TEST_F(FieldTest, AfterARefusalTypingAddsToTheRefusedText) {
  keys.type("1").enter().type(" ").type("2").enter();
  const RealRun r = run_real(37.5, 5, 1, 10, 150);
  EXPECT_DOUBLE_EQ(r.value, 12);
}

struct AcceptCase {
  const char* text;
  bool accepted;
  double value;  // when accepted
};

// Each text is typed into the emptied field, then Enter; a refusal is
// followed by one key and Esc.
template <typename Run>
void check_acceptance(ScriptedConsole& keys, const AcceptCase& c, double start, Run run) {
  keys = ScriptedConsole{};
  keys.end();
  for (int i = 0; i < 8; ++i) keys.backspace();
  keys.type(c.text).enter().type("z").esc();
  double value = start;
  bool escaped = false;
  run(value, escaped);
  EXPECT_EQ(escaped, !c.accepted) << '"' << c.text << '"';
  EXPECT_DOUBLE_EQ(value, c.accepted ? c.value : start) << '"' << c.text << '"';
}

TEST_F(FieldTest, IntegerFieldAcceptsSignAndDigitsWithinItsBounds) {
  const AcceptCase cases[] = {
      {"2", true, 2},    {"8", true, 8},    {"1", false, 0},  {"9", false, 0},
      {"+5", true, 5},   {"05", true, 5},   {"2.", false, 0}, {"1e1", false, 0},
      {"-", false, 0},   {"a", false, 0},   {"", false, 0},   {"5 ", true, 5},
  };
  for (const auto& c : cases)
    check_acceptance(keys, c, 3, [&](double& value, bool& escaped) {
      Screen screen{keys};
      std::int16_t v = static_cast<std::int16_t>(value);
      screen.read_integer("N? ", 3, 2, 2, ATTR_NORMAL, ATTR_BRIGHT, 2, 8, escaped, v);
      value = v;
    });
}

TEST_F(FieldTest, IntegerFieldHoldsSixteenBits) {
  const AcceptCase cases[] = {
      {"32767", true, 32767},   {"-32768", true, -32768},
      {"32768", false, 0},      {"-32769", false, 0},      {"99999", false, 0},
  };
  for (const auto& c : cases)
    check_acceptance(keys, c, 3, [&](double& value, bool& escaped) {
      Screen screen{keys};
      std::int16_t v = static_cast<std::int16_t>(value);
      screen.read_integer("N? ", 3, 2, 6, ATTR_NORMAL, ATTR_BRIGHT, -32768, 32767, escaped, v);
      value = v;
    });
}

TEST_F(FieldTest, RealFieldBoundsAreInclusive) {
  const AcceptCase cases[] = {
      {"0.5", true, 0.5}, {"10", true, 10},    {"1e1", true, 10}, {".75", true, 0.75},
      {"0.49", false, 0}, {"10.01", false, 0}, {"1,5", false, 0}, {".", false, 0},
      {"-1", false, 0},   {"", false, 0},      {"1.5x", false, 0},
  };
  for (const auto& c : cases)
    check_acceptance(keys, c, 1.5, [&](double& value, bool& escaped) {
      Screen screen{keys};
      screen.read_real("h? ", 11, 2, 5, 2, ATTR_NORMAL, ATTR_BRIGHT, 0.5, 10, escaped, value);
    });
}

// Equal bounds switch the range check off; the number must still be one.
TEST_F(FieldTest, EqualBoundsAcceptAnyNumber) {
  const AcceptCase real_cases[] = {{"6000", true, 6000}, {"5000", true, 5000}, {"x", false, 0}};
  for (const auto& c : real_cases)
    check_acceptance(keys, c, 5000, [&](double& value, bool& escaped) {
      Screen screen{keys};
      screen.read_real("f? ", 7, 2, 8, 2, ATTR_NORMAL, ATTR_BRIGHT, 5000, 5000, escaped, value);
    });
  const AcceptCase int_cases[] = {{"9", true, 9}, {"-1", true, -1}};
  for (const auto& c : int_cases)
    check_acceptance(keys, c, 4, [&](double& value, bool& escaped) {
      Screen screen{keys};
      std::int16_t v = static_cast<std::int16_t>(value);
      screen.read_integer("N? ", 3, 2, 2, ATTR_NORMAL, ATTR_BRIGHT, 4, 4, escaped, v);
      value = v;
    });
}

class ChoiceTest : public ::testing::Test {
 protected:
  ScriptedConsole keys;
  Screen screen{keys};
};

TEST_F(ChoiceTest, WaitsForAnAcceptedKeyAndEchoesItUpperCased) {
  screen.echo_choice = true;
  keys.type("x3").esc().type("b");
  const auto prompt = "(B/C) ? "_cp866;
  const unsigned char choice = screen.read_choice(prompt, 4, 2, ATTR_NORMAL, "BC");
  EXPECT_EQ(choice, 'B');
  EXPECT_EQ(screen_row_trimmed(screen, 4), " (B/C) ? B");
  EXPECT_EQ(attr_at(screen, 4, 10), ATTR_NORMAL);
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(ChoiceTest, WithoutEchoTheBlankAfterThePromptStays) {
  screen.write_at(2, 1, std::string(20, '.'), 0x03);
  keys.record().type("1");
  EXPECT_EQ(screen.read_choice("(2/1) ? ", 2, 2, ATTR_NORMAL, "12"), '1');
  EXPECT_EQ(screen_row_utf8(screen, 2).substr(0, 12), ".(2/1) ?  ..");
  EXPECT_EQ(attr_at(screen, 2, 10), ATTR_NORMAL);
  EXPECT_EQ(keys.shots().at(0).cursor_col, 10);
}

// An extended key counts as its scan code OR 0x80: F8 (scan 0x42, 'B') is
// not the letter B, and F1 is 0xBB.
TEST_F(ChoiceTest, ExtendedKeyCountsAsScanCodeOr0x80) {
  keys.extended(0x42).type("c");
  EXPECT_EQ(screen.read_choice("? ", 4, 2, ATTR_NORMAL, "BC"), 'C');
  keys.extended(SCAN_F1);
  const char f1[] = {static_cast<char>(0xBB), 0};
  EXPECT_EQ(screen.read_choice("? ", 4, 2, ATTR_NORMAL, f1), 0xBB);
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(ChoiceTest, CodePageLettersAreUpCasedByTheClassicTable) {
  keys.key(0x98);  // code page 866 'Ш', code page 437 'ÿ'
  EXPECT_EQ(screen.read_choice("? ", 4, 2, ATTR_NORMAL, "Y"), 'Y');
}

TEST(ReadKey, PassesTheConsolesKeysThrough) {
  ScriptedConsole keys;
  keys.key('a').extended(SCAN_DEL);
  Screen screen{keys};
  EXPECT_EQ(screen.read_key(), 'a');
  EXPECT_EQ(screen.read_key(), 0);
  EXPECT_EQ(screen.read_key(), SCAN_DEL);
}

}  // namespace
}  // namespace textui
