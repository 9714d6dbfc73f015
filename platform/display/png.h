// PNG streams for the kitty graphics protocol, written by libpng into memory.
#pragma once

#include <string>

#include "platform/display/image.h"
#include "platform/raster/surface.h"

namespace display {

// The surface as a 4-bit palette PNG holding VGA_PALETTE. False (and `out`
// empty) when libpng fails.
bool encode_png(const raster::Surface& surface, std::string& out);

// An RGB picture (a downscaled sketch) as an 8-bit RGB PNG.
bool encode_png_rgb(const RgbImage& image, std::string& out);

}  // namespace display
