// The screen model: windows, direct writes, the framed box, console output.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scripted_console.h"
#include "textui/cp866.h"
#include "textui/screen.h"

namespace textui {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  // The slice of a row from col, n characters, as UTF-8.
  std::string slice(int row, int col, int n) const {
    return cp866_to_utf8(screen.row_text(row).substr(static_cast<std::size_t>(col - 1),
                                                     static_cast<std::size_t>(n)));
  }
  // Marks every cell with '.' so that blanks written later stand out.
  void fill_dots() {
    for (int row = 1; row <= SCREEN_ROWS; ++row)
      screen.write_at(row, 1, std::string(SCREEN_COLS, '.'), ATTR_NORMAL);
  }
  void expect_cursor(int row, int col) const {
    EXPECT_EQ(screen.cursor_row(), row);
    EXPECT_EQ(screen.cursor_col(), col);
  }

  ScriptedConsole keys;
  Screen screen{keys};
};

TEST_F(ScreenTest, StartsBlankInAttributeSevenWithTheWholeScreenAsWindow) {
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int col = 1; col <= SCREEN_COLS; ++col) ASSERT_EQ(screen.cell(row, col), (Cell{' ', 7}));
  EXPECT_EQ(screen.window().x1, 1);
  EXPECT_EQ(screen.window().y1, 1);
  EXPECT_EQ(screen.window().x2, 80);
  EXPECT_EQ(screen.window().y2, 25);
  expect_cursor(1, 1);
  EXPECT_EQ(screen.text_attr(), 7);
}

TEST_F(ScreenTest, TitleIsCentredOnRowOneFromColumnFifteen) {
  const auto title = "Расчет полосового МПЛ - фильтра на стеклотекстолите."_cp866;
  screen.write_centred(title, 1, ATTR_YELLOW);
  EXPECT_EQ(screen_row_trimmed(screen, 1),
            std::string(14, ' ') + "Расчет полосового МПЛ - фильтра на стеклотекстолите.");
  EXPECT_EQ(attr_at(screen, 1, 14), ATTR_NORMAL);
  for (int col = 15; col < 15 + 52; ++col) EXPECT_EQ(attr_at(screen, 1, col), ATTR_YELLOW);
  EXPECT_EQ(attr_at(screen, 1, 67), ATTR_NORMAL);
  expect_cursor(1, 1);
}

TEST_F(ScreenTest, WriteCentredPlacesRelativeToTheWindowAndClipsToTheScreen) {
  screen.set_window(30, 15, 50, 22);
  screen.move_cursor(3, 4);
  screen.write_centred("abc", 2, 7);   // (30 + 50 - 1) div 2 - 1 + 1 = 39
  screen.write_centred("abcd", 3, 7);  // 39 - 2 + 1 = 38
  screen.write_centred("xy", 10, 7);   // row 24: below the window, still on screen
  screen.write_centred("zz", 23, 7);   // row 37: off the screen
  EXPECT_EQ(slice(16, 38, 5), " abc ");
  EXPECT_EQ(slice(17, 37, 6), " abcd ");
  EXPECT_EQ(slice(24, 38, 4), " xy ");
  expect_cursor(3, 4);
  // Light green sign-off on the full screen: from column 41 - len div 2.
  screen.set_window(1, 1, 80, 25);
  screen.write_centred("12345", 23, ATTR_LIGHT_GREEN);
  EXPECT_EQ(slice(23, 38, 7), " 12345 ");
  EXPECT_EQ(attr_at(screen, 23, 39), ATTR_LIGHT_GREEN);
}

TEST_F(ScreenTest, WriteAtClipsAtTheScreenEdge) {
  screen.write_at(2, 78, "abcdef", 3);
  screen.write_at(26, 1, "zz", 3);
  screen.write_at(3, -1, "xyz", 3);
  EXPECT_EQ(slice(2, 77, 4), " abc");
  EXPECT_EQ(slice(3, 1, 2), "z ");
  EXPECT_EQ(slice(1, 1, 3), "   ");
}

TEST_F(ScreenTest, FrameHasItsBorderAndCentredHeaderAndLeavesTheInside) {
  fill_dots();
  screen.draw_frame(29, 14, 51, 23, 0x1F, 0x1E, "Поиск"_cp866);
  // Header of 5 on a frame 23 wide: from column 29 + (23 - 5) div 2 = 38.
  EXPECT_EQ(slice(14, 28, 25), ".╒════════Поиск════════╕.");
  for (int row = 15; row <= 22; ++row) EXPECT_EQ(slice(row, 28, 25), ".│.....................│.");
  EXPECT_EQ(slice(23, 28, 25), ".╘═════════════════════╛.");
  EXPECT_EQ(slice(24, 28, 25), ".........................");
  EXPECT_EQ(screen.cell(14, 29).ch, 0xD5);
  EXPECT_EQ(screen.cell(14, 51).ch, 0xB8);
  EXPECT_EQ(screen.cell(23, 29).ch, 0xD4);
  EXPECT_EQ(screen.cell(23, 51).ch, 0xBE);
  EXPECT_EQ(screen.cell(23, 30).ch, 0xCD);
  EXPECT_EQ(screen.cell(15, 29).ch, 0xB3);
  EXPECT_EQ(attr_at(screen, 14, 37), 0x1F);
  EXPECT_EQ(attr_at(screen, 14, 38), 0x1E);
  EXPECT_EQ(attr_at(screen, 14, 42), 0x1E);
  EXPECT_EQ(attr_at(screen, 14, 43), 0x1F);
  EXPECT_EQ(attr_at(screen, 20, 51), 0x1F);
  EXPECT_EQ(attr_at(screen, 20, 40), ATTR_NORMAL);
}

TEST_F(ScreenTest, FrameHeaderIsCutToTheInnerWidth) {
  screen.draw_frame(1, 1, 6, 3, 7, 7, "ABCDEFG");  // 4 fit, from 1 + (6 - 4) div 2
  EXPECT_EQ(slice(1, 1, 6), "╒ABCD╕");
  screen.draw_frame(10, 1, 16, 3, 7, 7, "ab");  // 10 + (7 - 2) div 2 = 12
  EXPECT_EQ(slice(1, 10, 7), "╒═ab══╕");
}

TEST_F(ScreenTest, ClearWindowBlanksOnlyTheWindowInTheTextAttribute) {
  fill_dots();
  screen.set_window(30, 15, 50, 22);
  screen.move_cursor(20, 40);
  screen.set_text_attr(0x17);
  screen.clear_window();
  expect_cursor(15, 30);
  EXPECT_EQ(slice(14, 29, 23), std::string(23, '.'));
  for (int row = 15; row <= 22; ++row)
    EXPECT_EQ(slice(row, 29, 23), "." + std::string(21, ' ') + ".");
  EXPECT_EQ(slice(23, 29, 23), std::string(23, '.'));
  EXPECT_EQ(attr_at(screen, 15, 30), 0x17);
  EXPECT_EQ(attr_at(screen, 22, 50), 0x17);
  EXPECT_EQ(attr_at(screen, 15, 29), ATTR_NORMAL);
}

TEST_F(ScreenTest, SetWindowHomesTheCursorAndRefusesAWindowOffTheScreen) {
  screen.set_window(30, 15, 50, 22);
  expect_cursor(15, 30);
  screen.move_cursor(18, 33);
  screen.set_window(0, 1, 10, 10);
  screen.set_window(5, 1, 81, 10);
  screen.set_window(10, 5, 9, 10);
  EXPECT_EQ(screen.window().x1, 30);
  EXPECT_EQ(screen.window().y2, 22);
  expect_cursor(18, 33);
}

TEST_F(ScreenTest, BlankScreenKeepsTheWindow) {
  screen.set_window(30, 15, 50, 22);
  screen.write_at(5, 5, "x", 0x4F);
  screen.set_text_attr(0x1E);
  screen.blank_screen();
  EXPECT_EQ(screen.cell(5, 5), (Cell{' ', 7}));
  expect_cursor(1, 1);
  EXPECT_EQ(screen.window().x1, 30);
  EXPECT_EQ(screen.window().y1, 15);
}

// Console output from outside the window: after the diagram the cursor is in
// the top-left cell while the progress window is still current.
TEST_F(ScreenTest, ConsoleLineFromTheTopLeftCellWithTheProgressWindowCurrent) {
  screen.set_window(30, 15, 50, 22);
  screen.blank_screen();
  screen.write_line("Результаты расчета помещены в файл lorvexad.txt"_cp866);
  EXPECT_EQ(screen_row_trimmed(screen, 1), "Результаты расчета помещены в файл lorvexad.txt");
  expect_cursor(2, 30);
}

TEST_F(ScreenTest, ConsoleOutputWrapsAndScrollsInsideASmallWindow) {
  fill_dots();
  screen.set_window(30, 15, 35, 17);  // 6 columns, 3 rows
  screen.clear_window();
  screen.write("ABCDEFGH");
  EXPECT_EQ(slice(15, 29, 8), ".ABCDEF.");
  EXPECT_EQ(slice(16, 29, 8), ".GH    .");
  expect_cursor(16, 32);
  screen.write_line("I");
  screen.write_line("JK");  // on the bottom row: CR LF scrolls
  EXPECT_EQ(slice(15, 29, 8), ".GHI   .");
  EXPECT_EQ(slice(16, 29, 8), ".JK    .");
  EXPECT_EQ(slice(17, 29, 8), ".      .");
  expect_cursor(17, 30);
  screen.write("second");  // fills the bottom row: the wrap scrolls at once
  EXPECT_EQ(slice(15, 29, 8), ".JK    .");
  EXPECT_EQ(slice(16, 29, 8), ".second.");
  EXPECT_EQ(slice(17, 29, 8), ".      .");
  expect_cursor(17, 30);
  EXPECT_EQ(slice(14, 29, 8), "........");
  EXPECT_EQ(slice(18, 29, 8), "........");
}

TEST_F(ScreenTest, ScrollBlanksTheBottomRowInTheTextAttribute) {
  screen.set_window(30, 15, 35, 16);
  screen.set_text_attr(0x1E);
  screen.write("ab\r\ncd\r\n");
  EXPECT_EQ(slice(15, 30, 6), "cd    ");
  EXPECT_EQ(slice(16, 30, 6), "      ");
  EXPECT_EQ(attr_at(screen, 15, 30), 0x1E);
  EXPECT_EQ(attr_at(screen, 16, 33), 0x1E);
  EXPECT_EQ(attr_at(screen, 15, 35), ATTR_NORMAL);  // a moved cell keeps its attribute
  expect_cursor(16, 30);
}

TEST_F(ScreenTest, CarriageReturnGoesToTheWindowsLeftColumnAndBellBeeps) {
  screen.set_window(30, 15, 50, 22);
  screen.move_cursor(3, 5);
  screen.write("x\a\ry");
  EXPECT_EQ(keys.beeps(), 1);
  EXPECT_EQ(slice(3, 5, 2), "x ");
  expect_cursor(3, 31);
  EXPECT_EQ(screen.cell(3, 30).ch, 'y');
  EXPECT_EQ(screen.text_attr(), ATTR_NORMAL);
}

// Below the window a line feed scrolls the window and the cursor keeps its row.
TEST_F(ScreenTest, LineFeedBelowTheWindowScrollsItAndKeepsTheRow) {
  screen.set_window(30, 15, 35, 16);
  screen.write("top");
  screen.move_cursor(24, 1);
  screen.write("\n");
  expect_cursor(24, 1);
  EXPECT_EQ(slice(15, 30, 3), "   ");
  // Above the window it simply moves down.
  screen.move_cursor(2, 1);
  screen.write("\n");
  expect_cursor(3, 1);
}

// A head written as it is, then a free text wrapped at words in the 21
// columns of the progress window (30..50): a word that does not fit starts
// the next row, the blanks before it go; a word longer than the window is
// broken where the edge falls; a last word that fills its row leaves no blank
// row under it. The expected rows are the texts laid out by hand.
TEST_F(ScreenTest, WrappedTextBreaksOnlyAtWordsInTheProgressWindow) {
  struct Case {
    const char* head;
    const char* text;
    std::vector<const char*> rows;
  };
  const Case cases[] = {
      {"Ошибка графики: ", "нет sixel/kitty и DISPLAY", {"Ошибка графики: нет", "sixel/kitty и DISPLAY"}},
      {"Ошибка графики: ", "шрифт поврежден", {"Ошибка графики: шрифт", "поврежден"}},
      {"Ошибка графики: ", "графика не запущена", {"Ошибка графики:", "графика не запущена"}},
      {"Runtime error 2: ", "No such file or directory (/nonexistent/dir/f.s2p)",
       {"Runtime error 2: No", "such file or", "directory (/nonexiste", "nt/dir/f.s2p)"}},
      {"", "  two leading blanks", {"  two leading blanks"}},
      {"Ошибка регистрации драйвера: ", "драйвер поврежден",
       {"Ошибка регистрации др", "айвера: драйвер", "поврежден"}},  // the head as write puts it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    screen.set_window(30, 15, 50, 22);
    screen.clear_window();
    screen.write_line_wrapped(utf8_to_cp866(c.head), utf8_to_cp866(c.text));
    screen.write_line("next");
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      std::string row = slice(15 + static_cast<int>(i), 30, 21);
      EXPECT_EQ(row.erase(row.find_last_not_of(' ') + 1), c.rows[i]) << i;
    }
    EXPECT_EQ(slice(15 + static_cast<int>(c.rows.size()), 30, 21), "next" + std::string(17, ' '));
  }
  // On the whole screen the same line stays one row.
  screen.set_window(1, 1, 80, 25);
  screen.clear_window();
  screen.write_line_wrapped(utf8_to_cp866("Ошибка графики: "), utf8_to_cp866("нет sixel/kitty и DISPLAY"));
  EXPECT_EQ(slice(1, 1, 41), "Ошибка графики: нет sixel/kitty и DISPLAY");
  expect_cursor(2, 1);
}

}  // namespace
}  // namespace textui
