// The whole design from the eleven inputs, with no screen: the outcome of
// each kind of ending.
#include "design/engine.h"

#include <gtest/gtest.h>

#include "tests/support/design_inputs.h"

namespace lorvexad {
namespace {

using test_support::Inputs;
using test_support::prepared_state;

struct EndCase {
  const char* name;
  Inputs in;
  DesignStatus status;
  int strip, pair;
  const char* limit_name;
};

// Each ending once; the limit cases are inputs inside the form's bounds.
const EndCase CASES[] = {
    {"completed", {'2', 'C', 3, 0.5, 900, 1100, 50, 50, 37.5, 1.5, 19.8},
     DesignStatus::completed, 0, 0, ""},
    {"start_values", {'2', 'B', 3, 1, 30, 5000, 50, 50, 37.5, 1.5, 6.0},
     DesignStatus::strip_stop, 2, 0, ""},
    {"zero_bandwidth", {'2', 'B', 3, 1, 900, 900, 50, 50, 50, 1.5, 19.8},
     DesignStatus::gap_stop, 0, 1, ""},
    {"equal_resistances", {'1', 'B', 3, 1, 900, 1100, 50, 50, 37.5, 1.5, 19.8},
     DesignStatus::equal_resistances, 0, 0, ""},
    {"narrow_strip", {'2', 'B', 3, 1, 2897, 4708, 182, 50, 79, 4.7, 4.6},
     DesignStatus::width_limit, 2, 0, "min_width_mm"},
    {"wide_strip", {'1', 'C', 2, 0.5, 447, 2060, 284, 24, 51, 4.2, 18.5},
     DesignStatus::width_limit, 2, 0, "max_width_mm"},
    {"narrow_gap", {'2', 'C', 2, 0.5, 308, 1639, 37, 50, 15, 1, 11.6},
     DesignStatus::gap_limit, 0, 1, "min_gap_mm"},
    {"tap_above_length", {'2', 'C', 8, 0.5, 1045, 1516, 332, 50, 83, 5.2, 18.4},
     DesignStatus::tap_limit, 1, 0, "length_mm"},
};

TEST(RunDesign, EveryEndingWithItsPlace) {
  for (const EndCase& c : CASES) {
    SCOPED_TRACE(c.name);
    DesignState s = prepared_state(c.in);
    const DesignOutcome out = run_design(s, nullptr);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.strip, c.strip);
    EXPECT_EQ(out.pair, c.pair);
    EXPECT_EQ(out.limit_name, c.limit_name);
    EXPECT_EQ(out.message_1.empty(), c.status == DesignStatus::completed);
    // What came before the stop stays: the band and the prototype.
    EXPECT_NEAR(s.f0_ghz, (c.in.f_low_mhz + c.in.f_high_mhz) / 2000, 1e-12);
    EXPECT_GT(s.g[1], 0.0);
  }
}

// The limits and what each stop reports as crossed: the narrow strip of the
// wide band on a thick board (the results file would print it as 0.0 mm),
// and 40 h of a 4.2 mm board.
TEST(RunDesign, LimitCrossedAndDimensionFound) {
  DesignState narrow = prepared_state(CASES[4].in);
  const DesignOutcome a = run_design(narrow, nullptr);
  EXPECT_EQ(a.limit_mm, 0.05);
  EXPECT_LT(a.found_mm, 0.05);
  EXPECT_EQ(a.found_mm, narrow.strip_width[2]);

  DesignState wide = prepared_state(CASES[5].in);
  const DesignOutcome b = run_design(wide, nullptr);
  EXPECT_DOUBLE_EQ(b.limit_mm, 40 * 4.2);
  EXPECT_GT(b.found_mm, 40 * 4.2);

  DesignState tap = prepared_state(CASES[7].in);
  const DesignOutcome c = run_design(tap, nullptr);
  EXPECT_EQ(c.limit_mm, 18.4);
  EXPECT_EQ(c.found_mm, tap.tap_h1);
}

// The one-end replacement and the offered length, as the form computes them.
TEST(RunDesign, BetweenQuestionValues) {
  DesignState s = prepared_state({'1', 'B', 3, 1, 900, 1100, 50, 75, 50, 1.5, 19.8});
  run_design(s, nullptr);
  EXPECT_EQ(s.g[4], 75.0 / 50.0);
  EXPECT_DOUBLE_EQ(s.bw_frac, 0.2);
  EXPECT_DOUBLE_EQ(s.f0_ghz, 1.0);
  // The eighth wave at 1 GHz on the 50 ohm line of a 1.5 mm board, which
  // the form's length field shows as 19.8.
  EXPECT_NEAR(offered_length_mm(s), 19.8, 0.05);
}

}  // namespace
}  // namespace lorvexad
