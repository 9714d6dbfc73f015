// The images built into the program: the display driver and the two stroke
// fonts, registered from memory so that nothing is read from disk. Tests
// copy and damage them.
#pragma once

#include <cstdint>
#include <span>

namespace raster {

std::span<const std::uint8_t> egavga_driver_image();
std::span<const std::uint8_t> trip_font_image();
std::span<const std::uint8_t> sysv_font_image();

}  // namespace raster
