// Test support: pictures of a surface for a person to look at, and pixel
// checks that name the first wrong pixel and leave the picture behind.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/raster/surface.h"

namespace raster_test {

// Writes `surface` as an RGB PNG in the VGA palette; false on failure.
bool write_surface_png(const raster::Surface& surface, const std::string& path);

// Where tests leave their pictures (the test's build folder).
std::string output_path(const std::string& file_name);

struct PixelCase {
  int x, y;
  int colour;
};

// Every case's pixel has its colour; otherwise a failure naming the first
// wrong pixel, and the picture written as `picture`.png.
::testing::AssertionResult pixels_are(const raster::Surface& surface,
                                      const std::vector<PixelCase>& cases,
                                      const std::string& picture);

}  // namespace raster_test
