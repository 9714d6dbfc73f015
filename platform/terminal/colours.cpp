#include "platform/terminal/colours.h"

#include <array>

#include "textui/cp866.h"

namespace term {
namespace {

// Glyphs of the PC character set for the control codes 0x01..0x1F.
constexpr std::array<char32_t, 32> PC_CONTROL_GLYPHS = {
    U' ',    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr std::array<int, 8> ANSI_OF_DOS = {0, 4, 2, 6, 1, 5, 3, 7};

// Levels of the xterm colour cube, 16 + 36 r + 6 g + b.
constexpr std::array<int, 6> CUBE_LEVELS = {0, 95, 135, 175, 215, 255};

int distance2(int r, int g, int b, const raster::Rgb& c) {
  const int dr = r - c.r, dg = g - c.g, db = b - c.b;
  return dr * dr + dg * dg + db * db;
}

int packed(const raster::Rgb& c) {
  const int value = (c.r << 16) | (c.g << 8) | c.b;
  // Colour numbers below 8 go out as the theme's ANSI colours in a direct
  // colour terminfo: black is sent as 0x010101, which looks the same.
  return value < 8 ? 0x010101 : value;
}

}  // namespace

int ansi_of_dos(int dos) {
  return ANSI_OF_DOS[static_cast<std::size_t>(dos & 7)] + (dos & 8);
}

int nearest_xterm256(const raster::Rgb& rgb) {
  int best = 16;
  int best_d = distance2(0, 0, 0, rgb);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        const int d = distance2(CUBE_LEVELS[static_cast<std::size_t>(r)],
                                CUBE_LEVELS[static_cast<std::size_t>(g)],
                                CUBE_LEVELS[static_cast<std::size_t>(b)], rgb);
        if (d < best_d) { best_d = d; best = 16 + 36 * r + 6 * g + b; }
      }
  for (int k = 0; k < 24; ++k) {
    const int level = 8 + 10 * k;
    const int d = distance2(level, level, level, rgb);
    if (d < best_d) { best_d = d; best = 232 + k; }
  }
  return best;
}

namespace {

// The palette entries nearest to the 16 colours, searched once: every cell
// drawn asks for two of them.
int nearest_of_dos(int dos) {
  static const std::array<int, 16> nearest = [] {
    std::array<int, 16> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = nearest_xterm256(raster::VGA_PALETTE[i]);
    return out;
  }();
  return nearest[static_cast<std::size_t>(dos & 0x0F)];
}

}  // namespace

CellLook look_of(std::uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  CellLook look;
  switch (mode) {
    case ColourMode::direct:
      look.fg = packed(raster::VGA_PALETTE[static_cast<std::size_t>(fg)]);
      look.bg = packed(raster::VGA_PALETTE[static_cast<std::size_t>(bg)]);
      break;
    case ColourMode::palette256:
      look.fg = nearest_of_dos(fg);
      look.bg = nearest_of_dos(bg);
      break;
    case ColourMode::ansi16:
      look.fg = ansi_of_dos(fg);
      look.bg = ansi_of_dos(bg);
      // Black on black is colour pair 0, which the terminal keeps for its
      // own colours: show the blank it looks like, light grey on black.
      if (attr == 0) { look.fg = 7; look.blank = true; }
      break;
    case ColourMode::ansi8:
      look.fg = ansi_of_dos(fg & 7);
      look.bg = ansi_of_dos(bg & 7);
      look.bold = fg >= 8;
      if (look.fg == 0 && look.bg == 0) {  // pair 0, as above
        look.fg = 7;
        // Dark grey on black keeps its text, in light grey.
        look.blank = !look.bold;
        look.bold = false;
      }
      break;
    case ColourMode::mono:
      look.bold = fg >= 8;
      look.reverse = (bg & 7) != 0;
      look.blank = fg == bg;
      break;
  }
  return look;
}

char32_t shown_char(std::uint8_t code) {
  if (code < 0x20) return PC_CONTROL_GLYPHS[code];
  if (code == 0x7F) return 0x2302;
  return textui::cp866_to_unicode(code);
}

}  // namespace term
