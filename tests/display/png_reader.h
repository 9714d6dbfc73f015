// Reads a PNG back through libpng, as RGB, for comparing with a surface.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/image.h"

namespace display_test {

// False when `png` is no PNG libpng can read.
inline bool decode_png_rgb(std::string_view png, display::RgbImage& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// The PNG header's colour type (PNG_COLOR_TYPE_*), -1 when unreadable.
inline int png_colour_type(std::string_view png) {
  // Signature (8), chunk length (4), "IHDR" (4), width, height, depth, type.
  if (png.size() < 26 || png.substr(12, 4) != "IHDR") return -1;
  return static_cast<unsigned char>(png[25]);
}

}  // namespace display_test
