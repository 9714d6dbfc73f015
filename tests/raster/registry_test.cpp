// Driver and font registration, the graph result, starting and closing.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_adapter.h"
#include "platform/raster/graph.h"
#include "platform/raster/images.h"
#include "textui/cp866.h"

namespace {

using raster::Graph;
using textui::operator""_cp866;
using Bytes = std::vector<std::uint8_t>;

// The image functions hand out read-only spans, so a test that wants to alter bytes needs this
// owned copy; the built-in image stays intact for the next case.
Bytes copy(std::span<const std::uint8_t> image) { return {image.begin(), image.end()}; }

// Ways of damaging an image; each must make registration refuse it.
struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
};

// Each entry edits the buffer in place and expects an undamaged, non-empty image, because the
// first four index or pop it without checking its size. Give every entry a fresh copy; applied one
// after another they would add up.
std::vector<Damage> damages() {
  return {
      {"a byte in the middle flipped", [](Bytes& b) { b[b.size() / 2] ^= 0x40; }},
      {"the checksum changed", [](Bytes& b) { b.back() ^= 1; }},
      {"the magic changed", [](Bytes& b) { b[0] = 'X'; }},
      {"the last byte cut off", [](Bytes& b) { b.pop_back(); }},
      {"cut to its first half", [](Bytes& b) { b.resize(b.size() / 2); }},
      {"empty", [](Bytes& b) { b.clear(); }},
  };
}

TEST(Registry, DriverImageGivesTheDriverNumberEveryTime) {
  Graph g;
  EXPECT_EQ(g.register_driver(raster::egavga_driver_image()), raster::DRIVER_EGAVGA);
  EXPECT_EQ(g.register_driver(raster::egavga_driver_image()), raster::DRIVER_EGAVGA);
  EXPECT_EQ(g.graph_result(), raster::GR_OK);
}

TEST(Registry, DamagedImagesGiveNegativeCodes) {
  const std::pair<const char*, std::span<const std::uint8_t>> images[] = {
      {"driver", raster::egavga_driver_image()},
      {"TRIP", raster::trip_font_image()},
      {"SYSV", raster::sysv_font_image()},
  };
  for (const auto& [name, image] : images) {
    for (const Damage& d : damages()) {
      SCOPED_TRACE(std::string(name) + ", " + d.what);
      // A new Graph for each image and damage, so no result code or font registered in an earlier
      // round can affect this one.
      Graph g;
      // SYSV needs its number first: an uninstalled name is refused too, and that refusal would
      // hide whether the damage was noticed.
      ASSERT_GE(g.install_user_font("SYSV"), 0);
      Bytes b = copy(image);
      d.apply(b);
      // The cast to std::string compares the text; two const char pointers would compare
      // addresses.
      const bool is_driver = std::string(name) == "driver";
      const int code = is_driver ? g.register_driver(b) : g.register_font(b);
      EXPECT_LT(code, 0);
      // The code is compared with graph_result only once, since reading it resets it to GR_OK.
      EXPECT_EQ(g.graph_result(), code);
      EXPECT_EQ(code, is_driver ? raster::GR_INVALID_DRIVER : raster::GR_INVALID_FONT);
    }
  }
}

TEST(Registry, DamagedFontLeavesTheLoadedOneInPlace) {
  Graph g;
  ASSERT_EQ(g.register_font(raster::trip_font_image()), raster::FONT_TRIP);
  Bytes b = copy(raster::trip_font_image());
  // One flipped bit is enough for a refusal, and the font registered before it must still be found
  // under its number.
  b[b.size() / 2] ^= 0x40;
  EXPECT_LT(g.register_font(b), 0);
  ASSERT_NE(g.font(raster::FONT_TRIP), nullptr);
  EXPECT_EQ(g.font(raster::FONT_TRIP)->name, "TRIP");
}

TEST(Registry, InstallUserFontNumbersNamesOnce) {
  Graph g;
  EXPECT_EQ(g.install_user_font("TRIP"), raster::FONT_TRIP);
  const int sysv = g.install_user_font("SYSV");
  EXPECT_EQ(sysv, raster::FIRST_USER_FONT);
  // A repeated name gives back its old number and uses up none, which is why ABCD then gets sysv +
  // 1 and not sysv + 2.
  EXPECT_EQ(g.install_user_font("SYSV"), sysv);
  EXPECT_EQ(g.install_user_font("ABCD"), sysv + 1);
  EXPECT_EQ(g.install_user_font("TRIP"), raster::FONT_TRIP);
  EXPECT_EQ(g.graph_result(), raster::GR_OK);
}

TEST(Registry, InstallUserFontRunsOutOfNumbers) {
  Graph g;
  int last = 0;
  // Takes every free user number. The names must differ, as a repeat would return an old number
  // and leave a slot open: i = 5 gives "FFXX", i = 6 gives "FGXX".
  for (int i = raster::FIRST_USER_FONT; i < raster::MAX_FONTS; ++i)
    last = g.install_user_font(std::string("F") + static_cast<char>('A' + i) + "XX");
  EXPECT_EQ(last, raster::MAX_FONTS - 1);
  EXPECT_LT(g.install_user_font("MORE"), 0);
  EXPECT_LT(g.graph_result(), 0);
}

TEST(Registry, FontImageRegistersUnderTheNameItCarries) {
  Graph g;
  EXPECT_EQ(g.register_font(raster::trip_font_image()), raster::FONT_TRIP);  // known name
  // SYSV is not known until installed.
  const int unknown = g.register_font(raster::sysv_font_image());
  EXPECT_LT(unknown, 0);
  EXPECT_EQ(g.graph_result(), unknown);
  // Installing a name only reserves its number; font() stays null until an image carrying that
  // name is registered.
  EXPECT_EQ(g.font(g.install_user_font("SYSV")), nullptr);
  const int sysv = g.install_user_font("SYSV");
  EXPECT_EQ(g.register_font(raster::sysv_font_image()), sysv);
  EXPECT_EQ(g.register_font(raster::sysv_font_image()), sysv);  // again: the same number
  ASSERT_NE(g.font(sysv), nullptr);
  EXPECT_EQ(g.font(sysv)->name, "SYSV");
  // The refusal was already read, and so cleared, further up; GR_OK here covers only the calls
  // made after that read.
  EXPECT_EQ(g.graph_result(), raster::GR_OK);
}

TEST(Registry, GraphResultIsResetByReading) {
  Graph g;
  Bytes b = copy(raster::egavga_driver_image());
  b[5] ^= 1;
  g.register_driver(b);
  EXPECT_EQ(g.graph_result(), raster::GR_INVALID_DRIVER);
  EXPECT_EQ(g.graph_result(), raster::GR_OK);
}

TEST(Registry, ErrorMessagesAreShortRussianTexts) {
  // The messages are CP866 bytes while this source is UTF-8, so the expected texts go through
  // _cp866 before comparing. A code without a text of its own, such as -99, gets the general
  // message.
  EXPECT_EQ(raster::error_message(0), "нет ошибки"_cp866);
  EXPECT_EQ(raster::error_message(raster::GR_INVALID_FONT), "шрифт поврежден"_cp866);
  EXPECT_EQ(raster::error_message(raster::GR_NO_WINDOW_LIBRARY), "нет библиотеки SDL2"_cp866);
  EXPECT_EQ(raster::error_message(-99), "неизвестная ошибка"_cp866);
}

TEST(Start, ReportsWhyTheAdapterCouldNotOpen) {
  raster_test::MemoryAdapter refusing;
  refusing.open_result = false;
  refusing.open_error_code = raster::GR_DISPLAY_UNREACHABLE;
  Graph g(&refusing);
  g.register_driver(raster::egavga_driver_image());
  int driver = raster::DRIVER_DETECT, mode = 0;
  g.init_graph(driver, mode, "");
  EXPECT_EQ(g.graph_result(), raster::GR_DISPLAY_UNREACHABLE);
  // init_graph takes driver by reference and overwrites DRIVER_DETECT with the failure code, so
  // the caller can learn of it from either place.
  EXPECT_EQ(driver, raster::GR_DISPLAY_UNREACHABLE);
  EXPECT_FALSE(g.is_open());
}

TEST(Start, FailsWithoutHardware) {
  raster_test::MemoryAdapter refusing;
  refusing.open_result = false;
  Graph without;
  Graph with_refusing(&refusing);
  // No adapter at all and an adapter that refuses with its default error code must look the same
  // to the caller.
  for (Graph* g : {&without, &with_refusing}) {
    g->register_driver(raster::egavga_driver_image());
    int driver = raster::DRIVER_DETECT, mode = 0;
    g->init_graph(driver, mode, "");
    EXPECT_EQ(g->graph_result(), raster::GR_NOT_DETECTED);
    EXPECT_FALSE(g->is_open());
    EXPECT_EQ(g->read_key(), 0);
  }
  EXPECT_EQ(refusing.opens, 1);
  // read_key on a graph that is not open answers 0 by itself and never reaches the adapter.
  EXPECT_EQ(refusing.keys_read, 0);
}

TEST(Start, NeedsARegisteredDriver) {
  raster_test::MemoryAdapter adapter;
  Graph g(&adapter);
  int driver = raster::DRIVER_DETECT, mode = 0;
  g.init_graph(driver, mode, "");
  EXPECT_EQ(g.graph_result(), raster::GR_FILE_NOT_FOUND);
  EXPECT_FALSE(g.is_open());
  // Comparing the two counters leaves the order inside init_graph free: 0 and 0 if the driver is
  // looked up first, 1 and 1 if the adapter was opened and closed again.
  EXPECT_EQ(adapter.closes, adapter.opens);  // the adapter is not left in graphics
}

TEST(Start, ClearsTheScreenAndSetsTheDefaults) {
  raster_test::MemoryAdapter adapter;
  adapter.keys = {'y'};
  Graph g(&adapter);
  g.register_driver(raster::egavga_driver_image());
  // Screen, colour and line width are moved off their defaults before the start, so the checks
  // below fail if init_graph leaves old state behind.
  g.surface().clear(4);
  g.set_colour(3);
  g.set_line_style(raster::LINE_SOLID, 0, raster::WIDTH_THICK);
  int driver = raster::DRIVER_DETECT, mode = 0;
  g.init_graph(driver, mode, "");
  ASSERT_EQ(g.graph_result(), raster::GR_OK);
  EXPECT_EQ(driver, raster::DRIVER_EGAVGA);
  EXPECT_TRUE(g.is_open());
  // ASSERT stops at the first wrong pixel; EXPECT could report each of the 640 x 480.
  for (auto p : g.surface().pixels) ASSERT_EQ(p, 0);
  EXPECT_EQ(g.colour(), 15);
  g.line(10, 10, 20, 10);  // solid and one pixel wide again
  EXPECT_EQ(g.surface().at(15, 10), 15);
  // A thick line at y 10 would also cover y 9 and 11, so a dark pixel here shows the width was
  // reset.
  EXPECT_EQ(g.surface().at(15, 9), 0);

  g.present();
  EXPECT_EQ(adapter.presents, 1);
  EXPECT_EQ(adapter.last_shown.at(15, 10), 15);
  EXPECT_EQ(g.read_key(), 'y');
  g.close_graph();
  EXPECT_FALSE(g.is_open());
  EXPECT_EQ(adapter.closes, 1);
  g.close_graph();  // closing twice closes the adapter once
  EXPECT_EQ(adapter.closes, 1);
}

}  // namespace
