// The field solver against the literature's closed forms, its own mesh refinement,
// and the invariants of a Maxwell capacitance matrix.
#include "analysis/cross_section.h"

#include <cmath>

#include <gtest/gtest.h>

#include "analysis/closed_forms.h"

namespace analysis {
namespace {

CrossSection strips(double er, double h_mm, std::vector<double> w, std::vector<double> s,
                    double t_mm = 0.0) {
  CrossSection xs;
  xs.er = er;
  xs.h_mm = h_mm;
  xs.t_mm = t_mm;
  xs.width_mm = std::move(w);
  xs.gap_mm = std::move(s);
  return xs;
}

// Hammerstad-Jensen 1980 (zero thickness): Z0 and eeff within 0.5 %.
TEST(CrossSectionTest, SingleLineMatchesHammerstadJensen) {
  for (double er : {2.2, 4.8, 10.0}) {
    for (double u : {0.1, 0.3, 1.0, 3.0, 10.0}) {
      SCOPED_TRACE(testing::Message() << "er " << er << ", w/h " << u);
      const auto c = solve_cross_section(strips(er, 1.5, {u * 1.5}, {}));
      ASSERT_EQ(c.c_f_per_m.rows(), 1);
      const LineFigures ref = hammerstad_jensen(u, er);
      EXPECT_NEAR(line_impedance_ohm(c.c_f_per_m(0, 0), c.c_air_f_per_m(0, 0)) / ref.z0_ohm,
                  1.0, 0.005);
      EXPECT_NEAR(effective_permittivity(c.c_f_per_m(0, 0), c.c_air_f_per_m(0, 0)) / ref.eeff,
                  1.0, 0.005);
    }
  }
}

// Kirschning-Jansen 1984 (zero thickness, er 4.8): Z0e and Z0o within 2 %.
TEST(CrossSectionTest, CoupledPairMatchesKirschningJansen) {
  constexpr double C0 = 299792458.0;
  const double er = 4.8, h = 1.5;
  for (double u : {0.5, 1.0, 2.0}) {
    for (double g : {0.1, 0.3, 0.7, 1.2, 2.0}) {
      SCOPED_TRACE(testing::Message() << "w/h " << u << ", s/h " << g);
      const auto c = solve_cross_section(strips(er, h, {u * h, u * h}, {g * h}));
      ASSERT_EQ(c.c_f_per_m.rows(), 2);
      // Per line: even mode C11 + C12, odd mode C11 - C12 (C12 < 0).
      const double ce = c.c_f_per_m(0, 0) + c.c_f_per_m(0, 1);
      const double co = c.c_f_per_m(0, 0) - c.c_f_per_m(0, 1);
      const double ce_air = c.c_air_f_per_m(0, 0) + c.c_air_f_per_m(0, 1);
      const double co_air = c.c_air_f_per_m(0, 0) - c.c_air_f_per_m(0, 1);
      const CoupledFigures ref = kirschning_jansen(u, g, er);
      EXPECT_NEAR(1.0 / (C0 * std::sqrt(ce * ce_air)) / ref.z0e_ohm, 1.0, 0.02);
      EXPECT_NEAR(1.0 / (C0 * std::sqrt(co * co_air)) / ref.z0o_ohm, 1.0, 0.02);
    }
  }
}

// A finer mesh than the default moves the self and the neighbours' mutual
// capacitances by less than 0.2 %.
TEST(CrossSectionTest, RefiningTheMeshChangesLittle) {
  MeshOptions finer = fine_mesh();
  finer.cells_per_h *= 1.5;
  finer.edge_cell_h /= 1.5;
  finer.growth = 1.0 + (finer.growth - 1.0) / 1.5;
  finer.far_h *= 1.5;
  const std::vector<CrossSection> cases = {
      strips(4.8, 1.5, {2.5}, {}),
      strips(4.8, 1.5, {1.0, 2.0, 1.5}, {0.3, 1.2}),
      strips(10.0, 0.8, {0.4, 0.4}, {0.2}),
      strips(4.8, 1.5, {1.2, 1.2}, {0.3}, 0.035),
  };
  for (const CrossSection& xs : cases) {
    const auto a = solve_cross_section(xs);
    const auto b = solve_cross_section(xs, finer);
    const int n = static_cast<int>(xs.width_mm.size());
    ASSERT_EQ(a.c_f_per_m.rows(), n);
    for (int i = 0; i < n; ++i) {
      for (int j = std::max(0, i - 1); j <= std::min(n - 1, i + 1); ++j) {
        SCOPED_TRACE(testing::Message() << "strips " << n << ", C" << i + 1 << j + 1);
        EXPECT_NEAR(b.c_f_per_m(i, j) / a.c_f_per_m(i, j), 1.0, 0.002);
        EXPECT_NEAR(b.c_air_f_per_m(i, j) / a.c_air_f_per_m(i, j), 1.0, 0.002);
      }
    }
  }
}

TEST(CrossSectionTest, MatricesHaveMaxwellFormAndMirrorWithTheLayout) {
  const CrossSection xs = strips(4.8, 1.5, {1.0, 2.4, 0.6, 1.8}, {0.3, 1.1, 0.5}, 0.035);
  const CrossSection mirrored = strips(4.8, 1.5, {1.8, 0.6, 2.4, 1.0}, {0.5, 1.1, 0.3}, 0.035);
  const auto c = solve_cross_section(xs, coarse_mesh());
  const auto m = solve_cross_section(mirrored, coarse_mesh());
  const int n = 4;
  ASSERT_EQ(c.c_f_per_m.rows(), n);
  ASSERT_EQ(m.c_f_per_m.rows(), n);
  for (const Eigen::MatrixXd* mat : {&c.c_f_per_m, &c.c_air_f_per_m}) {
    for (int i = 0; i < n; ++i) {
      double off = 0.0;
      for (int j = 0; j < n; ++j) {
        EXPECT_NEAR((*mat)(i, j), (*mat)(j, i), 1e-9 * (*mat)(i, i));
        if (j != i) {
          EXPECT_LT((*mat)(i, j), 0.0);
          off += std::fabs((*mat)(i, j));
        }
      }
      EXPECT_GT((*mat)(i, i), off) << "row " << i;
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      EXPECT_NEAR(m.c_f_per_m(n - 1 - i, n - 1 - j), c.c_f_per_m(i, j), 1e-3 * c.c_f_per_m(i, i));
      EXPECT_NEAR(m.c_air_f_per_m(n - 1 - i, n - 1 - j), c.c_air_f_per_m(i, j),
                  1e-3 * c.c_air_f_per_m(i, i));
    }
  // The substrate adds capacitance everywhere on the diagonal.
  for (int i = 0; i < n; ++i) EXPECT_GT(c.c_f_per_m(i, i), c.c_air_f_per_m(i, i));
}

TEST(CrossSectionTest, ThicknessRaisesTheCapacitances) {
  const auto thin = solve_cross_section(strips(4.8, 1.5, {1.0, 1.0}, {0.3}));
  const auto thick = solve_cross_section(strips(4.8, 1.5, {1.0, 1.0}, {0.3}, 0.07));
  ASSERT_EQ(thin.c_f_per_m.rows(), 2);
  ASSERT_EQ(thick.c_f_per_m.rows(), 2);
  EXPECT_GT(thick.c_f_per_m(0, 0), thin.c_f_per_m(0, 0));
  EXPECT_GT(thick.c_air_f_per_m(0, 0), thin.c_air_f_per_m(0, 0));
  // The side walls facing across the gap raise the coupling most of all.
  EXPECT_GT(-thick.c_f_per_m(0, 1), -thin.c_f_per_m(0, 1));
  // Hammerstad-Jensen's thickness correction, within 1 %.
  const auto one = solve_cross_section(strips(4.8, 1.5, {1.5}, {}, 0.07));
  const LineFigures ref = hammerstad_jensen(1.0, 4.8, 0.07 / 1.5);
  EXPECT_NEAR(line_impedance_ohm(one.c_f_per_m(0, 0), one.c_air_f_per_m(0, 0)) / ref.z0_ohm, 1.0,
              0.01);
}

// On a planned mesh the matrices follow a gap smoothly: over 50 steps of 4 um no
// second difference exceeds a twentieth of the first (a fresh mesh per layout changes
// its cell counts inside this range and jumps by several steps' worth). The plan
// reproduces its own layout's solution exactly and a plan that does not fit is ignored.
TEST(CrossSectionTest, PlannedMeshIsSmoothInTheDimensions) {
  const CrossSection base = strips(4.8, 1.5, {2.5, 2.0, 2.0}, {0.9, 1.2}, 0.035);
  const MeshOptions mesh = coarse_mesh();
  const MeshPlan plan = plan_mesh(base, mesh);
  EXPECT_EQ(solve_cross_section(base, mesh, plan).c_f_per_m, solve_cross_section(base, mesh).c_f_per_m);
  const CrossSection other = strips(4.8, 1.5, {2.5, 2.0}, {0.9}, 0.035);
  EXPECT_EQ(solve_cross_section(other, mesh, plan).c_f_per_m, solve_cross_section(other, mesh).c_f_per_m);

  std::vector<double> c11, c12;
  for (int k = 0; k <= 50; ++k) {
    CrossSection xs = base;
    xs.gap_mm[0] = 0.8 + 0.004 * k;
    const auto c = solve_cross_section(xs, mesh, plan);
    ASSERT_EQ(c.c_f_per_m.rows(), 3);
    c11.push_back(c.c_f_per_m(0, 0));
    c12.push_back(c.c_f_per_m(0, 1));
  }
  for (const std::vector<double>* v : {&c11, &c12}) {
    const double first = std::fabs(v->back() - v->front()) / 50.0;
    for (int k = 1; k < 50; ++k)
      EXPECT_LT(std::fabs((*v)[k + 1] - 2.0 * (*v)[k] + (*v)[k - 1]), first / 20.0) << "step " << k;
  }
}

// The ends of the accepted ranges still mesh: a gap of 1e-3 h, strips as thick as
// the slab, a 200 h wide strip (near a parallel-plate capacitor, er w / h).
TEST(CrossSectionTest, ExtremeAcceptedLayoutsGiveMaxwellMatrices) {
  const CrossSection cases[] = {
      strips(4.8, 1.5, {1.5, 1.5}, {0.0015}),
      strips(4.8, 1.5, {1.0, 2.0}, {0.5}, 1.5),
      strips(4.8, 1.5, {0.0015, 0.0015}, {300.0}, 0.0015),
  };
  for (const CrossSection& xs : cases) {
    ASSERT_EQ(check_cross_section(xs), CrossSectionCheck::ok);
    const auto c = solve_cross_section(xs, coarse_mesh());
    ASSERT_EQ(c.c_f_per_m.rows(), 2);
    ASSERT_TRUE(c.c_f_per_m.allFinite() && c.c_air_f_per_m.allFinite());
    EXPECT_GT(c.c_f_per_m(0, 0), -c.c_f_per_m(0, 1));
    EXPECT_LT(c.c_f_per_m(0, 1), 0.0);
  }
  const auto wide = solve_cross_section(strips(4.8, 1.5, {300.0}, {}), coarse_mesh());
  ASSERT_EQ(wide.c_f_per_m.rows(), 1);
  const double plate = 8.8541878128e-12 * 4.8 * 200.0;
  EXPECT_GT(wide.c_f_per_m(0, 0), plate);
  EXPECT_LT(wide.c_f_per_m(0, 0), 1.03 * plate);
}

TEST(CrossSectionTest, BadInputIsRejectedWithoutASolution) {
  struct Case {
    CrossSection xs;
    CrossSectionCheck why;
  };
  const Case cases[] = {
      {strips(4.8, 1.5, {}, {}), CrossSectionCheck::no_strips},
      {strips(4.8, 1.5, {1.0, 1.0}, {}), CrossSectionCheck::gap_count},
      {strips(4.8, 1.5, {1.0, -1.0}, {0.5}), CrossSectionCheck::bad_width},
      {strips(4.8, 1.5, {1.0, 0.0}, {0.5}), CrossSectionCheck::bad_width},
      {strips(4.8, 1.5, {1.0, 893000.0}, {0.5}), CrossSectionCheck::bad_width},
      {strips(4.8, 1.5, {1.0, 5e-154}, {0.5}), CrossSectionCheck::bad_width},
      {strips(4.8, 1.5, {1.0, NAN}, {0.5}), CrossSectionCheck::bad_width},
      {strips(4.8, 1.5, {1.0, 1.0}, {-0.1}), CrossSectionCheck::bad_gap},
      {strips(4.8, 1.5, {1.0, 1.0}, {0.0}), CrossSectionCheck::bad_gap},
      {strips(0.5, 1.5, {1.0}, {}), CrossSectionCheck::bad_substrate},
      {strips(4.8, 0.0, {1.0}, {}), CrossSectionCheck::bad_substrate},
      {strips(4.8, 1.5, {1.0}, {}, -0.01), CrossSectionCheck::bad_thickness},
      {strips(4.8, 1.5, std::vector<double>(40, 1.0), std::vector<double>(39, 1.0)),
       CrossSectionCheck::too_many_strips},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_cross_section(c.xs), c.why);
    const auto m = solve_cross_section(c.xs, coarse_mesh());
    EXPECT_EQ(m.c_f_per_m.size(), 0);
    EXPECT_EQ(m.c_air_f_per_m.size(), 0);
  }
  MeshOptions broken = coarse_mesh();
  broken.growth = 1.0;
  EXPECT_EQ(solve_cross_section(strips(4.8, 1.5, {1.0}, {}), broken).c_f_per_m.size(), 0);
}

}  // namespace
}  // namespace analysis
