#include "platform/display/image.h"

#include <algorithm>
#include <array>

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

// Along one axis of src_n pixels shrunk to dst_n: target d covers the
// source from d * src_n / dst_n to (d + 1) * src_n / dst_n. Measured in
// 1/dst_n of a source pixel these bounds are whole numbers, and so is every
// source pixel's covered part: target d takes source index[t] with weight
// weight[t] for t = start[d] .. start[d + 1] - 1, the weights summing to
// src_n.
struct Coverage {
  std::vector<std::size_t> start;
  std::vector<std::size_t> index;
  std::vector<std::uint32_t> weight;
};

Coverage coverage(int src_n, int dst_n) {
  Coverage cov;
  cov.start.reserve(static_cast<std::size_t>(dst_n) + 1);
  const long src = src_n, dst = dst_n;
  for (long d = 0; d < dst; ++d) {
    cov.start.push_back(cov.index.size());
    const long lo = d * src, hi = (d + 1) * src;
    for (long s = lo / dst; s * dst < hi; ++s) {
      const long part = std::min(hi, (s + 1) * dst) - std::max(lo, s * dst);
      if (part > 0) {
        cov.index.push_back(static_cast<std::size_t>(s));
        cov.weight.push_back(static_cast<std::uint32_t>(part));
      }
    }
  }
  cov.start.push_back(cov.index.size());
  return cov;
}

// A pixel's three components in one word, 21 bits apart: sums of up to
// 640 * 255 stay in their own lanes.
constexpr int LANE = 21;
constexpr std::uint64_t LANE_MASK = (std::uint64_t{1} << LANE) - 1;

constexpr std::uint64_t packed(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint64_t{r} | (std::uint64_t{g} << LANE) | (std::uint64_t{b} << (2 * LANE));
}

// The area mean of a src_w x src_h picture whose row y has pixel x packed
// at pixels(y)(x), in whole numbers: a horizontal pass, then the vertical
// one (a box filter is separable), each target pixel's sum being its mean
// times src_w * src_h exactly; halves round up.
template <class RowPixels>
RgbImage area_mean(int src_w, int src_h, RowPixels pixels, int dst_w, int dst_h) {
  dst_w = std::clamp(dst_w, 1, src_w);
  dst_h = std::clamp(dst_h, 1, src_h);
  const Coverage cols = coverage(src_w, dst_w);
  const Coverage rows = coverage(src_h, dst_h);

  // Row sums: the weights of a target column add up to src_w.
  const auto dw = static_cast<std::size_t>(dst_w);
  std::vector<std::uint64_t> wide(static_cast<std::size_t>(src_h) * dw);
  for (int y = 0; y < src_h; ++y) {
    const auto row = pixels(y);
    std::uint64_t* out = &wide[static_cast<std::size_t>(y) * dw];
    for (std::size_t x = 0; x < dw; ++x) {
      std::uint64_t sum = 0;
      for (std::size_t t = cols.start[x]; t < cols.start[x + 1]; ++t)
        sum += cols.weight[t] * row(cols.index[t]);
      out[x] = sum;
    }
  }

  // mean + 1/2 = (2 sum + area) / (2 area), floored, by one multiplication:
  // with m = ceil(2^48 / d) the floor of n / d is n m / 2^48 for every
  // n < 2^48 / (m d - 2^48), above 2^28 here (d < 2^20); the sums (times
  // 2, plus the area) stay below 2^28 and n m below 2^57.
  const std::uint64_t area = static_cast<std::uint64_t>(src_w) * static_cast<std::uint64_t>(src_h);
  const std::uint64_t d = 2 * area;
  const std::uint64_t m = ((std::uint64_t{1} << 48) + d - 1) / d;
  auto mean = [area, m](std::uint64_t sum) {
    return static_cast<std::uint8_t>(((2 * sum + area) * m) >> 48);
  };

  RgbImage dst;
  dst.width = dst_w;
  dst.height = dst_h;
  dst.rgb.resize(dw * 3 * static_cast<std::size_t>(dst_h));
  for (std::size_t y = 0; y < static_cast<std::size_t>(dst_h); ++y) {
    std::uint8_t* out = &dst.rgb[y * dw * 3];
    for (std::size_t x = 0; x < dw; ++x) {
      std::uint64_t r = 0, g = 0, b = 0;
      for (std::size_t t = rows.start[y]; t < rows.start[y + 1]; ++t) {
        const std::uint64_t v = wide[rows.index[t] * dw + x];
        const std::uint64_t w = rows.weight[t];
        r += w * (v & LANE_MASK);
        g += w * ((v >> LANE) & LANE_MASK);
        b += w * (v >> (2 * LANE));
      }
      out[3 * x] = mean(r);
      out[3 * x + 1] = mean(g);
      out[3 * x + 2] = mean(b);
    }
  }
  return dst;
}

}  // namespace

RgbImage downscale_area(const RgbImage& src, int dst_w, int dst_h) {
  const auto sw = static_cast<std::size_t>(src.width);
  return area_mean(
      src.width, src.height,
      [&](int y) {
        const std::uint8_t* line = &src.rgb[static_cast<std::size_t>(y) * sw * 3];
        return [line](std::size_t x) {
          return packed(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
        };
      },
      dst_w, dst_h);
}

RgbImage downscale_surface(const raster::Surface& surface, int dst_w, int dst_h) {
  std::array<std::uint64_t, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = packed(raster::VGA_PALETTE[i].r, raster::VGA_PALETTE[i].g, raster::VGA_PALETTE[i].b);
  constexpr auto sw = static_cast<std::size_t>(raster::SURFACE_WIDTH);
  return area_mean(
      raster::SURFACE_WIDTH, raster::SURFACE_HEIGHT,
      [&](int y) {
        const std::uint8_t* line = &surface.pixels[static_cast<std::size_t>(y) * sw];
        return [line, &colours](std::size_t x) { return colours[line[x] & 15]; };
      },
      dst_w, dst_h);
}

}  // namespace display
