// The layout of the images the library registers from memory: the display
// driver image and the stroke font images. All numbers are little-endian;
// every image ends with the FNV-1a checksum of the bytes before it, so a
// damaged copy is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/raster/surface.h"

namespace raster {

// FNV-1a, 32 bits.
constexpr std::uint32_t image_checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

constexpr std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
constexpr std::uint16_t read_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Driver image, 28 bytes:
//   0 "LVGD"   4 name, 8 bytes, NUL-padded ("EGAVGA")   12 u32 image size
//  16 u16 width  18 u16 height  20 u8 colours  21 u8 version  22 two zero bytes
//  24 u32 checksum of bytes 0..23
inline constexpr std::array<std::uint8_t, 4> DRIVER_MAGIC = {'L', 'V', 'G', 'D'};
inline constexpr std::size_t DRIVER_IMAGE_SIZE = 28;
inline constexpr std::uint8_t DRIVER_VERSION = 1;

// Stroke font image:
//   0 "LVSF"   4 name, four letters   8 u32 image size   12 u8 version
//  13 u8 glyph count G   14 i8 top   15 i8 baseline   16 i8 bottom
//  17 u8 x unit numerator  18 x unit denominator  19 y unit numerator
//  20 y unit denominator (pixels per font unit at text size 4)  21..23 zero
//  24 G glyph entries of 8 bytes: u8 code, i8 left, i8 right, u8 zero,
//     u16 first point, u16 point count
//  then the points, two i8 each (x, y; y downward); the pair
//  (PEN_UP, PEN_UP) lifts the pen
//  last u32 checksum of every byte before it
// A glyph's advance is right - left; its points are relative to the same
// origin as left and right.
inline constexpr std::array<std::uint8_t, 4> FONT_MAGIC = {'L', 'V', 'S', 'F'};
inline constexpr std::size_t FONT_HEADER_SIZE = 24;
inline constexpr std::size_t FONT_ENTRY_SIZE = 8;
inline constexpr std::uint8_t FONT_VERSION = 1;
inline constexpr std::int8_t PEN_UP = -128;

}  // namespace raster
