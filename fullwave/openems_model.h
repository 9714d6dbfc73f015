// The exported board as an openEMS model: board.json (the geometry of the
// Gerber, the materials, the Cs, the ports, the mesh rule) and the Python
// script that meshes and runs it under Debian's python3-openems.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/ideal_response.h"
#include "analysis/touchstone.h"
#include "export/layout_export.h"

namespace fullwave {

// Graded meshes, coarse to fine: each finer level has smaller copper cells,
// more cells through the substrate and a lower end criterion.
enum class MeshLevel { coarse, normal, fine };
const char* mesh_level_name(MeshLevel);

// Which board the model holds: the one the export draws, or the analysis's
// own idealisations of it (strips alone, an ideal short wall at the ground
// bar's edge, each Cs from the strip's open end to ground, ports on the
// taps) to compare with the quasi-static network on its own terms.
enum class ModelKind { exported, idealised };
const char* model_kind_name(ModelKind);

struct ModelOptions {
  MeshLevel mesh = MeshLevel::normal;
  ModelKind kind = ModelKind::exported;
  bool lossless = false;  // PEC copper and a lossless substrate
  // Q of Cs at f0 as a resistance in parallel; infinity = ideal.
  double cs_q = std::numeric_limits<double>::infinity();
  // The end criterion in dB when not the level's own (two meshes compared
  // must end at the same energy, or the truncation enters the mesh error).
  std::optional<double> end_criterion_db;
  // Lines at the top of the Touchstone file: what was modelled.
  std::vector<std::string> comment;
  // How the script writes its Touchstone file (as analysis::format_touchstone).
  analysis::TouchstoneFormat touchstone;
};

// The mesh rule of a level for a board (mm), and the run's limits.
struct MeshRule {
  double copper_cell_mm = 0.0;  // largest cell over the copper, in x and y
  double air_cell_mm = 0.0;     // largest cell in the air around
  double min_cell_mm = 0.0;     // edges nearer than this merge (strip edges excepted)
  double air_margin_mm = 0.0;   // air beyond the outline, on every side and above and below
  int substrate_cells = 0;      // cells through the substrate's thickness
  double ratio = 1.4;           // largest growth from one cell to the next
  double end_criterion_db = 0.0;  // the run ends when the field energy fell this far
  long max_timesteps = 0;
};
MeshRule mesh_rule(MeshLevel, const layout_export::BoardGeometry&, double f0_mhz);

// The file names of a model folder and its outputs.
inline constexpr const char* MODEL_JSON = "board.json";
inline constexpr const char* MODEL_SCRIPT = "run_openems.py";
inline constexpr const char* MODEL_README = "README.txt";
inline constexpr const char* MODEL_TOUCHSTONE = "lorvexad-fullwave.s2p";
inline constexpr const char* MODEL_RESULT = "result.json";

// The geometry of board.json: the same rectangles, vias and ports as the
// Gerber's, in the board's mm coordinates.
nlohmann::ordered_json model_json(const layout_export::BoardGeometry&,
                                  const analysis::RequestedBand&, const ModelOptions&);

// The Python script's text (fullwave/run_openems.py, built in).
const std::string& model_script();

// Writes board.json, the script and a README into `dir`, whole or not at
// all (an existing dir may hold only a model's files and its outputs).
// 0 or the errno; `failed` names what was not written.
int write_model(const std::string& dir, const nlohmann::ordered_json& model, std::string& failed);

}  // namespace fullwave
