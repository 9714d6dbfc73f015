// The test console itself: others' tests rely on it failing loudly, never
// hanging, when their key script runs out.
#include <gtest/gtest.h>

#include "tests/support/scripted_console.h"
#include "textui/screen.h"

namespace textui {
namespace {

TEST(ScriptedConsoleDeathTest, RunningOutOfKeysPrintsTheScreenAndExits99) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ScriptedConsole keys;
        keys.type("1");
        Screen screen{keys};
        screen.write_at(7, 3, "marker", ATTR_NORMAL);
        screen.read_key();
        screen.read_key();
      },
      ::testing::ExitedWithCode(99), " 7\\|  marker ");
}

TEST(ScriptedConsole, TypesCodePage866AndCountsBeeps) {
  ScriptedConsole keys;
  keys.type("Дa");
  Screen screen{keys};
  EXPECT_EQ(screen.read_key(), 0x84);
  EXPECT_EQ(screen.read_key(), 'a');
  screen.write("\a\a");
  EXPECT_EQ(keys.beeps(), 2);
  EXPECT_EQ(keys.keys_read(), 2);
}

}  // namespace
}  // namespace textui
