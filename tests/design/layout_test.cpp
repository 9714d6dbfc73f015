#include "design/layout.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "design/coupled_lines.h"
#include "design/microstrip.h"

namespace lorvexad {
namespace {

constexpr double SENTINEL = -3.5;
// Table unit per normalised capacitance at eeff = 1: 8.854e-12 F/m in 1e-11.
constexpr double TABLE_UNIT = 8.854e-12 * 1e11;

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

double width_for(double z_ohm, double h_mm) {
  double eps = 0, w = 0;
  synthesize_microstrip(ER_SUBSTRATE, h_mm, z_ohm, eps, w);
  return w;
}

TEST(StripWidths, ReferenceStripImpedances) {
  DesignState s = reference_layout();
  int bad = -1;
  ASSERT_TRUE(compute_strip_widths(s, bad));
  EXPECT_EQ(bad, 0);
  // Lone-line impedances 51.85425 and 78.51631 ohm.
  EXPECT_NEAR(s.strip_width[1], width_for(51.85425, 1.5), 1e-6 * s.strip_width[1]);
  EXPECT_NEAR(s.strip_width[2], width_for(78.51631, 1.5), 1e-6 * s.strip_width[2]);
  EXPECT_EQ(s.strip_width[3], s.strip_width[1]);
  EXPECT_EQ(s.strip_width[4], SENTINEL);
  EXPECT_EQ(s.strip_width[0], SENTINEL);
  EXPECT_EQ(s.eeff_res, 3.6);  // the resonator's permittivity stays
}

// Uncoupled strips (c_self = y_ratio c_scale) come out at z_res / 1.000591,
// since 3e8 * 376.7 * 8.854e-12 = 1.000591.
TEST(StripWidths, UncoupledStripIsTheResonatorLine) {
  for (double z_res : {10.0, 37.5, 90.0, 150.0}) {
    DesignState s;
    s.n_sections = 2;
    s.h_mm = 0.8;
    s.eeff_res = 3.3;
    s.r_load = 50;
    const double c_scale = 376.7 / s.r_load / std::sqrt(s.eeff_res);
    s.c_self[1] = s.c_self[2] = (s.r_load / z_res) * c_scale;
    int bad = -1;
    ASSERT_TRUE(compute_strip_widths(s, bad));
    EXPECT_NEAR(s.strip_width[1], width_for(z_res * 0.9994098, 0.8), 1e-6 * s.strip_width[1])
        << z_res;
  }
}

TEST(StripWidths, StripWithoutWidthStopsBeforeAnyWidth) {
  struct { double c1, c2, c3; int bad; } cases[] = {
      {3.0, 0.0, 3.0, 2}, {-1.0, 2.0, -1.0, 1}, {3.0, 2.0, -1e-9, 3}, {3.0, -2.0, 0.0, 2},
  };
  for (const auto& c : cases) {
    DesignState s = reference_layout();
    s.c_self[1] = c.c1;
    s.c_self[2] = c.c2;
    s.c_self[3] = c.c3;
    int bad = -1;
    EXPECT_FALSE(compute_strip_widths(s, bad));
    EXPECT_EQ(bad, c.bad);
    for (int i = 0; i < LINE_ARRAY_SIZE; ++i) EXPECT_EQ(s.strip_width[i], SENTINEL) << i;
  }
}

// A self capacitance just above zero: the lone line would need over 20 kohm
// and the width equation underflows to zero; that strip has no width.
TEST(StripWidths, VanishingWidthIsNoWidth) {
  DesignState s = reference_layout();
  s.c_self[2] = 0.01;  // 1 / (3e8 * 0.01 * sqrt 3.6 * 8.854e-12) = 19.8 kohm
  int bad = -1;
  EXPECT_FALSE(compute_strip_widths(s, bad));
  EXPECT_EQ(bad, 2);
  for (int i = 0; i < LINE_ARRAY_SIZE; ++i) EXPECT_EQ(s.strip_width[i], SENTINEL) << i;
}

// What the search reports, with no screen at all.
struct Recorder : GapProgress {
  struct Target { int pair; double c_mut, c_target; };
  std::vector<Target> targets;
  std::vector<std::pair<int, double>> trials;
  void target(int pair, double c_mut, double c_target) override {
    targets.push_back({pair, c_mut, c_target});
  }
  void trial(int pair, double sh) override { trials.emplace_back(pair, sh); }
};

// Two strips at w/h = 2 on 1.5 mm, eeff 1, whose target the table meets
// exactly at S/h = 3: trials 4 (too weak), 2 (too strong), then 3.
TEST(GapSearchReport, TargetThenEveryTrialInOrder) {
  DesignState s;
  s.n_sections = 2;
  s.h_mm = 1.5;
  s.eeff_res = 1.0;
  s.strip_width[1] = s.strip_width[2] = 3.0;
  s.c_mut[1] = interp(2.0, 3.0) / TABLE_UNIT;
  Recorder rec;
  const GapSearchResult r = search_gaps(s, &rec);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(rec.targets.size(), 1u);
  EXPECT_EQ(rec.targets[0].pair, 1);
  EXPECT_EQ(rec.targets[0].c_mut, s.c_mut[1]);
  EXPECT_NEAR(rec.targets[0].c_target, interp(2.0, 3.0), 1e-12);
  const std::vector<std::pair<int, double>> expected = {{1, 4.0}, {1, 2.0}, {1, 3.0}};
  EXPECT_EQ(rec.trials, expected);
  EXPECT_EQ(s.strip_gap[1], 4.5);

  // Without a progress the search is the same.
  DesignState quiet = s;
  quiet.strip_gap.fill(SENTINEL);
  const GapSearchResult q = search_gaps(quiet, nullptr);
  EXPECT_EQ(q.trials, 3);
  EXPECT_EQ(quiet.strip_gap[1], 4.5);
}

// The reference layout's two pairs report in pair order, each target before
// its trials, and a failing pair ends the reports.
TEST(GapSearchReport, PairsInOrderAndStopAtTheFailingPair) {
  DesignState s = reference_layout();
  int bad = 0;
  ASSERT_TRUE(compute_strip_widths(s, bad));
  Recorder rec;
  ASSERT_TRUE(search_gaps(s, &rec).ok);
  ASSERT_EQ(rec.targets.size(), 2u);
  EXPECT_EQ(rec.targets[0].pair, 1);
  EXPECT_EQ(rec.targets[1].pair, 2);
  ASSERT_FALSE(rec.trials.empty());
  EXPECT_EQ(rec.trials.front().first, 1);
  EXPECT_EQ(rec.trials.back().first, 2);
  EXPECT_EQ(rec.trials.back().second, s.strip_gap[2] / s.h_mm);

  DesignState zero = reference_layout();
  zero.c_mut[1] = zero.c_mut[2] = 0.0;
  ASSERT_TRUE(compute_strip_widths(zero, bad));
  Recorder failed;
  const GapSearchResult r = search_gaps(zero, &failed);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(failed.targets.size(), 1u);
  EXPECT_EQ(static_cast<int>(failed.trials.size()), r.trials);
}

}  // namespace
}  // namespace lorvexad
