// The classic coupled-line table against the field solution of two zero-thickness
// strips on er 4.8 (the solver is the independent tool). At every knot with
// s/h <= 5.3 the table agrees with the solution within 25 % when its values are
// read in pF/m, and is 7 to 13 times the solution in the 1e-11 F/m the design's
// gap target is expressed in.
#include <gtest/gtest.h>

#include "analysis/cross_section.h"
#include "design/coupled_lines.h"

namespace analysis {
namespace {

TEST(CoupledTableTest, TableValuesAreMutualCapacitanceInPicofaradsPerMetre) {
  using namespace lorvexad;
  const double h_mm = 1.5;
  for (int i = 0; i < WH_KNOT_COUNT; ++i) {
    for (int j = 0; j < SH_KNOT_COUNT; ++j) {
      const double wh = WH_KNOTS[i], sh = SH_KNOTS[j];
      if (sh > 5.3) continue;  // the table falls away from the field beyond its last but one column
      SCOPED_TRACE(testing::Message() << "w/h " << wh << ", s/h " << sh);
      CrossSection xs;
      xs.er = 4.8;
      xs.h_mm = h_mm;
      xs.width_mm = {wh * h_mm, wh * h_mm};
      xs.gap_mm = {sh * h_mm};
      const auto c = solve_cross_section(xs);
      ASSERT_EQ(c.c_f_per_m.rows(), 2);
      const double field_f_per_m = -c.c_f_per_m(0, 1);
      const double table = interp_mutual_cap(WH_KNOT_COUNT, SH_KNOT_COUNT, WH_KNOTS, SH_KNOTS,
                                             MUTUAL_CAP_TABLE, wh, sh);
      const double ratio_pf = table * 1e-12 / field_f_per_m;
      const double ratio_1e11 = table * 1e-11 / field_f_per_m;
      EXPECT_GT(ratio_pf, 0.8);
      EXPECT_LT(ratio_pf, 1.25);
      EXPECT_GT(ratio_1e11, 7.0);
      EXPECT_LT(ratio_1e11, 13.0);
    }
  }
}

}  // namespace
}  // namespace analysis
