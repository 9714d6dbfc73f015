// The gap search as the form shows it: the progress window's lines.
#include "app/progress_window.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "design/coupled_lines.h"
#include "design/layout.h"
#include "textui/cp866.h"
#include "textui/screen.h"

namespace lorvexad {
namespace {

constexpr double SENTINEL = -3.5;
// Table unit per normalised capacitance at eeff = 1: 8.854e-12 F/m in 1e-11.
constexpr double TABLE_UNIT = 8.854e-12 * 1e11;

// The search never reads a key.
class NoKeys : public textui::Console {
 public:
  int read_key(const textui::Screen&) override {
    ADD_FAILURE() << "the gap search asked for a key";
    return textui::KEY_ENTER;
  }
};

// Columns 30..50 of a screen row: one line of the progress window.
std::string window_line(const textui::Screen& screen, int row) {
  return screen.row_text(row).substr(29, 21);
}

std::string padded(const std::string& text) { return text + std::string(21 - text.size(), ' '); }

double interp(double wh, double sh) {
  return interp_mutual_cap(WH_KNOT_COUNT, SH_KNOT_COUNT, WH_KNOTS, SH_KNOTS, MUTUAL_CAP_TABLE,
                           wh, sh);
}

// Three strips with the folded capacitances of a 900..1100 MHz Butterworth
// design on eeff 3.6, 1.5 mm board.
DesignState reference_layout() {
  DesignState s;
  s.n_sections = 3;
  s.h_mm = 1.5;
  s.eeff_res = 3.6;
  s.c_self[1] = s.c_self[3] = 3.826517;
  s.c_self[2] = 2.527133;
  s.c_mut[1] = s.c_mut[2] = 0.7218169;
  s.strip_width.fill(SENTINEL);
  s.strip_gap.fill(SENTINEL);
  return s;
}

class GapSearchWindow : public testing::Test {
 protected:
  NoKeys keys;
  textui::Screen screen{keys};
  ProgressWindow progress{screen};

  // Two strips of width wh * h on a 1.5 mm board, eeff 1, with the pair's
  // target set to `target` in the table's unit.
  static DesignState pair_at(double wh, double target) {
    DesignState s;
    s.n_sections = 2;
    s.h_mm = 1.5;
    s.eeff_res = 1.0;
    s.strip_width[1] = s.strip_width[2] = wh * 1.5;
    s.c_mut[1] = target / TABLE_UNIT;
    s.strip_gap.fill(SENTINEL);
    return s;
  }

  // The frame and everything outside the window are as draw_frame left them.
  void expect_frame_intact() {
    NoKeys other;
    textui::Screen framed{other};
    using namespace textui;
    framed.draw_frame(29, 14, 51, 23, 7, 15, " Аппроксимация "_cp866);
    EXPECT_EQ(screen.row_text(14), framed.row_text(14));
    EXPECT_EQ(screen.row_text(23), framed.row_text(23));
    for (int row = 15; row <= 22; ++row) {
      EXPECT_EQ(screen.cell(row, 29), framed.cell(row, 29)) << row;
      EXPECT_EQ(screen.cell(row, 51), framed.cell(row, 51)) << row;
    }
    EXPECT_EQ(screen.window().x1, 30);
    EXPECT_EQ(screen.window().y1, 15);
    EXPECT_EQ(screen.window().x2, 50);
    EXPECT_EQ(screen.window().y2, 22);
  }
};

// Widths for which the reference target 2.300748 (c_mut 0.7218169 on
// eeff 3.6) is met at the first trial: the table at S/h = 4 rises with the
// width, through the target between w/h 5.33 and 7.
double wh_meeting_reference_at_four() {
  double lo = 5.33, hi = 7.0;
  for (int k = 0; k < 60; ++k) {
    const double mid = (lo + hi) / 2;
    (interp(mid, 4.0) < 0.7218169 * 3.6 * TABLE_UNIT ? lo : hi) = mid;
  }
  return lo;
}

TEST_F(GapSearchWindow, TargetLineAndFirstTrial) {
  DesignState s = reference_layout();
  const double wh = wh_meeting_reference_at_four();
  for (int i = 1; i <= 3; ++i) s.strip_width[i] = wh * s.h_mm;
  const GapSearchResult r = search_gaps(s, &progress);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.trials, 2);
  EXPECT_EQ(window_line(screen, 15), padded("    0.72    2.30"));
  EXPECT_EQ(window_line(screen, 16), padded("  4.0000"));
  EXPECT_EQ(window_line(screen, 17), padded("    0.72    2.30"));
  EXPECT_EQ(window_line(screen, 18), padded("  4.0000"));
  for (int row = 19; row <= 22; ++row) EXPECT_EQ(window_line(screen, row), padded("")) << row;
  EXPECT_EQ(s.strip_gap[1], 6.0);
  EXPECT_EQ(s.strip_gap[2], 6.0);
  EXPECT_EQ(s.strip_gap[3], SENTINEL);
  expect_frame_intact();
}

// Around the table's value T at w/h = 2, S/h = 4: within the tolerance the
// first trial ends the pair, exact hit included; beyond it the search goes
// on to the side the comparison picks.
TEST_F(GapSearchWindow, ToleranceAndTheBoundThatMoves) {
  const double t4 = interp(2.0, 4.0);
  struct { double offset; int side; } cases[] = {
      {0.0, 0}, {+0.0009, 0}, {-0.0009, 0},
      {+0.0011, -1},  // target above the table: the gap shrinks
      {-0.0011, +1},  // table at least the target: the gap grows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    NoKeys k;
    textui::Screen fresh{k};
    ProgressWindow fresh_progress{fresh};
    DesignState s = pair_at(2.0, t4 + c.offset);
    const GapSearchResult r = search_gaps(s, &fresh_progress);
    ASSERT_TRUE(r.ok);
    const double sh = s.strip_gap[1] / 1.5;
    if (c.side == 0) {
      EXPECT_EQ(r.trials, 1);
      EXPECT_EQ(sh, 4.0);
      EXPECT_EQ(window_line(fresh, 16), padded("  4.0000"));
      EXPECT_EQ(window_line(fresh, 17), padded(""));
    } else {
      EXPECT_GT(r.trials, 1);
      EXPECT_EQ(sh < 4.0 ? -1 : +1, c.side);
      EXPECT_LT(std::fabs(interp(2.0, sh) - (t4 + c.offset)), GAP_TOLERANCE);
    }
  }
}

// A target the table meets exactly at S/h = 3: trials 4 (too weak, the upper
// bound comes down), 2 (too strong, the lower bound goes up), then 3.
TEST_F(GapSearchWindow, BisectionPath) {
  DesignState s = pair_at(2.0, interp(2.0, 3.0));
  const GapSearchResult r = search_gaps(s, &progress);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.trials, 3);
  EXPECT_EQ(window_line(screen, 16), padded("  4.0000"));
  EXPECT_EQ(window_line(screen, 17), padded("  2.0000"));
  EXPECT_EQ(window_line(screen, 18), padded("  3.0000"));
  EXPECT_EQ(s.strip_gap[1], 4.5);
}

// The reference layout: both pairs meet 2.300748 at the same gap, and the
// window, having scrolled at its bottom row, shows the last trials of the
// second pair with the cursor on a blank bottom row.
TEST_F(GapSearchWindow, ReferenceCaseScrollsAndConverges) {
  DesignState s = reference_layout();
  int bad = 0;
  ASSERT_TRUE(compute_strip_widths(s, bad));
  const GapSearchResult r = search_gaps(s, &progress);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.trials % 2, 0);
  const int per_pair = r.trials / 2;
  ASSERT_GE(per_pair, 7);  // more lines than the window holds
  EXPECT_EQ(s.strip_gap[1], s.strip_gap[2]);
  EXPECT_EQ(s.strip_gap[3], SENTINEL);
  for (int i = 1; i <= 2; ++i) {
    const double wh_mean = (s.strip_width[i] + s.strip_width[i + 1]) / 2 / s.h_mm;
    EXPECT_LT(std::fabs(interp(wh_mean, s.strip_gap[i] / s.h_mm) - 2.300748), GAP_TOLERANCE);
  }

  EXPECT_EQ(window_line(screen, 22), padded(""));
  EXPECT_EQ(screen.cursor_row(), 22);
  EXPECT_EQ(screen.cursor_col(), 30);
  EXPECT_EQ(window_line(screen, 21), padded(textui::real_to_text(s.strip_gap[2] / s.h_mm, 8, 4)));
  // Rows 15..21 hold passes per_pair-6 .. per_pair: steps of 8 / 2^(pass).
  for (int row = 15; row <= 20; ++row) {
    const int pass = per_pair - (21 - row) + 1;  // pass of the trial on row + 1
    const double a = std::stod(window_line(screen, row));
    const double b = std::stod(window_line(screen, row + 1));
    EXPECT_NEAR(std::fabs(b - a), 8.0 / std::ldexp(1.0, pass), 1.01e-4) << "row " << row;
  }
  expect_frame_intact();
}

// Zero bandwidth asks for no coupling at all: the interval is drawn to
// S/h = 8 until it can no longer shrink (53 trials from 4, one ulp of
// [4, 8) being 2^-50), and no gap is written.
TEST_F(GapSearchWindow, ZeroTargetFailsTowardsWide) {
  DesignState s = reference_layout();
  s.c_mut[1] = s.c_mut[2] = 0.0;
  int bad = 0;
  ASSERT_TRUE(compute_strip_widths(s, bad));
  const GapSearchResult r = search_gaps(s, &progress);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.pair, 1);
  EXPECT_EQ(r.direction, GapDirection::towards_wide);
  EXPECT_EQ(r.trials, 53);
  EXPECT_EQ(window_line(screen, 21), padded("  8.0000"));
  EXPECT_EQ(s.strip_gap[1], SENTINEL);
  EXPECT_EQ(s.strip_gap[2], SENTINEL);
  expect_frame_intact();
}

// Very narrow strips: the table's extrapolation crosses zero below S/h = 8,
// yet a zero target is still not met.
TEST_F(GapSearchWindow, ZeroTargetNotMetByNegativeExtrapolation) {
  DesignState s = pair_at(0.1, 0.0);
  ASSERT_LT(interp(0.1, 8.0), 0.0);
  const GapSearchResult r = search_gaps(s, &progress);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.direction, GapDirection::towards_wide);
  EXPECT_LE(r.trials, SH_PASS_MAX);
  EXPECT_EQ(s.strip_gap[1], SENTINEL);
}

// A coupling stronger than the table's peak: the interval is drawn to 0,
// the search gives up after its bound, and later pairs are not searched.
TEST_F(GapSearchWindow, TooStrongFailsTowardsNarrowAtItsPair) {
  DesignState s;
  s.n_sections = 4;
  s.h_mm = 1.5;
  s.eeff_res = 1.0;
  for (int i = 1; i <= 4; ++i) s.strip_width[i] = 3.0;  // w/h = 2
  s.c_mut[1] = interp(2.0, 4.0) / TABLE_UNIT;            // met at once
  s.c_mut[2] = 20.0 / TABLE_UNIT;                        // above 16.86
  s.c_mut[3] = interp(2.0, 4.0) / TABLE_UNIT;
  s.strip_gap.fill(SENTINEL);
  const GapSearchResult r = search_gaps(s, &progress);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.pair, 2);
  EXPECT_EQ(r.direction, GapDirection::towards_narrow);
  EXPECT_EQ(r.trials, 1 + SH_PASS_MAX);
  EXPECT_EQ(window_line(screen, 21), padded("  0.0000"));
  EXPECT_EQ(s.strip_gap[1], 6.0);
  EXPECT_EQ(s.strip_gap[2], SENTINEL);
  EXPECT_EQ(s.strip_gap[3], SENTINEL);
}

}  // namespace
}  // namespace lorvexad
