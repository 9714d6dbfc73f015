// What a cell of the text screen looks like in the user's terminal: its
// character as Unicode and its PC attribute as the terminal's colours.
#pragma once

#include <cstdint>

#include "platform/raster/surface.h"

namespace term {

// The colours a terminal offers, best first.
enum class ColourMode {
  direct,      // 24-bit colour: the exact VGA palette
  palette256,  // the xterm 256-colour palette: nearest of its fixed colours 16..255
  ansi16,      // the 16 ANSI colours, bright ones as 8..15
  ansi8,       // the 8 ANSI colours, a bright foreground as bold
  mono,        // no colour: a coloured background as reverse video
};

// A cell's colours in the numbers of its mode: 0xRRGGBB for direct, the
// palette index for palette256, ansi16 and ansi8; unused for mono.
struct CellLook {
  int fg = 0;
  int bg = 0;
  bool bold = false;
  bool reverse = false;
  // The character cannot be seen (its colour is its background's): show a
  // blank in the background colour.
  bool blank = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// The ANSI colour number of DOS colour `dos` (0..15): the two orders differ
// in blue/red and cyan/brown (DOS 1 blue is ANSI 4, DOS 6 brown is ANSI 3).
int ansi_of_dos(int dos);

// The nearest colour of the xterm palette's fixed part (the 6x6x6 cube and
// the grey ramp, 16..255; never 0..15, which a theme may redefine).
int nearest_xterm256(const raster::Rgb& rgb);

// Foreground: low nibble; background: high nibble, bit 7 a bright
// background (never blinking).
CellLook look_of(std::uint8_t attr, ColourMode mode);

// The character a cell holding code page 866 `code` shows: the code page's
// letters and box drawing, and the PC glyphs for the control codes 1..31 and
// 0x7F; code 0 shows as a blank.
char32_t shown_char(std::uint8_t code);

}  // namespace term
