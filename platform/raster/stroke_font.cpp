/*
 * Checks a stroke font image from the outside in and only then decodes it. Size, magic, version
 * and checksum come first, then the header fields, then the glyph table and its points. Each stage
 * relies on bounds proved by the one before. The renderer can therefore index glyphs, divide by
 * the units and follow strokes without checks of its own.
 */
#include "platform/raster/stroke_font.h"

#include <algorithm>

#include "platform/raster/image_format.h"

namespace raster {

namespace {

bool is_name_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool parse_stroke_font(std::span<const std::uint8_t> image, StrokeFont& font) {
  // Room for the header and the checksum makes the fixed header reads valid and keeps size() - 4
  // from wrapping below zero.
  if (image.size() < FONT_HEADER_SIZE + 4) return false;
  if (!std::equal(FONT_MAGIC.begin(), FONT_MAGIC.end(), image.begin())) return false;
  if (read_u32(image, 8) != image.size()) return false;
  if (image[12] != FONT_VERSION) return false;
  if (read_u32(image, image.size() - 4) != image_checksum(image.first(image.size() - 4))) return false;
  for (std::size_t i = 4; i < 8; ++i)
    if (!is_name_letter(image[i])) return false;

  const std::size_t count = image[13];
  const auto s8 = [&](std::size_t at) { return static_cast<std::int8_t>(image[at]); };
  const int top = s8(14), baseline = s8(15), bottom = s8(16);
  if (count == 0 || !(top <= baseline && baseline <= bottom && top < bottom)) return false;
  // These four bytes are the scale fractions; a zero denominator would be a division by zero in
  // Graph::text_scale.
  for (std::size_t i = 17; i <= 20; ++i)
    if (image[i] == 0) return false;

  const std::size_t points_at = FONT_HEADER_SIZE + count * FONT_ENTRY_SIZE;
  const std::size_t points_end = image.size() - 4;
  // Points are byte pairs, so an odd remainder is refused. An image of 50 bytes with 2 glyphs has
  // points from 40 to 46, which makes 3.
  if (points_at > points_end || (points_end - points_at) % 2 != 0) return false;
  const std::size_t point_total = (points_end - points_at) / 2;

  // Filled locally and moved out at the end, so the caller's font is unchanged when a later check
  // fails.
  StrokeFont out;
  out.name.assign(reinterpret_cast<const char*>(image.data() + 4), 4);
  out.top = top;
  out.baseline = baseline;
  out.bottom = bottom;
  out.unit_x_num = image[17];
  out.unit_x_den = image[18];
  out.unit_y_num = image[19];
  out.unit_y_den = image[20];
  for (std::size_t g = 0; g < count; ++g) {
    const std::size_t e = FONT_HEADER_SIZE + g * FONT_ENTRY_SIZE;
    Glyph& glyph = out.glyphs[image[e]];
    if (glyph.present) return false;  // a code given twice
    const std::size_t first = read_u16(image, e + 4), n = read_u16(image, e + 6);
    // The sum is taken in size_t, so two 16-bit values cannot wrap past the test. Glyphs may share
    // points.
    if (first + n > point_total) return false;
    glyph.present = true;
    glyph.left = s8(e + 1);
    glyph.right = s8(e + 2);
    if (glyph.right < glyph.left) return false;
    glyph.points.reserve(n);
    for (std::size_t p = 0; p < n; ++p) {
      const std::size_t at = points_at + 2 * (first + p);
      const StrokePoint pt{s8(at), s8(at + 1)};
      if (pt.x == PEN_UP) {
        // A half marker is refused, which lets drawing test x alone for a pen lift.
        if (pt.y != PEN_UP) return false;
      } else if (pt.y < top || pt.y > bottom) {
        return false;  // ink outside the font's box
      }
      glyph.points.push_back(pt);
    }
  }
  font = std::move(out);
  return true;
}

}  // namespace raster
