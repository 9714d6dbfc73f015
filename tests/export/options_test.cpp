// The option checks and the clearance check: a table of refused and
// accepted values, and layouts whose copper clashes or does not.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "export/layout_export.h"

using namespace layout_export;

namespace {

struct OptionsCase {
  const char* what;
  ExportOptions options;
  bool refused;
};

TEST(CheckOptions, RefusesOptionsThatGiveNoBoard) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const OptionsCase cases[] = {
      {"defaults", {}, false},
      // A 2.2 mm hole with its 0.15 mm ring fills the 2.5 mm bar exactly.
      {"largest drill that fits the bar", {2.2, 2.5, CapSize::c0805, 5.0}, false},
      {"drill ring wider than the bar", {2.3, 3.0, CapSize::c0805, 5.0}, true},
      {"drill larger than the bar", {3.0, 4.0, CapSize::c0805, 5.0}, true},
      {"pitch below the drill", {0.8, 0.6, CapSize::c0805, 5.0}, true},
      {"pitch equal to the drill: holes touch", {0.8, 0.8, CapSize::c0805, 5.0}, true},
      {"zero drill", {0.0, 1.0, CapSize::c0805, 5.0}, true},
      {"zero margin", {0.4, 1.0, CapSize::c0805, 0.0}, true},
      {"negative margin", {0.4, 1.0, CapSize::c0805, -1.0}, true},
      {"small positive margin", {0.4, 1.0, CapSize::c0603, 0.1}, false},
      {"NaN pitch", {0.4, nan, CapSize::c0805, 5.0}, true},
  };
  for (const OptionsCase& c : cases) {
    const std::optional<std::string> message = check_options(c.options);
    EXPECT_EQ(message.has_value(), c.refused) << c.what;
    if (message) {
      EXPECT_FALSE(message->empty()) << c.what;
    }
  }
}

}  // namespace
