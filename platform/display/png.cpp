/*
 * Turns a palette surface or an RGB picture into a complete PNG held in a string. Both encoders
 * empty the output, lay the pixels out as libpng wants them, build a table of row pointers and
 * hand it to one shared writer. libpng passes its bytes to a callback that appends them to the
 * string. On failure the encoders clear whatever was appended, so the caller never sees half a
 * stream.
 */
#include "platform/display/png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace display {

namespace {

void write_to_string(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// A null flush callback would make libpng use its default, which treats the I/O pointer as a
// FILE*; here that pointer is a std::string.
void no_flush(png_structp) {}

void no_warning(png_structp, png_const_charp) {}

// Writes `rows` (already packed for the colour type and bit depth) as one
// PNG. Everything with a destructor lives in the caller, so that libpng's
// longjmp on an error skips none.
bool write_png(int width, int height, int colour_type, int bit_depth,
               const std::vector<png_color>& palette, std::vector<png_bytep>& rows,
               std::string& out) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, no_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in any libpng call below jumps back here with a nonzero value, so both structs are
  // released on this path too.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, write_to_string, no_flush);
  // The picture is drawn once and shown at once: speed over size.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bit_depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette must be set before png_write_info, which writes the chunks that precede the
  // pixels. RGB pictures pass an empty one.
  if (!palette.empty())
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encode_png(const raster::Surface& surface, std::string& out) {
  out.clear();
  constexpr int W = raster::SURFACE_WIDTH;
  constexpr int H = raster::SURFACE_HEIGHT;
  constexpr std::size_t stride = W / 2;  // two 4-bit pixels a byte, left one high
  std::vector<png_byte> packed(stride * H);
  // Neighbouring pixels 3 and 12 become the byte 0x3C; the mask keeps higher bits out of the other
  // pixel's half.
  for (std::size_t y = 0; y < H; ++y)
    for (std::size_t x = 0; x < W; x += 2)
      packed[y * stride + x / 2] = static_cast<png_byte>(
          ((surface.pixels[y * W + x] & 15) << 4) | (surface.pixels[y * W + x + 1] & 15));
  std::vector<png_bytep> rows(H);
  for (std::size_t y = 0; y < H; ++y) rows[y] = &packed[y * stride];
  std::vector<png_color> palette;
  for (const raster::Rgb& c : raster::VGA_PALETTE) palette.push_back({c.r, c.g, c.b});
  out.reserve(32 * 1024);
  if (!write_png(W, H, PNG_COLOR_TYPE_PALETTE, 4, palette, rows, out)) {
    out.clear();
    return false;
  }
  return true;
}

bool encode_png_rgb(const RgbImage& image, std::string& out) {
  out.clear();
  if (image.width <= 0 || image.height <= 0) return false;
  // The copy is needed because libpng's row pointers are not const, while the image is.
  std::vector<png_byte> data(image.rgb.begin(), image.rgb.end());
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  const auto stride = static_cast<std::size_t>(image.width) * 3;
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = &data[y * stride];
  if (!write_png(image.width, image.height, PNG_COLOR_TYPE_RGB, 8, {}, rows, out)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace display
