// The 640x480 graphics surface of 16 palette indices, and the standard VGA
// palette that gives them their colours.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace raster {

inline constexpr int SURFACE_WIDTH = 640;
inline constexpr int SURFACE_HEIGHT = 480;

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard 16-colour VGA palette, index 0 black .. 15 white.
inline constexpr std::array<Rgb, 16> VGA_PALETTE = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

struct Surface {
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(SURFACE_WIDTH * SURFACE_HEIGHT, 0);

  static constexpr bool inside(int x, int y) {
    return x >= 0 && y >= 0 && x < SURFACE_WIDTH && y < SURFACE_HEIGHT;
  }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * SURFACE_WIDTH + x)]; }
  // Pixels outside the surface are ignored.
  void put(int x, int y, std::uint8_t colour) {
    if (inside(x, y)) pixels[static_cast<std::size_t>(y * SURFACE_WIDTH + x)] = colour & 15;
  }
  void clear(std::uint8_t colour = 0) { pixels.assign(pixels.size(), colour); }
};

}  // namespace raster
