#include "design/microstrip.h"

#include <cmath>

#include <gtest/gtest.h>

#include "design/design_state.h"

namespace lorvexad {
namespace {

struct LineCase {
  double h_mm, z0_ohm;
  double width_mm, eps_eff;  // six decimals
};

// Both width branches and the narrow-strip permittivity correction.
const LineCase LINES[] = {
    {1.5, 37.5, 4.238234, 3.729461},   // wide
    {1.5, 50.0, 2.685500, 3.584594},   // narrow
    {1.5, 10.0, 22.395427, 4.314709},  // wide, far
    {1.5, 150.0, 0.144012, 3.132933},  // narrow, u < 1
    {1.0, 100.0, 0.398693, 3.268876},  // narrow, u < 1
};

TEST(Microstrip, SynthesisTable) {
  for (const auto& c : LINES) {
    SCOPED_TRACE(testing::Message() << "h " << c.h_mm << " Z0 " << c.z0_ohm);
    double eps_eff = 0, width_mm = 0;
    synthesize_microstrip(ER_SUBSTRATE, c.h_mm, c.z0_ohm, eps_eff, width_mm);
    EXPECT_NEAR(width_mm, c.width_mm, 6e-7);
    EXPECT_NEAR(eps_eff, c.eps_eff, 6e-7);
  }
}

// The branches switch at A = 1.52 (Z0 = 47.7162 ohm for er = 4.8), where
// they disagree slightly: W/h 1.937453 on the wide side, 1.934797 on the
// narrow side.
TEST(Microstrip, WidthStepsAtTheBranchThreshold) {
  double eps = 0, below = 0, above = 0;
  synthesize_microstrip(ER_SUBSTRATE, 1.0, 47.71615, eps, below);
  synthesize_microstrip(ER_SUBSTRATE, 1.0, 47.71625, eps, above);
  EXPECT_NEAR(below, 1.937453, 2e-5);
  EXPECT_NEAR(above, 1.934797, 2e-5);
  EXPECT_GT(below - above, 0.002);
}

TEST(Microstrip, WidthScalesWithThicknessPermittivityDoesNot) {
  for (double z0 : {12.0, 37.5, 47.0, 48.5, 90.0, 150.0}) {
    double e1 = 0, w1 = 0, e3 = 0, w3 = 0;
    synthesize_microstrip(ER_SUBSTRATE, 0.5, z0, e1, w1);
    synthesize_microstrip(ER_SUBSTRATE, 7.5, z0, e3, w3);
    EXPECT_NEAR(w3, 15.0 * w1, 1e-12 * w3) << z0;
    EXPECT_NEAR(e3, e1, 1e-14) << z0;
  }
}

TEST(Microstrip, ElementaryFunctions) {
  EXPECT_NEAR(tangent(0.5), 0.546302, 5e-7);
  EXPECT_NEAR(csch(1.0), 0.850918, 5e-7);
  EXPECT_NEAR(coth(1.0), 1.313035, 5e-7);
  for (double x : {0.01, 0.3, 1.0, 4.0}) {
    EXPECT_DOUBLE_EQ(csch(-x), -csch(x)) << x;
    EXPECT_DOUBLE_EQ(coth(-x), -coth(x)) << x;
  }
}

}  // namespace
}  // namespace lorvexad
