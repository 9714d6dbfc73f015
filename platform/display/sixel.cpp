#include "platform/display/sixel.h"

#include <algorithm>
#include <array>
#include <vector>

namespace display {

namespace {

constexpr int BAND = 6;  // pixel rows in one sixel

void append_int(std::string& out, int v) {
  char buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && n < 11);
  while (n > 0) out += buf[--n];
}

// Colour components in sixel's percent (0..100), rounded to nearest.
int percent(std::uint8_t v) { return (v * 100 + 127) / 255; }

// `count` equal sixels: packed as "!n" once that is shorter.
void append_run(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    append_int(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

std::string encode_sixel_indexed(const std::uint8_t* indices, int width, int height,
                                 std::span<const raster::Rgb> palette) {
  const int colours = static_cast<int>(std::min<std::size_t>(palette.size(), 256));
  std::string out;
  out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 4);
  // P2 = 1: pixels we do not paint keep what is under them; we paint all.
  out += "\x1bP0;1;0q\"1;1;";
  append_int(out, width);
  out += ';';
  append_int(out, height);
  for (int c = 0; c < colours; ++c) {
    out += '#';
    append_int(out, c);
    out += ";2;";
    append_int(out, percent(palette[static_cast<std::size_t>(c)].r));
    out += ';';
    append_int(out, percent(palette[static_cast<std::size_t>(c)].g));
    out += ';';
    append_int(out, percent(palette[static_cast<std::size_t>(c)].b));
  }

  const auto w = static_cast<std::size_t>(width);
  // bits[c * width + x]: the six-row mask of colour c in column x.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(colours) * w);
  std::vector<bool> used(static_cast<std::size_t>(colours));
  for (int top = 0; top < height; top += BAND) {
    std::fill(bits.begin(), bits.end(), 0);
    std::fill(used.begin(), used.end(), false);
    const int rows = std::min(BAND, height - top);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* line = indices + static_cast<std::size_t>(top + r) * w;
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t c = line[x] < colours ? line[x] : 0;
        bits[c * w + x] |= static_cast<std::uint8_t>(1u << r);
        used[c] = true;
      }
    }
    bool first = true;
    for (int c = 0; c < colours; ++c) {
      if (!used[static_cast<std::size_t>(c)]) continue;
      if (!first) out += '$';  // back to the band's left edge
      first = false;
      out += '#';
      append_int(out, c);
      const std::uint8_t* mask = &bits[static_cast<std::size_t>(c) * w];
      // Columns past the colour's last one need not be sent.
      std::size_t end = w;
      while (end > 0 && mask[end - 1] == 0) --end;
      std::size_t x = 0;
      while (x < end) {
        std::size_t run = 1;
        while (x + run < end && mask[x + run] == mask[x]) ++run;
        append_run(out, static_cast<char>('?' + mask[x]), static_cast<int>(run));
        x += run;
      }
    }
    if (top + BAND < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string encode_sixel(const raster::Surface& surface) {
  return encode_sixel_indexed(surface.pixels.data(), raster::SURFACE_WIDTH,
                              raster::SURFACE_HEIGHT, raster::VGA_PALETTE);
}

namespace {

int nearest_vga(raster::Rgb c) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    const raster::Rgb p = raster::VGA_PALETTE[static_cast<std::size_t>(i)];
    const long dr = c.r - p.r, dg = c.g - p.g, db = c.b - p.b;
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

constexpr int CUBE = 6;  // levels a component in the blend cube

int cube_level(std::uint8_t v) { return (v * (CUBE - 1) + 127) / 255; }

}  // namespace

std::string encode_sixel_rgb(const RgbImage& image, int registers) {
  std::vector<raster::Rgb> palette(raster::VGA_PALETTE.begin(), raster::VGA_PALETTE.end());
  const bool cube = registers >= 256;
  if (cube) {
    for (int r = 0; r < CUBE; ++r)
      for (int g = 0; g < CUBE; ++g)
        for (int b = 0; b < CUBE; ++b)
          palette.push_back({static_cast<std::uint8_t>(r * 255 / (CUBE - 1)),
                             static_cast<std::uint8_t>(g * 255 / (CUBE - 1)),
                             static_cast<std::uint8_t>(b * 255 / (CUBE - 1))});
  }
  // A pixel that is exactly a palette colour keeps it; a blend goes to the
  // cube when there are registers for it.
  auto index_of = [cube](raster::Rgb c) {
    int index = nearest_vga(c);
    if (cube && !(raster::VGA_PALETTE[static_cast<std::size_t>(index)] == c))
      index = 16 + (cube_level(c.r) * CUBE + cube_level(c.g)) * CUBE + cube_level(c.b);
    return static_cast<std::uint8_t>(index);
  };
  // A downscaled sketch has few colours: each colour's
  // register is found once and remembered (direct-mapped on the colour).
  constexpr std::size_t MEMO = 4096;
  std::vector<std::uint32_t> memo_key(MEMO, 0xFFFFFFFFu);
  std::vector<std::uint8_t> memo_index(MEMO);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(image.width) *
                                    static_cast<std::size_t>(image.height));
  const std::size_t n = indices.size();
  const std::uint8_t* px = image.rgb.data();
  for (std::size_t i = 0; i < n; ++i, px += 3) {
    const std::uint32_t key = (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
    const std::size_t slot = (key ^ (key >> 12) ^ (key >> 7)) & (MEMO - 1);
    if (memo_key[slot] != key) {
      memo_key[slot] = key;
      memo_index[slot] = index_of({px[0], px[1], px[2]});
    }
    indices[i] = memo_index[slot];
  }
  return encode_sixel_indexed(indices.data(), image.width, image.height, palette);
}

}  // namespace display
