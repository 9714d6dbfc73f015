// Sixel pictures: the DEC graphics format that xterm (as a VT340), mlterm,
// foot, WezTerm and tmux 3.4 show in the text area. Our palette is fixed, so
// the encoder is our own: colour registers set once, then bands of six pixel
// rows, one pass a colour, runs of equal columns packed as "!n".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/display/image.h"
#include "platform/raster/surface.h"

namespace display {

// The whole surface as one DCS ... ST sequence: colour register n holds
// VGA_PALETTE[n], every pixel is painted (black too), 1:1 pixel aspect.
std::string encode_sixel(const raster::Surface& surface);

// An image of palette indices (width x height, row-major, each index below
// palette.size(), at most 256 entries).
std::string encode_sixel_indexed(const std::uint8_t* indices, int width, int height,
                                 std::span<const raster::Rgb> palette);

// A downscaled RGB picture for a terminal with `registers` colour registers:
// with 256 or more, the 16 VGA colours and a 6x6x6 cube of blends; with
// fewer, each pixel becomes the nearest of the 16 VGA colours.
std::string encode_sixel_rgb(const RgbImage& image, int registers);

}  // namespace display
