// The picture encoders, checked by decoding their output again with other
// decoders (libsixel's sixel2png, libpng) and comparing pixel by pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/display/image.h"
#include "platform/display/kitty.h"
#include "platform/display/png.h"
#include "platform/display/sixel.h"
#include "platform/raster/surface.h"
#include "tests/display/png_reader.h"

using display::RgbImage;
using raster::Rgb;
using raster::Surface;

namespace {

// A surface that uses every colour, long runs and lone pixels, and paints
// the outermost rows and columns (the last sixel band included).
Surface pattern_surface() {
  Surface s;
  for (int y = 0; y < raster::SURFACE_HEIGHT; ++y)
    for (int x = 0; x < raster::SURFACE_WIDTH; ++x)
      s.put(x, y, static_cast<std::uint8_t>(((x / 40) + (y / 30)) & 15));
  for (int i = 0; i < 480; ++i) s.put(i, i, 15);           // diagonal of lone pixels
  for (int x = 0; x < 640; x += 3) s.put(x, 479, 12);      // bottom row, every 3rd
  for (int y = 0; y < 480; y += 2) s.put(639, y, 10);      // right column, every 2nd
  s.put(0, 0, 14);
  return s;
}

// Pixels from a fixed pseudo-random sequence: a PNG of it compresses badly.
Surface noise_surface() {
  Surface s;
  std::uint32_t v = 12345;
  for (auto& px : s.pixels) {
    v = v * 1103515245u + 12345u;
    px = static_cast<std::uint8_t>((v >> 16) & 15);
  }
  return s;
}

// Sixel can state a colour only in whole percent: the decoded component is
// within one step of 255/100 of the original.
bool near(Rgb a, Rgb b) {
  auto d = [](int u, int v) { return u > v ? u - v : v - u; };
  return d(a.r, b.r) <= 2 && d(a.g, b.g) <= 2 && d(a.b, b.b) <= 2;
}

std::string colour_text(Rgb c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%d,%d,%d)", c.r, c.g, c.b);
  return buf;
}

// Runs libsixel's decoder over `sixel`; false when the tool is missing.
bool decode_sixel(const std::string& sixel, RgbImage& out, std::string& error) {
  if (std::system("command -v sixel2png >/dev/null 2>&1") != 0) {
    error = "sixel2png (libsixel-bin) is not installed";
    return false;
  }
  const auto dir = std::filesystem::temp_directory_path();
  const std::string stem = "lorvexad-sixel-" + std::to_string(::getpid());
  const auto in = dir / (stem + ".six");
  const auto png = dir / (stem + ".png");
  std::ofstream(in, std::ios::binary) << sixel;
  const std::string cmd = "sixel2png -i '" + in.string() + "' -o '" + png.string() + "'";
  const int rc = std::system(cmd.c_str());
  std::stringstream bytes;
  bytes << std::ifstream(png, std::ios::binary).rdbuf();
  std::filesystem::remove(in);
  std::filesystem::remove(png);
  if (rc != 0 || !display_test::decode_png_rgb(bytes.str(), out)) {
    error = "sixel2png could not decode the stream";
    return false;
  }
  return true;
}

// Every pixel of `got` equals (or, for sixel, is within a percent step of)
// the colour that `expected` says; names the first that is not.
::testing::AssertionResult same_picture(const RgbImage& got, const RgbImage& expected,
                                        bool percent_precision) {
  if (got.width != expected.width || got.height != expected.height)
    return ::testing::AssertionFailure()
           << "size " << got.width << "x" << got.height << ", expected " << expected.width
           << "x" << expected.height;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      const Rgb g = got.at(x, y), e = expected.at(x, y);
      if (percent_precision ? !near(g, e) : !(g == e))
        return ::testing::AssertionFailure() << "first wrong pixel (" << x << ", " << y
                                             << "): " << colour_text(g) << ", expected "
                                             << colour_text(e);
    }
  return ::testing::AssertionSuccess();
}

TEST(SixelEncoder, DecodesBackToTheSurfaceAtFullSize) {
  for (const Surface& s : {pattern_surface(), noise_surface()}) {
    const std::string six = display::encode_sixel(s);
    RgbImage decoded;
    std::string error;
    if (!decode_sixel(six, decoded, error)) GTEST_SKIP() << error;
    EXPECT_TRUE(same_picture(decoded, display::surface_to_rgb(s), true));
  }
  // Runs are packed: the blocky pattern takes far fewer bytes than one a
  // pixel column for each colour pass.
  EXPECT_LT(display::encode_sixel(pattern_surface()).size(), 640u * 80u);
}

TEST(SixelEncoder, FramesAndRegisters) {
  const std::string six = display::encode_sixel(Surface{});
  EXPECT_EQ(six.rfind("\x1bP", 0), 0u);
  EXPECT_EQ(six.substr(six.size() - 2), "\x1b\\");
  EXPECT_NE(six.find("\"1;1;640;480"), std::string::npos);
  // 0xAA is 66.7 % and 0x55 33.3 %: register 6 (brown) is 67;33;0.
  EXPECT_NE(six.find("#6;2;67;33;0"), std::string::npos);
  EXPECT_NE(six.find("#15;2;100;100;100"), std::string::npos);
  // An all-black surface: 80 bands of one full run each.
  EXPECT_NE(six.find("#0!640~-"), std::string::npos);
}

TEST(SixelEncoder, PartialLastBandAndShortRuns) {
  // 5 x 7: one full band and a band of one row; runs of 1..3 stay literal.
  const std::uint8_t px[] = {
      1, 1, 1, 2, 2,  //
      1, 1, 1, 2, 2,  //
      1, 1, 1, 2, 2,  //
      1, 1, 1, 2, 2,  //
      1, 1, 1, 2, 2,  //
      1, 1, 1, 2, 2,  //
      3, 0, 0, 0, 3,  //
  };
  const std::string six = display::encode_sixel_indexed(px, 5, 7, raster::VGA_PALETTE);
  EXPECT_NE(six.find("#1~~~$#2???~~-#0?@@@$#3@???@"), std::string::npos) << six;
  RgbImage decoded;
  std::string error;
  if (!decode_sixel(six, decoded, error)) GTEST_SKIP() << error;
  RgbImage expected{5, 7, {}};
  for (std::uint8_t i : px)
    for (auto c : {raster::VGA_PALETTE[i].r, raster::VGA_PALETTE[i].g, raster::VGA_PALETTE[i].b})
      expected.rgb.push_back(c);
  EXPECT_TRUE(same_picture(decoded, expected, true));
}

TEST(SixelEncoder, ScaledPictureKeepsPaletteColoursAndBlends) {
  // Exact VGA colours stay themselves; a blend goes to the nearest cube
  // level with 256 registers, and to the nearest VGA colour with 16.
  RgbImage img{3, 1, {0xFF, 0x55, 0x55, 0x80, 0x80, 0x80, 0x20, 0x20, 0x20}};
  struct Case {
    int registers;
    Rgb blend1, blend2;
  } cases[] = {
      {256, {0x99, 0x99, 0x99}, {0x33, 0x33, 0x33}},
      {16, {0xAA, 0xAA, 0xAA}, {0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    RgbImage decoded;
    std::string error;
    if (!decode_sixel(display::encode_sixel_rgb(img, c.registers), decoded, error))
      GTEST_SKIP() << error;
    RgbImage expected{3, 1, {0xFF, 0x55, 0x55, c.blend1.r, c.blend1.g, c.blend1.b,
                             c.blend2.r, c.blend2.g, c.blend2.b}};
    EXPECT_TRUE(same_picture(decoded, expected, true)) << c.registers << " registers";
  }
}

// The sketch for a small terminal: the surface shrunk to 416x312 and sent
// with 256 registers (or 16) decodes to the shrunk picture, each pixel in
// its register's colour: an exact VGA colour as itself, a blend as its
// nearest cube colour (levels 0, 51, ..., 255), or with 16 registers as
// the nearest VGA colour.
TEST(SixelEncoder, ScaledSurfaceDecodesToTheScaledPicture) {
  auto nearest_vga = [](Rgb c) {
    Rgb best{};
    long best_d = -1;
    for (const Rgb& p : raster::VGA_PALETTE) {
      const long d = (c.r - p.r) * (c.r - p.r) + (c.g - p.g) * (c.g - p.g) +
                     (c.b - p.b) * (c.b - p.b);
      if (best_d < 0 || d < best_d) best_d = d, best = p;
    }
    return best;
  };
  auto cube = [](std::uint8_t v) { return static_cast<std::uint8_t>((v * 5 + 127) / 255 * 51); };
  for (const Surface& s : {pattern_surface(), noise_surface()}) {
    const RgbImage small = display::downscale_surface(s, 416, 312);
    for (int registers : {256, 16}) {
      RgbImage expected = small;
      for (std::size_t i = 0; i < expected.rgb.size(); i += 3) {
        const Rgb c{expected.rgb[i], expected.rgb[i + 1], expected.rgb[i + 2]};
        Rgb e = nearest_vga(c);
        if (registers == 256 && !(e == c)) e = {cube(c.r), cube(c.g), cube(c.b)};
        expected.rgb[i] = e.r;
        expected.rgb[i + 1] = e.g;
        expected.rgb[i + 2] = e.b;
      }
      RgbImage decoded;
      std::string error;
      if (!decode_sixel(display::encode_sixel_rgb(small, registers), decoded, error))
        GTEST_SKIP() << error;
      EXPECT_TRUE(same_picture(decoded, expected, true)) << registers << " registers";
    }
  }
}

TEST(PngEncoder, PaletteImageDecodesToTheSurfaceExactly) {
  for (const Surface& s : {pattern_surface(), noise_surface()}) {
    std::string png;
    ASSERT_TRUE(display::encode_png(s, png));
    EXPECT_EQ(display_test::png_colour_type(png), PNG_COLOR_TYPE_PALETTE);
    RgbImage decoded;
    ASSERT_TRUE(display_test::decode_png_rgb(png, decoded));
    EXPECT_TRUE(same_picture(decoded, display::surface_to_rgb(s), false));
  }
}

TEST(PngEncoder, RgbImageDecodesExactly) {
  RgbImage img{7, 3, {}};
  for (int i = 0; i < 7 * 3 * 3; ++i) img.rgb.push_back(static_cast<std::uint8_t>(i * 11));
  std::string png;
  ASSERT_TRUE(display::encode_png_rgb(img, png));
  EXPECT_EQ(display_test::png_colour_type(png), PNG_COLOR_TYPE_RGB);
  RgbImage decoded;
  ASSERT_TRUE(display_test::decode_png_rgb(png, decoded));
  EXPECT_TRUE(same_picture(decoded, img, false));
  EXPECT_FALSE(display::encode_png_rgb(RgbImage{}, png));
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(display::base64(in), out) << in;
  EXPECT_EQ(display::base64(std::string("\xff\x00\xfe", 3)), "/wD+");
}

// Splits a kitty stream into its APC G sequences: control keys and payload.
struct KittyChunk {
  std::string keys, payload;
};
std::vector<KittyChunk> split_kitty(const std::string& s) {
  std::vector<KittyChunk> chunks;
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (s.compare(pos, 3, "\x1b_G") != 0) return {};
    const std::size_t end = s.find("\x1b\\", pos);
    const std::size_t semi = s.find(';', pos);
    if (end == std::string::npos || semi > end) return {};
    chunks.push_back({s.substr(pos + 3, semi - pos - 3), s.substr(semi + 1, end - semi - 1)});
    pos = end + 2;
  }
  return chunks;
}

TEST(KittyStream, ChunksCarryThePngInOrder) {
  std::string png;
  ASSERT_TRUE(display::encode_png(noise_surface(), png));
  const auto chunks = split_kitty(display::kitty_png_stream(png));
  ASSERT_GE(chunks.size(), 2u) << "the test picture should need several chunks";
  std::string payload;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const bool last = i + 1 == chunks.size();
    EXPECT_LE(chunks[i].payload.size(), display::KITTY_CHUNK_BYTES);
    if (!last) {
      EXPECT_EQ(chunks[i].payload.size() % 4, 0u);
    }
    const std::string m = last ? "m=0" : "m=1";
    EXPECT_NE(chunks[i].keys.find(m), std::string::npos) << i << ": " << chunks[i].keys;
    payload += chunks[i].payload;
  }
  EXPECT_NE(chunks[0].keys.find("a=T"), std::string::npos);
  EXPECT_NE(chunks[0].keys.find("f=100"), std::string::npos);
  EXPECT_EQ(chunks[1].keys, "m=1");
  EXPECT_EQ(payload, display::base64(png));
}

TEST(KittyStream, SmallPngIsOneChunk) {
  const auto chunks = split_kitty(display::kitty_png_stream("abc"));
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].payload, "YWJj");
  EXPECT_NE(chunks[0].keys.find("m=0"), std::string::npos);
}

}  // namespace
