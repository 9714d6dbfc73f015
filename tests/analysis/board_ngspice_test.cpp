// The board model against ngspice: the same elements (board_elements of the
// exported geometry) as an ngspice netlist — the coupled lines as the LC
// ladder of 160 cells, the via row as coupled inductors, the lands, stubs
// and feeds as lossless T lines, Cs with its parallel resistance, ESL and
// return as R, L, C — a 1 V source behind R_source at the input feed's board
// end and R_load at the output's. Lossless lines: |S21| within 0.05 dB and
// its phase within 0.5° where above −30 dB, within 0.5 dB below, and |S11|
// within 0.01 (the ladder's own discretisation, as in the ladder test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "analysis/board_model.h"
#include "ladder_netlist.h"
#include "line_fixtures.h"

namespace {

constexpr int CELLS = 160;
constexpr double C0 = 299792458.0;

std::string t_line(const std::string& name, const std::string& a, const std::string& b,
                   const analysis::LineSection& s) {
  std::ostringstream o;
  o.precision(12);
  o << "T" << name << " " << a << " 0 " << b << " 0 Z0=" << s.z0_ohm
    << " TD=" << s.length_m * std::sqrt(s.eeff) / C0 << "\n";
  return o.str();
}

std::string board_netlist(const board::BoardGeometry& g, const analysis::BoardElements& e,
                          const analysis::CapacitanceMatrices& m, const std::vector<double>& f_hz,
                          const std::string& out) {
  const board::FilterLayout& l = g.layout;
  const int n = l.n();
  const analysis_test::Ladder lad = analysis_test::ladder_rows(
      l.length_mm * 1e-3, {e.port[0].tap_m, e.port[1].tap_m}, CELLS, false);
  const int rows = lad.rows();
  std::ostringstream net;
  net.precision(12);
  net << "comb-line board\n";
  analysis_test::write_ladder(net, lad, m);
  // The short: the via row and the bar's sections, one inductance matrix.
  for (int i = 0; i < n; ++i) net << "LS" << i << " " << lad.node(i, 0) << " 0 " << e.short_h(i, i) << "\n";
  for (int i = 0; i < n; ++i)
    for (int k = i + 1; k < n; ++k)
      net << "KS" << i << "_" << k << " LS" << i << " LS" << k << " "
          << e.short_h(i, k) / std::sqrt(e.short_h(i, i) * e.short_h(k, k)) << "\n";
  // The capacitor as mounted.
  for (int i = 0; i < n; ++i) {
    const analysis::StripEnds& s = e.ends[static_cast<std::size_t>(i)];
    const std::string top = lad.node(i, rows), c = "c" + std::to_string(i),
                      o = "o" + std::to_string(i), mid = "m" + std::to_string(i);
    net << "CST" << i << " " << top << " 0 " << s.step_f << "\n";
    net << t_line("L" + std::to_string(i), top, c, s.land);
    net << t_line("S" + std::to_string(i), c, o, s.stub);
    net << "RO" << i << " " << o << " 0 1e12\n";
    net << "CC" << i << " " << c << " " << mid << " " << l.cs_of(i) * 1e-12 << "\n";
    if (s.cs_g_s > 0.0) net << "RC" << i << " " << c << " " << mid << " " << 1.0 / s.cs_g_s << "\n";
    net << "LC" << i << " " << mid << " 0 " << e.esl_h + s.return_h << "\n";
  }
  // The taps, the T-junctions and the feeds to the board edge.
  std::string edge[2];
  for (int p = 0; p < 2; ++p) {
    const analysis::FeedElements& f = e.port[p];
    const std::string tap = lad.node(f.line, lad.row_at(f.tap_m));
    edge[p] = "e" + std::to_string(p);
    net << "CT" << p << " " << tap << " 0 " << f.tee_f << "\n";
    net << t_line("F" + std::to_string(p), tap, edge[p], f.feed);
  }
  net << "VS s 0 DC 0 AC 1\n";
  net << "RS s " << edge[0] << " " << e.port[0].r_ohm << "\n";
  net << "RL " << edge[1] << " 0 " << e.port[1].r_ohm << "\n";
  net << ".control\n";
  net << "ac lin " << f_hz.size() << " " << f_hz.front() << " " << f_hz.back() << "\n";
  net << "wrdata " << out << " v(" << edge[0] << ") v(" << edge[1] << ")\n";
  net << "quit\n.endc\n.end\n";
  return net.str();
}

struct BoardCase {
  const char* name;
  int n;
  std::vector<double> mutual_pf;
  double h1_mm, hn_mm, r_source, r_load, esl_nh, cap_q;
  std::vector<double> cs_strip_pf;  // empty: 2.5 pF on every strip
};

void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

class NgspiceBoard : public testing::TestWithParam<BoardCase> {};

TEST_P(NgspiceBoard, BoardModelAgreesWithTheNetlist) {
  if (!analysis_test::have_ngspice()) GTEST_SKIP() << "ngspice is not installed: the board comparison is not run";
  const BoardCase& c = GetParam();
  const auto m = analysis_test::coupled_matrices(c.n, c.mutual_pf);
  auto l = analysis_test::layout(c.n, 20.5, 2.5, c.h1_mm, c.hn_mm, c.r_source, c.r_load);
  l.cs_strip_pf = c.cs_strip_pf;
  board::Substrate sub;  // glass-epoxy, 1.5 mm; the lines lossless: no tan δ, no thickness
  sub.tand = 0.0;
  sub.copper_um = 0.0;
  const board::BoardGeometry g = board::build_geometry(l, sub, board::BoardOptions{});
  analysis::AnalysisSettings st;
  st.cs_esl_nh = c.esl_nh;
  st.cap_q = c.cap_q;
  st.cap_q_at_mhz = 1000.0;
  const analysis::BoardElements e = analysis::board_elements(g, st);
  const auto f_hz = analysis::linear_sweep_hz(0.5e9, 1.4e9, 31);

  const analysis_test::NgspiceRun run =
      analysis_test::run_ngspice([&](const std::string& out) { return board_netlist(g, e, m, f_hz, out); });
  ASSERT_EQ(run.v2.size(), f_hz.size()) << "ngspice failed or wrote too little; see " << run.dir;
  const auto sp = analysis::board_sparameters(g, m, run.f_hz, st);
  const int above = analysis_test::expect_agreement(run, sp, c.r_source, c.r_load);
  EXPECT_GE(above, 5) << "too few points in the pass band to judge it";
  if (!HasFailure()) std::filesystem::remove_all(run.dir);
}

const BoardCase BOARD_CASES[] = {
    {"n3_equal_ports_ideal_cs", 3, {12.0, 12.0}, 3.0, 3.0, 50.0, 50.0, 0.0, INFINITY, {}},
    {"n3_unequal_ports_esl_q", 3, {12.0, 9.0}, 2.5, 4.5, 25.0, 50.0, 1.0, 100.0, {}},
    {"n4_esl", 4, {12.0, 9.0, 12.0}, 3.0, 3.5, 50.0, 50.0, 0.8, INFINITY, {}},
    // A stuffed board: each strip's own Cs (and its Q's resistance).
    {"n3_cs_per_strip_q", 3, {12.0, 9.0}, 3.0, 3.0, 50.0, 50.0, 0.8, 200.0, {2.3, 2.6, 2.45}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NgspiceBoard, testing::ValuesIn(BOARD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
