// The coupled end regions (analysis/board_ends.h): with uncoupled matrices
// they are the default model's single lines, strip by strip; on two strips
// they are the even and odd modes' single chains (the symmetric pair's
// closed form, Matthaei, Young & Jones §5.05); and they are reciprocal,
// lossless and mirror-symmetric as the board is.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "analysis/board_ends.h"
#include "analysis/board_model.h"

namespace {

using cd = std::complex<double>;
constexpr double C0 = 299792458.0;

// Board B of the full-wave targets: N = 4, W 2.1 mm, gaps 1.8/2.3/1.8 mm,
// L 9.3 mm, h 0.8 mm, Cs 1.22 pF, 0805 lands.
board::BoardGeometry thin_board(int n = 4) {
  board::FilterLayout l;
  l.width_mm.assign(static_cast<std::size_t>(n), 2.1);
  l.gap_mm = n == 4 ? std::vector<double>{1.8, 2.3, 1.8} : std::vector<double>(static_cast<std::size_t>(n - 1), 1.8);
  l.length_mm = 9.3;
  l.cs_pf = 1.22;
  l.tap_h1_mm = l.tap_hn_mm = 1.6;
  board::Substrate sub;
  sub.h_mm = 0.8;
  return board::build_geometry(l, sub, board::BoardOptions{});
}

// A single lossless line closed by y_load: Y0·(yL + j·Y0·tan βl)/(Y0 + j·yL·tan βl).
cd line_input(double z0, double eeff, double len_m, double f, cd y_load) {
  const cd t(0.0, std::tan(2.0 * std::numbers::pi * f * std::sqrt(eeff) / C0 * len_m));
  const double y0 = 1.0 / z0;
  return y0 * (y_load + y0 * t) / (y0 + y_load * t);
}

// One strip's end as the default model chains it: the step, the land to
// its centre, there the open rest of the land and Cs with its ESL and a
// return inductance l_ret_h to ground.
cd single_chain(double z0, double eeff, const analysis::StripEnds& e, double esl_h, double l_ret_h, double f) {
  const double w = 2.0 * std::numbers::pi * f;
  const cd y_cs = 1.0 / (1.0 / cd(0.0, w * e.cs_f) + cd(0.0, w * (esl_h + l_ret_h)));
  const cd y_centre = y_cs + line_input(z0, eeff, e.stub.length_m, f, 0.0);
  return cd(0.0, w * e.step_f) + line_input(z0, eeff, e.land.length_m, f, y_centre);
}

analysis::AnalysisSettings lossless_settings() {
  analysis::AnalysisSettings st;
  st.lossless = true;
  st.cs_esl_nh = 0.8;
  return st;
}

// The single lands' matrices give back the default model's ends: diagonal,
// each strip its own chain with its return (ground land, tab and via),
// to rounding (1e-9 relative), across the band and near the ends' own
// resonance.
TEST(CoupledEnds, UncoupledMatricesAreTheSingleLines) {
  const board::BoardGeometry g = thin_board();
  const analysis::BoardElements el = analysis::board_elements(g, lossless_settings());
  const analysis::CoupledEnds ends(g, el, analysis::uncoupled_end_matrices(g));
  ASSERT_TRUE(ends.ok());
  const analysis::LineSection land = analysis::microstrip_section(g.caps[0].strip_land.width_mm(), 1.0, g.substrate);
  for (double f : {0.3e9, 1.0e9, 2.1e9, 4.0e9, 6.3e9}) {
    const Eigen::MatrixXcd y = ends.top_admittance(f);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 4; ++k) {
        const auto& e = el.ends[static_cast<std::size_t>(i)];
        const cd want = i == k ? single_chain(land.z0_ohm, land.eeff, e, el.esl_h, e.return_h, f) : 0.0;
        EXPECT_LE(std::abs(y(i, k) - want), 1e-9 * std::abs(y(i, i))) << f << " Hz, " << i << "," << k;
      }
  }
}

// Land matrices that are no lines' (a mode of negative or vanishing
// capacitance, the substrate's or the air's) make no end network.
TEST(CoupledEnds, MatricesOfNoLinesMakeNoNetwork) {
  const board::BoardGeometry g = thin_board(2);
  const analysis::BoardElements el = analysis::board_elements(g, lossless_settings());
  const analysis::EndMatrices good = analysis::uncoupled_end_matrices(g);
  ASSERT_TRUE(analysis::CoupledEnds(g, el, good).ok());
  const Eigen::Matrix2d odd{{1.0, 1.5}, {1.5, 1.0}};  // eigenvalues 2.5 and −0.5
  for (const bool in_air : {false, true}) {
    analysis::EndMatrices bad = good;
    Eigen::MatrixXd& m = in_air ? bad.land.c_air_f_per_m : bad.land.c_f_per_m;
    m = m(0, 0) * odd;
    EXPECT_FALSE(analysis::CoupledEnds(g, el, bad).ok()) << (in_air ? "C_air" : "C");
  }
}

// Two strips: the field-solved pair against its even and odd modes, each a
// single chain of the mode's line (C ± Cm with the substrate and in air)
// and return (L ± M of the ground lands, tabs and vias), to 1e-9 relative.
TEST(CoupledEnds, PairIsItsEvenAndOddModes) {
  const board::BoardGeometry g = thin_board(2);
  const analysis::BoardElements el = analysis::board_elements(g, lossless_settings());
  const analysis::EndMatrices m = analysis::end_matrices(g);
  ASSERT_EQ(m.land.c_f_per_m.rows(), 2);
  const analysis::CoupledEnds ends(g, el, m);
  ASSERT_TRUE(ends.ok());
  const Eigen::MatrixXd& c = m.land.c_f_per_m;
  const Eigen::MatrixXd& ca = m.land.c_air_f_per_m;
  const Eigen::MatrixXd& lr = ends.return_h();
  EXPECT_LT(c(0, 1), 0.0);   // Maxwell's mutual terms
  EXPECT_GT(lr(0, 1), 0.0);  // the returns' mutual inductance
  for (double f : {0.5e9, 2.1e9, 5.0e9}) {
    cd mode[2];
    for (int p = 0; p < 2; ++p) {
      const double sign = p == 0 ? 1.0 : -1.0;
      const double cm = c(0, 0) + sign * c(0, 1), cam = ca(0, 0) + sign * ca(0, 1);
      const double z0 = 1.0 / (C0 * std::sqrt(cm * cam)), eeff = cm / cam;
      mode[p] = single_chain(z0, eeff, el.ends[0], el.esl_h, lr(0, 0) + sign * lr(0, 1), f);
    }
    const Eigen::MatrixXcd y = ends.top_admittance(f);
    const double scale = std::abs(y(0, 0));
    EXPECT_LE(std::abs(y(0, 0) - 0.5 * (mode[0] + mode[1])), 1e-9 * scale) << f;
    EXPECT_LE(std::abs(y(0, 1) - 0.5 * (mode[0] - mode[1])), 1e-9 * scale) << f;
    EXPECT_LE(std::abs(y(1, 1) - y(0, 0)), 1e-9 * scale) << f;
  }
}

// Board B's ends: reciprocal (Y = Yᵀ), lossless (Y imaginary), mirror
// symmetric (the board is), the neighbours coupled and the far strips less
// so; and the whole board with them lossless and reciprocal.
TEST(CoupledEnds, ThinBoardIsReciprocalLosslessAndMirrored) {
  const board::BoardGeometry g = thin_board();
  const analysis::AnalysisSettings st = lossless_settings();
  const analysis::CoupledEnds ends(g, analysis::board_elements(g, st), analysis::end_matrices(g));
  ASSERT_TRUE(ends.ok());
  for (double f : {1.0e9, 2.1e9, 3.5e9}) {
    const Eigen::MatrixXcd y = ends.top_admittance(f);
    const double scale = y.cwiseAbs().maxCoeff();
    EXPECT_LE((y - y.transpose()).cwiseAbs().maxCoeff(), 1e-9 * scale) << f;
    EXPECT_LE(y.real().cwiseAbs().maxCoeff(), 1e-9 * scale) << f;
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 4; ++k) EXPECT_LE(std::abs(y(i, k) - y(3 - i, 3 - k)), 1e-6 * scale) << f;
    EXPECT_GT(std::abs(y(0, 1)), 1e-4 * std::abs(y(0, 0))) << f;
    EXPECT_GT(std::abs(y(0, 1)), std::abs(y(0, 3))) << f;
  }
  analysis::AnalysisSettings on = st;
  on.coupled_ends = true;
  EXPECT_TRUE(analysis::ends_coupled(g, on));
  EXPECT_FALSE(analysis::ends_coupled(g, st));
  const analysis::CapacitanceMatrices lines = analysis::solve_cross_section(
      analysis::CrossSection{4.8, 0.8, 0.035, {2.1, 2.1, 2.1, 2.1}, {1.8, 2.3, 1.8}}, analysis::coarse_mesh());
  const std::vector<double> f_hz = analysis::linear_sweep_hz(1.5e9, 2.7e9, 25);
  const analysis::SParameters sp = analysis::board_sparameters(g, lines, f_hz, on);
  const analysis::SParameters general = analysis::BoardNetwork(g, lines, on, analysis::BoardSolve::general).sparameters(f_hz);
  const analysis::SParameters single = analysis::board_sparameters(g, lines, f_hz, st);
  ASSERT_EQ(sp.s.size(), 25u);
  ASSERT_EQ(general.s.size(), 25u);
  ASSERT_EQ(single.s.size(), 25u);
  double moved = 0.0;
  for (std::size_t i = 0; i < sp.s.size(); ++i) {
    const Eigen::Matrix2cd& s = sp.s[i];
    EXPECT_NEAR(std::norm(s(0, 0)) + std::norm(s(1, 0)), 1.0, 1e-9);
    EXPECT_NEAR(std::abs(s(0, 1) - s(1, 0)), 0.0, 1e-9);
    // Every solve path holds the coupled ends, and they change the board.
    EXPECT_LE((s - general.s[i]).cwiseAbs().maxCoeff(), 1e-9) << f_hz[i];
    moved = std::max(moved, std::abs(s(1, 0) - single.s[i](1, 0)));
  }
  EXPECT_GT(moved, 0.01);
}

// Lands that overlap their neighbours' (strips closer than a land's width,
// a board the export refuses) make no cross-section: the ends stay single,
// the board's response is the default model's, and the model says it took
// them single.
TEST(CoupledEnds, OverlappingLandsStaySingle) {
  board::FilterLayout l;
  l.width_mm = {0.6, 0.6, 0.6};
  l.gap_mm = {0.3, 0.3};  // centre pitch 0.9 mm, 0805 lands 1.45 mm wide
  l.length_mm = 9.0;
  l.cs_pf = 1.0;
  l.tap_h1_mm = l.tap_hn_mm = 2.0;
  board::Substrate sub;
  sub.h_mm = 0.8;
  const board::BoardGeometry g = board::build_geometry(l, sub, board::BoardOptions{});
  EXPECT_EQ(analysis::end_matrices(g).land.c_f_per_m.size(), 0);
  analysis::AnalysisSettings st = lossless_settings(), on = st;
  on.coupled_ends = true;
  EXPECT_FALSE(analysis::ends_coupled(g, on));
  const analysis::CapacitanceMatrices lines = analysis::solve_cross_section(
      analysis::CrossSection{4.8, 0.8, 0.035, {0.6, 0.6, 0.6}, {0.3, 0.3}}, analysis::coarse_mesh());
  const std::vector<double> f_hz = analysis::linear_sweep_hz(1.0e9, 4.0e9, 7);
  const analysis::SParameters a = analysis::board_sparameters(g, lines, f_hz, st);
  const analysis::SParameters b = analysis::board_sparameters(g, lines, f_hz, on);
  ASSERT_EQ(a.s.size(), 7u);
  ASSERT_EQ(b.s.size(), 7u);
  for (std::size_t i = 0; i < a.s.size(); ++i) EXPECT_EQ(a.s[i], b.s[i]) << f_hz[i];
}

}  // namespace
