// The EGAVGA driver image held in the program: it names the driver and its
// one mode (640x480, 16 colours) that the adapter shows.
#include <array>

#include "platform/raster/image_format.h"
#include "platform/raster/images.h"

namespace raster {

namespace {

constexpr std::array<std::uint8_t, DRIVER_IMAGE_SIZE> make_driver_image() {
  std::array<std::uint8_t, DRIVER_IMAGE_SIZE> b{};
  const char name[] = "EGAVGA";
  for (std::size_t i = 0; i < 4; ++i) b[i] = DRIVER_MAGIC[i];
  for (std::size_t i = 0; i < 6; ++i) b[4 + i] = static_cast<std::uint8_t>(name[i]);
  b[12] = DRIVER_IMAGE_SIZE;
  b[16] = SURFACE_WIDTH & 0xFF;
  b[17] = SURFACE_WIDTH >> 8;
  b[18] = SURFACE_HEIGHT & 0xFF;
  b[19] = SURFACE_HEIGHT >> 8;
  b[20] = 16;
  b[21] = DRIVER_VERSION;
  const std::uint32_t sum = image_checksum(std::span<const std::uint8_t>(b.data(), 24));
  for (std::size_t i = 0; i < 4; ++i) b[24 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
  return b;
}

constexpr auto EGAVGA_IMAGE = make_driver_image();

}  // namespace

std::span<const std::uint8_t> egavga_driver_image() { return EGAVGA_IMAGE; }

}  // namespace raster
