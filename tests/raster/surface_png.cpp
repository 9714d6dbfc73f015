/*
 * Turns a surface of palette indices into an RGB PNG and checks single pixels against expected
 * colours. A check that fails saves the whole surface in the test output folder and puts the path
 * in its message, so the picture can be opened next to the failed test; a check that passes writes
 * nothing.
 */
#include "surface_png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace raster_test {

bool write_surface_png(const raster::Surface& surface, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // The order matters: png_jmpbuf needs a valid png, so both null checks come before setjmp.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, raster::SURFACE_WIDTH, raster::SURFACE_HEIGHT, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One buffer serves all rows, three bytes a pixel: x = 2 fills bytes 6, 7 and 8.
  std::vector<png_byte> row(static_cast<std::size_t>(raster::SURFACE_WIDTH) * 3);
  for (int y = 0; y < raster::SURFACE_HEIGHT; ++y) {
    for (int x = 0; x < raster::SURFACE_WIDTH; ++x) {
      // The mask keeps the palette index within 0..15; a stored 20 would show as colour 4.
      const raster::Rgb c = raster::VGA_PALETTE[surface.at(x, y) & 15];
      row[static_cast<std::size_t>(x) * 3] = c.r;
      row[static_cast<std::size_t>(x) * 3 + 1] = c.g;
      row[static_cast<std::size_t>(x) * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only on closing, so a full disk can first show up here.
  return std::fclose(f) == 0;
}

std::string output_path(const std::string& file_name) {
  return std::string(LORVEXAD_TEST_OUTPUT_DIR) + "/" + file_name;
}

::testing::AssertionResult pixels_are(const raster::Surface& surface,
                                      const std::vector<PixelCase>& cases,
                                      const std::string& picture) {
  for (const PixelCase& c : cases) {
    // A point off the surface reads as -1 instead of being passed to at(), so it fails against any
    // real colour.
    const int got = raster::Surface::inside(c.x, c.y) ? surface.at(c.x, c.y) : -1;
    if (got != c.colour) {
      const std::string path = output_path(picture + ".png");
      write_surface_png(surface, path);
      return ::testing::AssertionFailure()
             << "first wrong pixel (" << c.x << ", " << c.y << "): colour " << got << ", expected "
             << c.colour << "; picture in " << path;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace raster_test
