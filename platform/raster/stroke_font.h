// A stroke font as the library holds it once its image has been checked.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace raster {

struct StrokePoint {
  std::int8_t x, y;  // font units, y downward; x == PEN_UP lifts the pen
};

struct Glyph {
  bool present = false;
  std::int8_t left = 0, right = 0;  // advance = right - left
  std::vector<StrokePoint> points;
};

struct StrokeFont {
  std::string name;  // four letters
  int top = 0, baseline = 0, bottom = 0;  // font units: the box of every glyph
  int unit_x_num = 1, unit_x_den = 1;     // pixels per unit at size 4
  int unit_y_num = 1, unit_y_den = 1;
  std::array<Glyph, 256> glyphs{};  // by code page 866 byte
};

// Checks an image (magic, size, version, name, table, points, checksum) and
// reads it into `font`; false for a damaged image.
bool parse_stroke_font(std::span<const std::uint8_t> image, StrokeFont& font);

}  // namespace raster
