// The downscale for terminals too small for 640x480: the aspect ratio is
// kept and every target pixel is the mean of the area it covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "platform/display/image.h"

using display::RgbImage;

namespace {

RgbImage solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbImage img{w, h, {}};
  for (int i = 0; i < w * h; ++i) img.rgb.insert(img.rgb.end(), {r, g, b});
  return img;
}

TEST(FitSize, KeepsTheAspectRatio) {
  struct Case {
    int max_w, max_h, w, h;
  } cases[] = {
      {640, 480, 640, 480},   // exact fit
      {2000, 2000, 640, 480}, // never enlarged
      {400, 400, 400, 300},   // width-bound
      {1000, 300, 400, 300},  // height-bound
      {480, 325, 433, 325},   // 80x25 cells of 6x13: height-bound, 433.3 rounded down
      {0, 0, 1, 1},           // no room: one pixel
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    display::fit_size(640, 480, c.max_w, c.max_h, w, h);
    EXPECT_EQ(w, c.w) << c.max_w << "x" << c.max_h;
    EXPECT_EQ(h, c.h) << c.max_w << "x" << c.max_h;
    EXPECT_LE(w, std::max(c.max_w, 1));
    EXPECT_LE(h, std::max(c.max_h, 1));
  }
}

TEST(DownscaleArea, HalvingAveragesEachTwoByTwoBlock) {
  // A one-pixel checkerboard of black and white: nearest-neighbour would
  // give pure black or white, the area mean is mid grey.
  RgbImage img{4, 2, {}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      img.rgb.insert(img.rgb.end(), {v, v, v});
    }
  const RgbImage out = display::downscale_area(img, 2, 1);
  ASSERT_EQ(out.width, 2);
  ASSERT_EQ(out.height, 1);
  for (int x = 0; x < 2; ++x) EXPECT_EQ(out.at(x, 0), (raster::Rgb{128, 128, 128}));
}

TEST(DownscaleArea, FractionalCoverageIsWeighted) {
  // Three columns 0, 90, 180 into two: each target covers 1.5 sources.
  RgbImage img{3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180}};
  const RgbImage out = display::downscale_area(img, 2, 1);
  EXPECT_EQ(out.at(0, 0).r, 30);   // (0 + 0.5 * 90) / 1.5
  EXPECT_EQ(out.at(1, 0).r, 150);  // (0.5 * 90 + 180) / 1.5
}

TEST(DownscaleArea, SolidStaysSolidAndMeanIsKept) {
  const RgbImage blue = display::downscale_area(solid(640, 480, 0x55, 0x55, 0xFF), 433, 325);
  ASSERT_EQ(blue.width, 433);
  ASSERT_EQ(blue.height, 325);
  for (int y = 0; y < blue.height; ++y)
    for (int x = 0; x < blue.width; ++x)
      ASSERT_EQ(blue.at(x, y), (raster::Rgb{0x55, 0x55, 0xFF})) << x << "," << y;

  // Left half white, right half black: the brightness of the whole stays
  // half, at a ratio that splits pixels.
  RgbImage half{640, 480, {}};
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t v = x < 320 ? 255 : 0;
      half.rgb.insert(half.rgb.end(), {v, v, v});
    }
  const RgbImage out = display::downscale_area(half, 433, 325);
  double sum = 0;
  for (std::size_t i = 0; i < out.rgb.size(); i += 3) sum += out.rgb[i];
  EXPECT_NEAR(sum / (433.0 * 325.0), 127.5, 0.5);
  EXPECT_EQ(out.at(0, 0).r, 255);
  EXPECT_EQ(out.at(432, 324).r, 0);
  EXPECT_EQ(out.at(216, 100).r, 128);  // the column that straddles x = 320
}

// The area mean worked out pixel by pixel, the plain way: each source pixel
// the target's rectangle covers, weighted by the covered area in whole
// units of 1/(dst_w * dst_h) of a pixel, the sum divided by the source area
// with halves rounded up.
raster::Rgb brute_force_mean(const RgbImage& src, int dst_w, int dst_h, int tx, int ty) {
  const long sw = src.width, sh = src.height;
  const long x_lo = tx * sw, x_hi = (tx + 1) * sw, y_lo = ty * sh, y_hi = (ty + 1) * sh;
  long sum[3] = {0, 0, 0};
  for (long y = y_lo / dst_h; y * dst_h < y_hi; ++y) {
    const long cy = std::min(y_hi, (y + 1) * dst_h) - std::max(y_lo, y * dst_h);
    for (long x = x_lo / dst_w; x * dst_w < x_hi; ++x) {
      const long cx = std::min(x_hi, (x + 1) * dst_w) - std::max(x_lo, x * dst_w);
      const raster::Rgb c = src.at(static_cast<int>(x), static_cast<int>(y));
      sum[0] += cx * cy * c.r;
      sum[1] += cx * cy * c.g;
      sum[2] += cx * cy * c.b;
    }
  }
  const long area = sw * sh;
  auto mean = [area](long v) { return static_cast<std::uint8_t>((2 * v + area) / (2 * area)); };
  return {mean(sum[0]), mean(sum[1]), mean(sum[2])};
}

TEST(DownscaleArea, EveryPixelIsTheExactMeanOfItsArea) {
  // Noise: every target mixes unrelated colours, at ratios that split
  // pixels both ways, the largest source there is included.
  RgbImage noise{640, 480, {}};
  std::uint32_t v = 987654321;
  for (int i = 0; i < 640 * 480 * 3; ++i) {
    v = v * 1103515245u + 12345u;
    noise.rgb.push_back(static_cast<std::uint8_t>(v >> 23));
  }
  for (const auto& [w, h] : {std::pair{433, 325}, {416, 312}, {7, 5}, {1, 1}, {639, 479}}) {
    const RgbImage out = display::downscale_area(noise, w, h);
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    for (int y = 0; y < h; y += (h > 50 ? 7 : 1))
      for (int x = 0; x < w; x += (w > 50 ? 5 : 1))
        ASSERT_EQ(out.at(x, y), brute_force_mean(noise, w, h, x, y))
            << w << "x" << h << " at " << x << "," << y;
  }
}

TEST(DownscaleSurface, SameBytesAsTheSurfaceInColoursDownscaled) {
  raster::Surface s;
  for (int y = 0; y < raster::SURFACE_HEIGHT; ++y)
    for (int x = 0; x < raster::SURFACE_WIDTH; ++x)
      s.put(x, y, static_cast<std::uint8_t>((x * 7 + y * 3 + (x ^ y)) & 15));
  const RgbImage full = display::surface_to_rgb(s);
  for (const auto& [w, h] : {std::pair{416, 312}, {433, 325}, {640, 480}, {1, 1}}) {
    const RgbImage a = display::downscale_surface(s, w, h);
    const RgbImage b = display::downscale_area(full, w, h);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgb == b.rgb) << w << "x" << h;
  }
}

}  // namespace
