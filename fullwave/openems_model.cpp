/*
 * Turns a board's geometry, a requested band and the run options into the JSON model a Python
 * script solves, and puts model, script and README into one folder. model_json takes the cell
 * sizes from mesh_rule, scales pulse and sweep by the band's centre f0, and stores two
 * descriptions of the same board, as drawn and idealised; the "model" entry says which one
 * applies. write_model serialises that JSON, clears the probes of an earlier run and then replaces
 * the folder through open, write and commit, in that order.
 */
#include "fullwave/openems_model.h"

#include <algorithm>
#include <cmath>

#include <dirent.h>
#include <sys/stat.h>

#include "analysis/cross_section.h"
#include "analysis/network.h"
#include "design/microstrip.h"
#include "platform/files/safe_write.h"
#include "run_openems_text.h"

namespace fullwave {
namespace {

using json = nlohmann::ordered_json;
using layout_export::Rect;

// Corner order is x0, y0, x1, y1 in mm. Ports, walls and the idealised capacitors use the same
// form with two equal coordinates, which makes the rectangle a line.
json rect(const Rect& r) { return json::array({r.x0_mm, r.y0_mm, r.x1_mm, r.y1_mm}); }

json copper(const char* name, const Rect& r, bool priority) {
  return {{"name", name}, {"rect", rect(r)}, {"priority", priority}};
}

// The excitation's band: a Gaussian pulse whose spectrum covers the sweep,
// f0/2 and 2·f0 with room (openEMS: centre ± width at −20 dB).
constexpr double EXCITE_CENTRE = 1.25, EXCITE_WIDTH = 1.05;
// Both ranges are multiples of f0, and the sweep must stay inside the pulse's band. With f0 = 1000
// MHz the pulse spans 1250 ± 1050, so 200 to 2300 MHz, and the sweep 300 to 2200 MHz, 100 MHz
// inside at either end.
constexpr double SWEEP_START = 0.3, SWEEP_STOP = 2.2;
constexpr int SWEEP_POINTS = 1001;


// The board as drawn, taken from the geometry's own rectangles. An ordered_json object keeps its
// members in a vector, so adding a key can move the earlier values: the references cu, vias and
// caps must be finished with before the next b["..."] is created.
json exported_board(const layout_export::BoardGeometry& g, const ModelOptions& o) {
  json b;
  json& cu = b["copper"] = json::array();
  // Only the strips get priority; the bar, lands, tabs and feeds are written with false.
  for (std::size_t k = 0; k < g.strips.size(); ++k) cu.push_back(copper("strip", g.strips[k], true));
  cu.push_back(copper("ground bar", g.ground_bar, false));
  for (const auto& c : g.caps) {
    cu.push_back(copper("Cs land", c.strip_land, false));
    cu.push_back(copper("Cs ground land", c.ground_land, false));
    cu.push_back(copper("via tab", c.via_tab, false));
  }
  cu.push_back(copper("input feed", g.input.copper, false));
  cu.push_back(copper("output feed", g.output.copper, false));
  json& vias = b["vias"] = json::array();
  for (const auto& v : g.vias()) vias.push_back({{"x", v.x_mm}, {"y", v.y_mm}, {"drill_mm", g.via_drill_mm}});
  json& caps = b["caps"] = json::array();
  for (std::size_t k = 0; k < g.caps.size(); ++k) {
    const auto& c = g.caps[k];
    // Across the gap between the two lands, as wide as the lands, in the
    // copper's plane; the part's body above it is not drawn.
    const Rect gap{c.strip_land.x0_mm, c.strip_land.y1_mm, c.strip_land.x1_mm, c.ground_land.y0_mm};
    // Strips are numbered from 1 here, while k counts from 0. JSON has no infinity, so an ideal
    // capacitor's infinite Q is written as null.
    caps.push_back({{"strip", k + 1}, {"rect", rect(gap)}, {"direction", "y"},
                    {"c_pf", g.layout.cs_pf}, {"q", std::isfinite(o.cs_q) ? json(o.cs_q) : json(nullptr)}});
  }
  // The ports at the feeds' board ends, ground plane to feed.
  const Rect& in = g.input.copper;
  const Rect& out = g.output.copper;
  // Each port is a line of zero width in x, at the input feed's x0 edge and the output feed's x1
  // edge, as long in y as the feed is wide.
  b["ports"] = json::array(
      {{{"number", 1}, {"r_ohm", g.input.r_ohm}, {"rect", rect({in.x0_mm, in.y0_mm, in.x0_mm, in.y1_mm})}},
       {{"number", 2}, {"r_ohm", g.output.r_ohm}, {"rect", rect({out.x1_mm, out.y0_mm, out.x1_mm, out.y1_mm})}}});
  // The grounding here comes from the vias, so the list is empty; the key is still written, so
  // that both boards carry the same five keys.
  b["walls"] = json::array();
  return b;
}

// The strips alone, with the bar, lands, feeds and vias replaced by ideal elements. It writes the
// same keys as exported_board and is bound by the same rule on references into b.
json idealised_board(const layout_export::BoardGeometry& g, const ModelOptions& o) {
  json b;
  json& cu = b["copper"] = json::array();
  for (const Rect& s : g.strips) cu.push_back(copper("strip", s, true));
  b["vias"] = json::array();
  // The wall runs from the last strip's x0 to the first strip's x1, so the strips are expected in
  // order of falling x, and at least one must exist for back() and front().
  const double x0 = g.strips.back().x0_mm, x1 = g.strips.front().x1_mm;
  b["walls"] = json::array({{{"name", "short"}, {"rect", rect({x0, g.bar_edge_y_mm, x1, g.bar_edge_y_mm})}}});
  json& caps = b["caps"] = json::array();
  for (std::size_t k = 0; k < g.strips.size(); ++k) {
    const Rect& s = g.strips[k];
    // One capacitor per strip, a line across the strip's width at its open end, directed along z
    // to ground instead of along y across a gap.
    caps.push_back({{"strip", k + 1},
                    {"rect", rect({s.x0_mm, g.open_end_y_mm, s.x1_mm, g.open_end_y_mm})},
                    {"direction", "z"},
                    {"c_pf", g.layout.cs_pf},
                    {"q", std::isfinite(o.cs_q) ? json(o.cs_q) : json(nullptr)}});
  }
  // No feed is drawn in this model, so the port's length in y is worked out from the substrate and
  // the port's resistance.
  const double w_in = board::feed_width_mm(g.substrate, g.input.r_ohm);
  const double w_out = board::feed_width_mm(g.substrate, g.output.r_ohm);
  // Tap heights count from the bar's edge, and the port is centred on them: edge at 2 mm, tap 5 mm
  // and width 3 mm give a port from y = 5.5 to 8.5.
  const double y_in = g.bar_edge_y_mm + g.input.tap_mm, y_out = g.bar_edge_y_mm + g.output.tap_mm;
  const double xin = g.strips.back().x0_mm, xout = g.strips.front().x1_mm;
  b["ports"] = json::array(
      {{{"number", 1}, {"r_ohm", g.input.r_ohm}, {"rect", rect({xin, y_in - w_in / 2, xin, y_in + w_in / 2})}},
       {{"number", 2}, {"r_ohm", g.output.r_ohm}, {"rect", rect({xout, y_out - w_out / 2, xout, y_out + w_out / 2})}}});
  return b;
}

}  // namespace

const char* mesh_level_name(MeshLevel m) {
  switch (m) {
    case MeshLevel::coarse: return "coarse";
    case MeshLevel::normal: return "normal";
    case MeshLevel::fine: return "fine";
  }
  // Reached only with a value outside the enumerators.
  return "normal";
}

// The name is also a key: model_json stores the boards under "exported" and "idealised", and
// run_model looks the ports up under the name in "model". Changing a word here means changing it
// there.
const char* model_kind_name(ModelKind k) { return k == ModelKind::idealised ? "idealised" : "exported"; }

// The copper cell is the smallest of three limits. For the normal level, f0 = 1000 MHz, er = 4 and
// a narrowest strip of 1.2 mm these are 0.5, 1.2 / 3 = 0.4 and 65.2 / 30 = 2.17 mm, so 0.4 mm is
// used and the merging distance becomes 0.1 mm.
MeshRule mesh_rule(MeshLevel level, const layout_export::BoardGeometry& g, double f0_mhz) {
  // Per level: the copper cell's ceiling, the cells across the narrowest
  // strip, the cells per guided wavelength at the excitation's top, the
  // cells through the substrate and the end criterion.
  struct Level { double cell_mm; int per_width; int per_wavelength; int substrate; double end_db; };
  // Normal and fine end at the same −40 dB and differ in their cells; coarse stops earlier, at −30
  // dB.
  const Level l = level == MeshLevel::coarse   ? Level{0.8, 2, 20, 3, -30.0}
                  : level == MeshLevel::normal ? Level{0.5, 3, 30, 4, -40.0}
                                               : Level{0.33, 4, 40, 6, -40.0};
  double w_min = 1e9;
  for (const Rect& s : g.strips) w_min = std::min(w_min, s.width_mm());
  // The wavelengths are taken at the pulse's upper edge, 2.3·f0, where they are shortest. Dividing
  // by the root of the full er gives a shorter wave than a microstrip has, whose field lies partly
  // in air, so the limit errs towards finer cells.
  const double f_top_hz = (EXCITE_CENTRE + EXCITE_WIDTH) * f0_mhz * 1e6;
  const double lambda0_top_mm = analysis::C0_M_PER_S / f_top_hz * 1e3;
  const double lambda_g_mm = lambda0_top_mm / std::sqrt(g.substrate.er);
  MeshRule r;
  r.copper_cell_mm = std::min({l.cell_mm, w_min / l.per_width, lambda_g_mm / l.per_wavelength});
  r.air_cell_mm = lambda0_top_mm / 20.0;
  r.min_cell_mm = r.copper_cell_mm / 4.0;
  // An eighth of the free-space wavelength at f0, but at least 8 mm: 37.5 mm at 1000 MHz, with the
  // floor taking over above about 4.7 GHz.
  r.air_margin_mm = std::max(8.0, analysis::C0_M_PER_S / (f0_mhz * 1e6) * 1e3 / 8.0);
  r.substrate_cells = l.substrate;
  r.end_criterion_db = l.end_db;
  r.max_timesteps = 600000;
  return r;
}

json model_json(const layout_export::BoardGeometry& g, const analysis::RequestedBand& band,
                const ModelOptions& o) {
  // The one f0 for mesh, pulse and sweep; they must share it for the ratios between them to hold.
  const double f0 = analysis::centre_mhz(band);
  MeshRule m = mesh_rule(o.mesh, g, f0);
  // Replaces the level's own criterion only; the cell sizes stay those of the level.
  if (o.end_criterion_db) m.end_criterion_db = *o.end_criterion_db;
  json j;
  j["format"] = "lorvexad-openems-1";
  j["units"] = "mm";
  j["comment"] = o.comment;
  j["model"] = model_kind_name(o.kind);
  j["substrate"] = {{"er", g.substrate.er}, {"h_mm", g.substrate.h_mm},
                    {"tand", o.lossless ? 0.0 : g.substrate.tand}};
  j["lossless"] = o.lossless;
  // A copper thickness of zero also selects PEC, since a sheet's resistance is one over
  // conductivity times thickness. Conductivity and thickness are written in either case.
  const bool pec = o.lossless || g.substrate.copper_um <= 0.0;
  j["copper"] = {{"model", pec ? "pec" : "sheet"},
                 {"sigma_s_per_m", analysis::SIGMA_COPPER_S_PER_M},
                 {"thickness_um", g.substrate.copper_um}};
  // openEMS 0.0.35 keeps a lumped R and C and ignores an L: the part's ESL
  // is not in the model, as --cs-esl-nh 0 asks.
  j["cs_esl_nh"] = 0.0;
  j["outline"] = rect(g.outline);
  j["ground_plane"] = rect(layout_export::bottom_plane(g));
  // The response is a single character and is wrapped in a string because the JSON library would
  // store a bare char as a number.
  j["band"] = {{"response", std::string(1, band.response)}, {"n", band.n},
               {"ripple_db", band.ripple_db}, {"f_low_mhz", band.f_low_mhz},
               {"f_high_mhz", band.f_high_mhz}, {"f0_mhz", f0}};
  j["excitation"] = {{"f_centre_mhz", EXCITE_CENTRE * f0}, {"f_width_mhz", EXCITE_WIDTH * f0}};
  j["sweep"] = {{"f_start_mhz", SWEEP_START * f0}, {"f_stop_mhz", SWEEP_STOP * f0},
                {"points", SWEEP_POINTS}};
  j["mesh"] = {{"level", mesh_level_name(o.mesh)}, {"copper_cell_mm", m.copper_cell_mm},
               {"air_cell_mm", m.air_cell_mm}, {"min_cell_mm", m.min_cell_mm},
               {"air_margin_mm", m.air_margin_mm}, {"substrate_cells", m.substrate_cells},
               {"ratio", m.ratio}};
  j["boundary"] = "MUR";
  j["end_criterion_db"] = m.end_criterion_db;
  j["max_timesteps"] = m.max_timesteps;
  j["touchstone"] = MODEL_TOUCHSTONE;
  j["touchstone_format"] = {
      {"version", o.touchstone.version},
      {"reference_ohm", o.touchstone.reference_ohm ? json(*o.touchstone.reference_ohm) : json(nullptr)}};
  // Both boards are written whatever o.kind is, so both need geometry they can be built from.
  j["exported"] = exported_board(g, o);
  j["idealised"] = idealised_board(g, o);
  return j;
}

// Built on the first call and kept until the program ends, so the reference stays valid.
const std::string& model_script() {
  static const std::string text = RUN_OPENEMS_PY;
  return text;
}

namespace {

// File names and options are typed out in this text, not taken from the MODEL_ constants, so a
// renamed file has to be changed here too.
const char* const MODEL_README_TEXT =
    "The full-wave model of a lorvexad board for openEMS 0.0.35 (Debian: openems,\n"
    "python3-openems).\n"
    "\n"
    "  /usr/bin/python3 run_openems.py --threads 4 --progress\n"
    "\n"
    "meshes the board by the rule in board.json, refuses a Cs that openEMS would\n"
    "skip, runs the FDTD with port 1 excited and writes lorvexad-fullwave.s2p and\n"
    "result.json here (the fields' probes go to sim/). --dry-run prints the mesh\n"
    "and checks the model without running it. The model holds the top copper as\n"
    "sheets (PEC or copper's conductivity), the ground plane as the Gerber draws it,\n"
    "the vias as PEC squares of the drill's side, the substrate, each Cs as a lumped R || C across\n"
    "its lands' gap, lumped ports at the feeds' board ends and a Mur absorbing\n"
    "boundary; it leaves out the part's ESL (--cs-esl-nh 0), its body, solder\n"
    "mask, connectors and the copper's thickness in the fields.\n";

}  // namespace

namespace {

// A run leaves its probes in dir/sim; in a folder that holds a model it is
// the model's own and goes before the folder is replaced.
void remove_run_probes(const std::string& dir) {
  struct stat st {};
  // Without a regular board.json the folder is not taken for a model's, and its sim/ is left
  // alone.
  if (::stat((dir + "/" + MODEL_JSON).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::string sim = dir + "/sim";
  DIR* d = ::opendir(sim.c_str());
  if (d == nullptr) return;
  // Names are gathered first and deleted after the listing is closed, so the directory does not
  // change while it is read.
  std::vector<std::string> names;
  bool files_only = true;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat entry {};
    // lstat judges a link itself, not its target: one link or subdirectory in sim/ is enough to
    // keep the whole of it.
    if (::lstat((sim + "/" + n).c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) files_only = false;
    names.push_back(n);
  }
  ::closedir(d);
  if (!files_only) return;
  for (const std::string& n : names) ::unlink((sim + "/" + n).c_str());
  ::rmdir(sim.c_str());
}

}  // namespace

// `failed` names the folder from the start, so an error from open reports it; success clears it.
int write_model(const std::string& dir, const json& model, std::string& failed) {
  failed = dir;
  // Serialising comes before any change on disk: dump throws on a string that is not UTF-8, and
  // the old folder is then untouched.
  const std::vector<std::pair<std::string, std::string>> files = {
      {MODEL_JSON, model.dump(1) + "\n"},
      {MODEL_SCRIPT, model_script()},
      {MODEL_README, MODEL_README_TEXT},
  };
  // The names an existing folder may hold, half-written .tmp outputs included. A new output of the
  // script has to be added here.
  const std::vector<std::string> owned = {MODEL_JSON, MODEL_SCRIPT, MODEL_README, MODEL_TOUCHSTONE,
                                          std::string(MODEL_TOUCHSTONE) + ".tmp", MODEL_RESULT,
                                          std::string(MODEL_RESULT) + ".tmp", "engine.json"};
  // Must precede open: sim/ is not among the owned names.
  remove_run_probes(dir);
  lorvexad::FolderReplacement folder;
  if (const int err = folder.open(dir, owned); err != 0) return err;
  if (const int err = folder.write(files, lorvexad::posix_file_ops(), failed); err != 0) return err;
  if (const int err = folder.commit(); err != 0) return err;
  lorvexad::sync_directory(folder.folder());
  failed.clear();
  return 0;
}

}  // namespace fullwave
