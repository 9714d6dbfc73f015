#include "platform/display/image.h"

#include <algorithm>
#include <cmath>

namespace display {

RgbImage surface_to_rgb(const raster::Surface& surface) {
  RgbImage out;
  out.width = raster::SURFACE_WIDTH;
  out.height = raster::SURFACE_HEIGHT;
  out.rgb.resize(surface.pixels.size() * 3);
  for (std::size_t i = 0; i < surface.pixels.size(); ++i) {
    const raster::Rgb c = raster::VGA_PALETTE[surface.pixels[i] & 15];
    out.rgb[3 * i] = c.r;
    out.rgb[3 * i + 1] = c.g;
    out.rgb[3 * i + 2] = c.b;
  }
  return out;
}

void fit_size(int src_w, int src_h, int max_w, int max_h, int& out_w, int& out_h) {
  max_w = std::clamp(max_w, 1, src_w);
  max_h = std::clamp(max_h, 1, src_h);
  // Width-bound or height-bound, whichever is tighter; integer arithmetic
  // so that a 4:3 source into 4:3 room stays exact.
  if (static_cast<long>(max_w) * src_h <= static_cast<long>(max_h) * src_w) {
    out_w = max_w;
    out_h = static_cast<int>(static_cast<long>(max_w) * src_h / src_w);
  } else {
    out_h = max_h;
    out_w = static_cast<int>(static_cast<long>(max_h) * src_w / src_h);
  }
  out_w = std::max(out_w, 1);
  out_h = std::max(out_h, 1);
}

namespace {

// One target pixel's share of the source along one axis.
struct Tap {
  int index;
  double weight;
};

// For every target position the source positions it covers and their
// covered fractions, normalised to sum 1.
std::vector<std::vector<Tap>> coverage(int src_n, int dst_n) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(dst_n));
  const double step = static_cast<double>(src_n) / dst_n;
  for (int d = 0; d < dst_n; ++d) {
    const double lo = d * step;
    const double hi = std::min((d + 1) * step, static_cast<double>(src_n));
    const int first = static_cast<int>(std::floor(lo));
    const int last = std::min(static_cast<int>(std::ceil(hi)), src_n);
    for (int s = first; s < last; ++s) {
      const double w = std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s));
      if (w > 1e-12) taps[static_cast<std::size_t>(d)].push_back({s, w / step});
    }
  }
  return taps;
}

}  // namespace

RgbImage downscale_area(const RgbImage& src, int dst_w, int dst_h) {
  dst_w = std::clamp(dst_w, 1, src.width);
  dst_h = std::clamp(dst_h, 1, src.height);
  const auto cols = coverage(src.width, dst_w);
  const auto rows = coverage(src.height, dst_h);

  // Horizontal pass into reals, then the vertical pass; a box filter is
  // separable, so this is the exact area mean.
  const auto sw = static_cast<std::size_t>(src.width);
  const auto dw = static_cast<std::size_t>(dst_w);
  std::vector<double> wide(static_cast<std::size_t>(src.height) * dw * 3, 0.0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(src.height); ++y) {
    const std::uint8_t* in = &src.rgb[y * sw * 3];
    double* out = &wide[y * dw * 3];
    for (std::size_t x = 0; x < dw; ++x)
      for (const Tap& t : cols[x])
        for (std::size_t c = 0; c < 3; ++c)
          out[x * 3 + c] += t.weight * in[static_cast<std::size_t>(t.index) * 3 + c];
  }

  RgbImage dst;
  dst.width = dst_w;
  dst.height = dst_h;
  dst.rgb.resize(dw * static_cast<std::size_t>(dst_h) * 3);
  std::vector<double> acc(dw * 3);
  for (std::size_t y = 0; y < static_cast<std::size_t>(dst_h); ++y) {
    std::fill(acc.begin(), acc.end(), 0.0);
    for (const Tap& t : rows[y]) {
      const double* in = &wide[static_cast<std::size_t>(t.index) * dw * 3];
      for (std::size_t i = 0; i < dw * 3; ++i) acc[i] += t.weight * in[i];
    }
    for (std::size_t i = 0; i < dw * 3; ++i)
      dst.rgb[y * dw * 3 + i] =
          static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
  }
  return dst;
}

}  // namespace display
