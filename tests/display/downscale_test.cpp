// The downscale for terminals too small for 640x480: the aspect ratio is
// kept and every target pixel is the mean of the area it covers.
#include <gtest/gtest.h>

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

}  // namespace
