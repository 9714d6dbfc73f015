#include "platform/terminal/colours.h"

#include <gtest/gtest.h>

#include "textui/cp866.h"

namespace term {
namespace {

TEST(Colours, DosOrderBecomesAnsiOrder) {
  // DOS: black blue green cyan red magenta brown grey;
  // ANSI: black red green yellow blue magenta cyan white.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int dos = 0; dos < 16; ++dos) EXPECT_EQ(ansi_of_dos(dos), expected[dos]) << dos;
}

TEST(Colours, DirectColourIsTheVgaPalette) {
  struct Case { std::uint8_t attr; int fg; int bg; };
  const Case cases[] = {
      {0x07, 0xAAAAAA, 0x010101},  // black goes out as a near-black
      {0x0E, 0xFFFF55, 0x010101},  // yellow
      {0x0A, 0x55FF55, 0x010101},  // light green
      {0x1F, 0xFFFFFF, 0x0000AA},  // white on blue
      {0x46, 0xAA5500, 0xAA0000},  // brown on red
      {0xF8, 0x555555, 0xFFFFFF},  // bright background is not blink
  };
  for (const Case& c : cases) {
    const CellLook look = look_of(c.attr, ColourMode::direct);
    EXPECT_EQ(look.fg, c.fg) << int(c.attr);
    EXPECT_EQ(look.bg, c.bg) << int(c.attr);
    EXPECT_FALSE(look.bold || look.reverse || look.blank) << int(c.attr);
  }
}

TEST(Colours, NearestOfTheFixed256) {
  // Cube levels 0 95 135 175 215 255 at 16 + 36r + 6g + b; greys 8 + 10k at 232 + k.
  struct Case { raster::Rgb rgb; int index; };
  const Case cases[] = {
      {{0x00, 0x00, 0x00}, 16},
      {{0xFF, 0xFF, 0xFF}, 231},
      {{0x00, 0x00, 0xAA}, 16 + 3},            // 170 -> 175
      {{0xAA, 0x55, 0x00}, 16 + 36 * 3 + 6},   // brown: 175, 95, 0
      {{0x55, 0xFF, 0x55}, 16 + 36 + 30 + 1},  // 95, 255, 95
      {{0x55, 0x55, 0x55}, 232 + 8},           // 88 is nearer than the cube's 95
      {{0xAA, 0xAA, 0xAA}, 232 + 16},          // 168 is nearer than 175
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_xterm256(c.rgb), c.index);
  // Never the theme's own 16.
  for (const raster::Rgb& rgb : raster::VGA_PALETTE) EXPECT_GE(nearest_xterm256(rgb), 16);
  const CellLook look = look_of(0x1E, ColourMode::palette256);
  EXPECT_EQ(look.fg, 16 + 36 * 5 + 6 * 5 + 1);
  EXPECT_EQ(look.bg, 16 + 3);
}

TEST(Colours, SixteenAndEightColours) {
  struct Case { std::uint8_t attr; ColourMode mode; CellLook look; };
  const Case cases[] = {
      {0x07, ColourMode::ansi16, {7, 0, false, false, false}},
      {0x1E, ColourMode::ansi16, {11, 4, false, false, false}},
      {0x8C, ColourMode::ansi16, {9, 8, false, false, false}},
      // Black on black would need pair 0, the terminal's own: a blank.
      {0x00, ColourMode::ansi16, {7, 0, false, false, true}},
      {0x08, ColourMode::ansi16, {8, 0, false, false, false}},
      // Eight colours: bright foreground as bold, bright background dropped.
      {0x0E, ColourMode::ansi8, {3, 0, true, false, false}},
      {0x9A, ColourMode::ansi8, {2, 4, true, false, false}},
      {0x07, ColourMode::ansi8, {7, 0, false, false, false}},
      {0x00, ColourMode::ansi8, {7, 0, false, false, true}},
      {0x08, ColourMode::ansi8, {7, 0, false, false, false}},  // dark grey keeps its text
      // No colour: a coloured background in reverse video.
      {0x0F, ColourMode::mono, {0, 0, true, false, false}},
      {0x70, ColourMode::mono, {0, 0, false, true, false}},
      {0x77, ColourMode::mono, {0, 0, false, true, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(look_of(c.attr, c.mode), c.look) << int(c.attr) << " mode " << int(c.mode);
}

TEST(Colours, EveryAttributeHasAPair) {
  // The pair numbers of the 8- and 16-colour modes stay in 1..63 and 1..255.
  for (int a = 0; a < 256; ++a) {
    const CellLook l16 = look_of(static_cast<std::uint8_t>(a), ColourMode::ansi16);
    const int p16 = l16.fg | (l16.bg << 4);
    EXPECT_TRUE(p16 >= 1 && p16 <= 255) << a;
    const CellLook l8 = look_of(static_cast<std::uint8_t>(a), ColourMode::ansi8);
    const int p8 = l8.fg | (l8.bg << 3);
    EXPECT_TRUE(p8 >= 1 && p8 <= 63) << a;
  }
}

TEST(ShownChar, Cp866AndPcGlyphs) {
  struct Case { std::uint8_t code; char32_t shown; };
  const Case cases[] = {
      {'A', U'A'},     {' ', U' '},     {0x80, U'А'},   {0x9F, U'Я'},
      {0xA0, U'а'},   {0xAF, U'п'},   {0xE0, U'р'},   {0xEF, U'я'},
      {0xF0, U'Ё'},   {0xF1, U'ё'},   {0xB3, U'│'},   {0xCD, U'═'},
      {0xD5, U'╒'},   {0xB8, U'╕'},   {0xD4, U'╘'},   {0xBE, U'╛'},
      {0xDB, U'█'},   {0xFC, U'№'},   {0xF8, U'°'},
      {0x00, U' '},    {0x01, U'☺'},   {0x0D, U'♪'},   {0x1B, U'←'},
      {0x7F, U'⌂'},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_char(c.code), c.shown) << int(c.code);
  // Every character at or above the blank shows as what code page 866 says
  // and comes back to the same code.
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    EXPECT_EQ(textui::unicode_to_cp866(shown_char(static_cast<std::uint8_t>(b))), b) << b;
  }
}

}  // namespace
}  // namespace term
