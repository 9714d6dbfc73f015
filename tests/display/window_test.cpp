// When no window can be shown: no display named, a display that is not
// there, or a video driver that draws nowhere (SDL would otherwise open an
// invisible window and the key wait would never end).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/display/sdl_library.h"
#include "platform/display/window.h"

namespace {

// Sets (or, for nullopt, removes) environment variables for one scope.
class Env {
 public:
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~Env() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SdlWindow, NotReachable) {
  struct Case {
    const char* name;
    std::optional<std::string> display, wayland, driver;
    display::WindowFailure failure;
  } cases[] = {
      {"no display at all", std::nullopt, std::nullopt, std::nullopt,
       display::WindowFailure::no_display},
      {"empty names", "", "", std::nullopt, display::WindowFailure::no_display},
      {"offscreen driver named", ":0", std::nullopt, "offscreen",
       display::WindowFailure::no_display},
      {"dummy driver named", ":0", std::nullopt, "dummy", display::WindowFailure::no_display},
      {"a display that is not there", ":4242", std::nullopt, std::nullopt,
       display::WindowFailure::display_unreachable},
  };
  for (const Case& c : cases) {
    Env env;
    env.set("DISPLAY", c.display);
    env.set("WAYLAND_DISPLAY", c.wayland);
    env.set("SDL_VIDEODRIVER", c.driver);
    display::SdlWindow window;
    EXPECT_FALSE(window.open()) << c.name;
    EXPECT_EQ(window.failure(), c.failure) << c.name;
    EXPECT_EQ(window.wait_key(std::chrono::milliseconds(0)), -1) << c.name;
    window.close();
  }
}

// SDL is loaded at run time: a library that is not there, or one without
// SDL's functions, is refused whole.
TEST(SdlLibrary, LoadsWholeOrNotAtAll) {
  display::SdlLibrary lib;
  EXPECT_FALSE(display::load_sdl_library("libSDL2-no-such-library.so", lib));
  EXPECT_EQ(lib.CreateWindow, nullptr);
  EXPECT_FALSE(display::load_sdl_library("libz.so.1", lib));
  EXPECT_EQ(lib.CreateWindow, nullptr);
  ASSERT_TRUE(display::load_sdl_library(display::SDL_LIBRARY_FILE, lib));
  EXPECT_NE(lib.CreateWindow, nullptr);
  EXPECT_NE(lib.GetTicks64, nullptr);
  SDL_version v{};
  lib.GetVersion(&v);
  EXPECT_EQ(v.major, 2);
}

}  // namespace
