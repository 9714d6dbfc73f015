// The board model's elements against references outside the code: the via
// by Goldfarb & Pucel's closed form and the mutual inductance by Neumann's
// integral, the open end by Kirschning, Jansen & Koster's formula, each
// evaluated separately (Python 3 with scipy, the values below) and the
// open end also against Hammerstad & Bekkadal's older formula; and the
// whole board network: lossless means no power lost, and reciprocal.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/board_model.h"
#include "board/board_geometry.h"
#include "line_fixtures.h"

namespace {

// Goldfarb & Pucel 1991, L = μ0/2π·[h·ln((h + √(r² + h²))/r) + 1.5·(r − √(r² + h²))],
// evaluated in Python (math, double precision): the letter's range of
// substrates, 0.1–0.635 mm, and the boards here, 1.5–1.6 mm.
TEST(BoardElements, ViaInductanceIsGoldfarbPucel) {
  struct Case {
    double h_mm, r_mm, l_nh;
  } cases[] = {
      {0.1, 0.05, 0.010331689841079357},  {0.2, 0.1, 0.020663379682158714},
      {0.635, 0.2, 0.09806683010517692},  {1.5, 0.2, 0.41975721304265656},
      {1.6, 0.3, 0.36189106768186907},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(analysis::via_inductance_nh(c.h_mm, c.r_mm), c.l_nh, 1e-12 + 1e-9 * c.l_nh)
        << c.h_mm << " mm, r " << c.r_mm << " mm";
}

// Two parallel filaments of length h, s apart: Neumann's integral
// μ0/4π·∫∫ dz dz'/√(s² + (z − z')²) by scipy's dblquad (relative error
// 1e-12), to 1e-7 relative.
TEST(BoardElements, ViaMutualInductanceIsNeumannsIntegral) {
  struct Case {
    double h_mm, s_mm, m_nh;
  } cases[] = {
      {1.5, 1.0, 0.19787383763973387},
      {1.5, 3.0, 0.07354315426794414},
      {0.8, 0.5, 0.11115770982364814},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(analysis::via_mutual_nh(c.h_mm, c.s_mm), c.m_nh, 1e-7 * c.m_nh)
        << c.h_mm << " mm apart " << c.s_mm;
}

// Kirschning, Jansen & Koster 1981 (ξ1..ξ5 with Hammerstad-Jensen's static
// εeff) evaluated in Python; and within 7 % of Hammerstad & Bekkadal's
// Δl/h = 0.412·(εeff + 0.3)(u + 0.264)/((εeff − 0.258)(u + 0.8)) for
// u ≤ 2, where that older formula holds (it is known to fall short for
// wide lines; the Python evaluation differs from it by up to 6 % there).
TEST(BoardElements, OpenEndExtensionIsKirschningJansenKoster) {
  struct Case {
    double er, u, h_mm, dl_mm;
  } cases[] = {
      {2.2, 0.3, 0.8, 0.2194177183805926},   {4.8, 1.0, 1.5, 0.5130694875530176},
      {4.8, 2.0, 1.5, 0.6016119276365384},   {10.2, 0.6, 0.635, 0.17663152229884674},
      {3.55, 5.0, 1.0, 0.5114430717055594},
  };
  for (const Case& c : cases) {
    const double dl = analysis::open_end_extension_mm(c.u * c.h_mm, c.h_mm, c.er);
    EXPECT_NEAR(dl, c.dl_mm, 1e-9 * c.dl_mm) << "er " << c.er << ", u " << c.u;
    if (c.u <= 2.0) {
      const double e = analysis::microstrip_section(c.u * c.h_mm, 1.0, board::Substrate{c.er, c.h_mm}).eeff;
      const double hb = 0.412 * (e + 0.3) * (c.u + 0.264) / ((e - 0.258) * (c.u + 0.8)) * c.h_mm;
      EXPECT_NEAR(dl / hb, 1.0, 0.07) << "er " << c.er << ", u " << c.u;
    }
  }
}

board::FilterLayout fixture_layout(int n) {
  return analysis_test::layout(n, 20.5, 3.0, 3.0, 4.0, 50.0, 50.0);
}

// Lossless and reciprocal: |S11|² + |S21|² = 1 and S12 = S21 at every
// frequency, for equal and unequal ports, with an ESL and a Q-free Cs, and
// taps apart, on one row, on the bar's edge and at the open end.
TEST(BoardModel, LosslessBoardKeepsPowerAndIsReciprocal) {
  const struct {
    double r_source, tap_1, tap_n;
  } cases[] = {{50.0, 3.0, 4.0}, {25.0, 3.0, 4.0}, {50.0, 5.0, 5.0}, {50.0, 0.0, 20.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r_source << " ohm, taps " << c.tap_1 << " / " << c.tap_n);
    board::FilterLayout l = fixture_layout(3);
    l.r_source_ohm = c.r_source;
    l.tap_h1_mm = c.tap_1;
    l.tap_hn_mm = c.tap_n;
    const auto m = analysis_test::coupled_matrices(3, {12.0, 12.0});
    analysis::AnalysisSettings st;
    st.lossless = true;
    st.cs_esl_nh = 1.0;
    const auto sp = analysis::model_sparameters(l, board::Substrate{}, m,
                                                analysis::linear_sweep_hz(0.3e9, 2.5e9, 45), st);
    ASSERT_EQ(sp.s.size(), 45u);
    for (const auto& s : sp.s) {
      EXPECT_NEAR(std::norm(s(0, 0)) + std::norm(s(1, 0)), 1.0, 1e-9);
      EXPECT_NEAR(std::norm(s(1, 1)) + std::norm(s(0, 1)), 1.0, 1e-9);
      EXPECT_NEAR(std::abs(s(0, 1) - s(1, 0)), 0.0, 1e-9);
    }
  }
}

// A lossy Cs (Q 50 at 1 GHz) takes power, and more near the pass band.
TEST(BoardModel, CapacitorQTakesPower) {
  const board::FilterLayout l = fixture_layout(3);
  const auto m = analysis_test::coupled_matrices(3, {12.0, 12.0});
  analysis::AnalysisSettings st;
  st.lossless = false;
  st.cap_q = 50.0;
  st.cap_q_at_mhz = 1000.0;
  board::Substrate lossless_sub;
  lossless_sub.tand = 0.0;
  lossless_sub.copper_um = 0.0;
  const auto sp = analysis::model_sparameters(l, lossless_sub, m, {0.5e9, 1.0e9}, st);
  ASSERT_EQ(sp.s.size(), 2u);
  for (const auto& s : sp.s) EXPECT_LT(std::norm(s(0, 0)) + std::norm(s(1, 0)), 1.0 - 1e-6);
}

// The lossless board in real arithmetic against the general complex solve
// of the same network (BoardSolve::general, its loss switched off): the
// same algebra reordered, so the same S to rounding. Tolerance: 1e-12 of
// each entry's magnitude plus 1e-13 (the matrices' norm is 1 without loss),
// some thousand rounding units for the solves' and the trigonometry's
// amplification near the resonances. Boards of N 1, 2, 5 and 8 with the
// taps on different rows, on one row, on one node, on the bar and at the
// open ends, unequal ports and strips' Cs, up to 3.5 f0; the real solve
// must take 95 % of the points itself (it hands the general solve those
// near the resonances of its parts, up to 3.5 % here, most above 3 f0).
TEST(BoardModel, LosslessRealSolveMatchesGeneralSolve) {
  const struct {
    int n;
    double tap_1, tap_n, r_source, r_load;
    bool own_cs;
  } cases[] = {
      {1, 3.0, 4.0, 50.0, 50.0, false}, {1, 5.0, 5.0, 50.0, 50.0, false},
      {2, 3.0, 4.0, 50.0, 25.0, false}, {2, 0.0, 20.5, 50.0, 50.0, false},
      {5, 4.0, 4.0, 50.0, 50.0, true},  {5, 20.5, 20.5, 75.0, 50.0, false},
      {8, 2.5, 3.5, 50.0, 75.0, true},  {8, 0.0, 0.0, 50.0, 50.0, false},
  };
  const auto f = analysis::linear_sweep_hz(0.1e9, 4.5e9, 397);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.n << ", taps " << c.tap_1 << " / " << c.tap_n
                                    << ", ports " << c.r_source << " / " << c.r_load);
    board::FilterLayout l = analysis_test::layout(c.n, 20.5, 3.0, c.tap_1, c.tap_n, c.r_source, c.r_load);
    if (c.own_cs)
      for (int i = 0; i < c.n; ++i) l.cs_strip_pf.push_back(2.0 + 0.3 * i);
    const auto m = analysis_test::coupled_matrices(c.n, std::vector<double>(c.n - 1, 12.0));
    analysis::AnalysisSettings st;
    st.lossless = true;
    const board::BoardGeometry g = board::build_geometry(l, board::Substrate{}, st.board);
    analysis::BoardNetwork fast(g, m, st), general(g, m, st, analysis::BoardSolve::general);
    const auto a = fast.sparameters(f), b = general.sparameters(f);
    ASSERT_EQ(a.s.size(), f.size());
    ASSERT_EQ(b.s.size(), f.size());
    EXPECT_LE(fast.general_points(), static_cast<long>(f.size() / 20));
    EXPECT_EQ(general.general_points(), static_cast<long>(f.size()));
    for (std::size_t k = 0; k < f.size(); ++k)
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          const double err = std::abs(a.s[k](i, j) - b.s[k](i, j));
          EXPECT_LE(err, 1e-12 * std::abs(b.s[k](i, j)) + 1e-13) << f[k] << " Hz, S" << i + 1 << j + 1;
        }
  }
}

// The real solve is taken exactly when nothing is lossy: a board whose
// substrate and Cs have no loss takes it without the lossless setting, and
// a loss tangent, copper loss or a Q of Cs send every point to the general solve.
TEST(BoardModel, RealSolveOnlyWithoutLoss) {
  const board::FilterLayout l = fixture_layout(3);
  const auto m = analysis_test::coupled_matrices(3, {12.0, 12.0});
  const struct {
    double tand, copper_um, cap_q;
    bool real;
  } cases[] = {{0.0, 0.0, INFINITY, true}, {0.02, 0.0, INFINITY, false},
               {0.0, 35.0, INFINITY, false}, {0.0, 0.0, 100.0, false}};
  const auto f = analysis::linear_sweep_hz(0.5e9, 1.5e9, 11);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tan d " << c.tand << ", copper " << c.copper_um << " um, Q " << c.cap_q);
    board::Substrate sub;
    sub.tand = c.tand;
    sub.copper_um = c.copper_um;
    analysis::AnalysisSettings st;
    st.cap_q = c.cap_q;
    st.cap_q_at_mhz = 1000.0;
    analysis::BoardNetwork net(board::build_geometry(l, sub, st.board), m, st);
    ASSERT_EQ(net.sparameters(f).s.size(), f.size());
    EXPECT_EQ(net.general_points(), c.real ? 0 : static_cast<long>(f.size()));
  }
}

}  // namespace
