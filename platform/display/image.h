// Pictures on their way to the user: the raster surface as RGB, and the
// area-averaging downscale used when a terminal's text area is too small for
// the full 640x480 sketch.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/raster/surface.h"

namespace display {

// Row-major RGB, three bytes a pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  raster::Rgb at(int x, int y) const {
    const auto i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x));
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The surface in the colours of VGA_PALETTE.
RgbImage surface_to_rgb(const raster::Surface& surface);

// The largest size of the src_w x src_h aspect ratio that fits in
// max_w x max_h (never larger than the source, never below 1x1 pixel).
void fit_size(int src_w, int src_h, int max_w, int max_h, int& out_w, int& out_h);

// Shrinks `src` (at most 640x480, the surface's size) to dst_w x dst_h
// (each at most the source's) by area averaging: every target pixel is the
// mean of the source area it covers, partly covered source pixels weighted
// by their covered fraction, worked out exactly and rounded half up.
RgbImage downscale_area(const RgbImage& src, int dst_w, int dst_h);

// The surface in its colours shrunk as downscale_area shrinks it, to the
// same bytes, without making the full-size RGB picture first.
RgbImage downscale_surface(const raster::Surface& surface, int dst_w, int dst_h);

}  // namespace display
