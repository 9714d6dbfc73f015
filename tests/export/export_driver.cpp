// Writes the export files of two layouts for the Python tests that read
// them back with gerbv, KiCad's pcbnew module and an XML parser:
//   export_driver OUT_DIR
// makes OUT_DIR/<case>/{gerber/, lib.pretty/<case>.kicad_mod, <case>.svg,
// layout.json} for the cases "hand" (known round values) and "classic" (a
// completed classic design: loaded at both ends, N = 3, Chebyshev 0.5 dB,
// 900..1100 MHz, the other inputs at their start values).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "board/filter_layout.h"
#include "design/engine.h"
#include "export/layout_export.h"
#include "tests/support/design_inputs.h"

namespace fs = std::filesystem;
using namespace layout_export;

namespace {

board::FilterLayout hand_layout() {
  board::FilterLayout l;
  l.width_mm = {3.0, 2.5, 3.5, 2.0};  // strip 1 .. strip 4
  l.gap_mm = {0.5, 1.0, 0.75};
  l.length_mm = 12.0;
  l.tap_h1_mm = 3.0;
  l.tap_hn_mm = 4.5;
  l.cs_pf = 2.2;
  l.r_source_ohm = 75.0;
  l.r_load_ohm = 50.0;
  return l;
}

bool classic_layout(board::FilterLayout& out) {
  test_support::Inputs worked = test_support::worked_example();
  worked.len_mm = 0.0;
  lorvexad::DesignState s = test_support::prepared_state(worked);
  s.len_mm = lorvexad::offered_length_mm(s);  // the form's offer, unrounded
  if (lorvexad::run_design(s, nullptr).status != lorvexad::DesignStatus::completed) return false;
  out = board::layout_from_design(s);
  return true;
}

bool write_case(const fs::path& root, const std::string& name, const board::FilterLayout& layout,
                const ExportOptions& options) {
  const board::Substrate substrate;  // glass-epoxy, h 1.5 mm
  const BoardGeometry g = build_geometry(layout, substrate, options);
  const fs::path dir = root / name;
  fs::create_directories(dir / "lib.pretty");
  for (const WriteResult& r :
       {write_gerber((dir / "gerber").string(), g, "N=" + std::to_string(layout.n()) + " 900-1100 MHz"),
        write_kicad_footprint((dir / "lib.pretty" / (name + ".kicad_mod")).string(), g),
        write_svg((dir / (name + ".svg")).string(), g)}) {
    if (r.err != 0) {
      std::fprintf(stderr, "%s: error %d\n", r.path.c_str(), r.err);
      return false;
    }
  }
  // The design's values as the tests compare them (inputs of the export).
  nlohmann::json j;
  j["width_mm"] = layout.width_mm;
  j["gap_mm"] = layout.gap_mm;
  j["length_mm"] = layout.length_mm;
  j["tap_h1_mm"] = layout.tap_h1_mm;
  j["tap_hn_mm"] = layout.tap_hn_mm;
  j["r_source_ohm"] = layout.r_source_ohm;
  j["r_load_ohm"] = layout.r_load_ohm;
  j["er"] = substrate.er;
  j["h_mm"] = substrate.h_mm;
  j["via_drill_mm"] = options.via_drill_mm;
  j["via_pitch_mm"] = options.via_pitch_mm;
  j["margin_mm"] = options.margin_mm;
  j["cap"] = cap_size_name(options.cap);
  std::ofstream(dir / "layout.json") << j.dump(2) << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: export_driver OUT_DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  ExportOptions hand_options;
  hand_options.via_drill_mm = 0.5;
  hand_options.via_pitch_mm = 1.25;
  hand_options.cap = CapSize::c0603;
  hand_options.margin_mm = 4.0;
  if (!write_case(root, "hand", hand_layout(), hand_options)) return 1;

  board::FilterLayout classic;
  if (!classic_layout(classic)) {
    std::fprintf(stderr, "the classic design did not complete\n");
    return 1;
  }
  if (!write_case(root, "classic", classic, ExportOptions{})) return 1;
  return 0;
}
