// The board model with its end regions single (the default) and coupled
// (AnalysisSettings::coupled_ends) against full-wave runs of the same
// boards: the rms dB difference over the extraction window, and the
// correction the extraction fits on each model (do the coupling scales go
// to 1 and the end capacitances to 0 when the ends are coupled?).
//   ends_evidence [DIR] [NAME ...]
// DIR (default /work/fw-targets) holds NAME.fw.json (the program's JSON of
// the design with its full-wave run) and NAME.s2p (the run's Touchstone);
// NAMEs default to A B C D. Lossless, as the runs; the strips' matrices on
// the field solver's fine mesh, as --fullwave-tune takes them.
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/board_ends.h"
#include "analysis/board_model.h"
#include "analysis/response.h"
#include "analysis/touchstone.h"
#include "fullwave/extraction.h"

namespace {

using json = nlohmann::json;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Board {
  board::FilterLayout layout;
  board::Substrate substrate;
  analysis::AnalysisSettings settings;
  double f_low_mhz = 0.0, f_high_mhz = 0.0;
};

Board board_of(const json& d) {
  Board b;
  const json& in = d.at("inputs");
  const json& de = d.at("design");
  const json& st = d.at("response").at("settings");
  board::FilterLayout& l = b.layout;
  l.width_mm = de.at("strip_width_mm").get<std::vector<double>>();
  l.gap_mm = de.at("strip_gap_mm").get<std::vector<double>>();
  l.length_mm = in.at("length_mm").get<double>();
  l.tap_h1_mm = de.at("tap_h1_mm").get<double>();
  l.tap_hn_mm = de.at("tap_hn_mm").get<double>();
  l.cs_pf = de.at("cs_pf").get<double>();
  if (de.contains("cs_strip_pf") && de["cs_strip_pf"].is_array()) l.cs_strip_pf = de["cs_strip_pf"].get<std::vector<double>>();
  // Both ends loaded: both ports r_load; one end: port 1 has r_source.
  l.r_load_ohm = in.at("r_load_ohm").get<double>();
  l.r_source_ohm = in.at("termination").get<std::string>() == "2" ? l.r_load_ohm : in.at("r_source_ohm").get<double>();
  b.substrate.er = st.at("er").get<double>();
  b.substrate.h_mm = st.at("h_mm").get<double>();
  b.substrate.tand = st.at("tand").get<double>();
  b.substrate.copper_um = st.at("copper_um").get<double>();
  const std::string cap = st.at("cap_size").get<std::string>();
  b.settings.board.cap = cap == "0603" ? board::CapSize::c0603 : cap == "1206" ? board::CapSize::c1206 : board::CapSize::c0805;
  b.settings.board.via_drill_mm = st.at("via_drill_mm").get<double>();
  b.settings.board.via_pitch_mm = st.at("via_pitch_mm").get<double>();
  if (st.at("cs_esl_nh").is_number()) b.settings.cs_esl_nh = st["cs_esl_nh"].get<double>();
  b.settings.lossless = true;
  b.f_low_mhz = in.at("f_low_mhz").get<double>();
  b.f_high_mhz = in.at("f_high_mhz").get<double>();
  return b;
}

std::string edges_text(const analysis::SParameters& sp, const analysis::RequestedBand& band) {
  const analysis::ResponseFigures fig = analysis::response_figures(sp, band);
  char buf[64] = "none";
  if (fig.edges_3db_mhz) std::snprintf(buf, sizeof buf, "%.1f–%.1f", fig.edges_3db_mhz->first, fig.edges_3db_mhz->second);
  return buf;
}

// The end network's coupling of strips 1 and 2 at f, Im Y12 / Im Y11 (the
// sign tells its kind: negative for a mutual capacitance, positive for a
// mutual inductance): all coupled, the lands alone coupled (the returns'
// and vias' mutual terms dropped) and the returns alone.
void split_row(const std::string& name, const board::BoardGeometry& g, const analysis::AnalysisSettings& st,
               double f_hz) {
  const analysis::BoardElements el = analysis::board_elements(g, st);
  const analysis::EndMatrices full = analysis::end_matrices(g);
  const auto diagonal = [](const Eigen::MatrixXd& m) { return Eigen::MatrixXd(m.diagonal().asDiagonal()); };
  analysis::EndMatrices lands = full, returns = full;
  lands.return_h_per_m = diagonal(full.return_h_per_m);
  lands.via_h = diagonal(full.via_h);
  returns.land.c_f_per_m = diagonal(full.land.c_f_per_m);
  returns.land.c_air_f_per_m = diagonal(full.land.c_air_f_per_m);
  std::printf("| %s | %.1f |", name.c_str(), f_hz * 1e-6);
  for (const analysis::EndMatrices* m : std::array<const analysis::EndMatrices*, 3>{&full, &lands, &returns}) {
    const Eigen::MatrixXcd y = analysis::CoupledEnds(g, el, *m).top_admittance(f_hz);
    std::printf(" %+.4f |", y(0, 1).imag() / y(0, 0).imag());
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/work/fw-targets";
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
  if (names.empty()) names = {"A", "B", "C", "D"};
  std::vector<std::pair<std::string, Board>> boards;
  std::printf("| board | ends | −3 dB edges model, MHz | full-wave | rms before → after, dB | "
              "extracted correction |\n|---|---|---|---|---|---|\n");
  for (const std::string& name : names) {
    const std::string text = slurp(dir + "/" + name + ".fw.json"), s2p = slurp(dir + "/" + name + ".s2p");
    std::string error;
    const std::optional<analysis::SParameters> fw = analysis::parse_touchstone(s2p, error);
    if (text.empty() || !fw) {
      std::fprintf(stderr, "%s: cannot read %s/%s.fw.json or .s2p (%s)\n", name.c_str(), dir.c_str(), name.c_str(),
                   error.c_str());
      return 1;
    }
    Board b = board_of(json::parse(text));
    boards.push_back({name, b});
    const board::BoardGeometry g = board::build_geometry(b.layout, b.substrate, b.settings.board);
    const analysis::CapacitanceMatrices m =
        analysis::solve_cross_section(analysis::cross_section_of(b.layout, b.substrate));
    const fullwave::ExtractionWindow window = fullwave::extraction_window(b.f_low_mhz, b.f_high_mhz);
    const analysis::SParameters meas = analysis::renormalised(*fw, b.layout.r_source_ohm, b.layout.r_load_ohm);
    const json d = json::parse(text);
    const json& in = d.at("inputs");
    const analysis::RequestedBand band{in.at("response").get<std::string>()[0], b.layout.n(),
                                       in.at("ripple_db").is_number() ? in["ripple_db"].get<double>() : 0.0,
                                       b.f_low_mhz, b.f_high_mhz};
    const std::string fw_edges = edges_text(meas, band);
    const std::vector<double> f_hz = analysis::linear_sweep_hz(window.f_low_hz, window.f_high_hz, 2001);
    for (const bool coupled : {false, true}) {
      b.settings.coupled_ends = coupled;
      const std::string model_edges = edges_text(analysis::board_sparameters(g, m, f_hz, b.settings), band);
      const fullwave::Extraction e = fullwave::extract_correction(g, m, *fw, window, b.settings);
      std::printf("| %s | %s | %s | %s | %.2f → %.2f | %s |\n", name.c_str(), coupled ? "coupled" : "single",
                  model_edges.c_str(), fw_edges.c_str(), e.rms_before_db, e.rms_after_db,
                  e.ok ? fullwave::describe(e.correction).c_str() : "(extraction failed)");
      std::fflush(stdout);
    }
  }
  std::printf("\n| board | f0, MHz | Im Y12/Im Y11, all coupled | lands only | returns and vias only |\n"
              "|---|---|---|---|---|\n");
  for (const auto& [name, b] : boards)
    split_row(name, board::build_geometry(b.layout, b.substrate, b.settings.board), b.settings,
              1e6 * std::sqrt(b.f_low_mhz * b.f_high_mhz));
  return 0;
}
