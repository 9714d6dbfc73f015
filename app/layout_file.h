// --layout-from FILE [--from-run N]: the layout an earlier run's JSON
// recorded, taken as it is instead of designing. A tuned board is then
// analysed, exported and run again (on another mesh, say) exactly as the tune
// run drew it, whatever the design method would make of the request today.
// --correction-from FILE [--from-run N]: the board model's correction a tune
// run extracted, for the accurate method to design on (the design the tune's
// next run would have made).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/network.h"
#include "app/run_settings.h"
#include "design/design_state.h"

namespace lorvexad {

struct LayoutFile {
  std::string option;  // --layout-from or --correction-from
  std::string path;
  int run = 0;  // the fullwave_tune run taken; 0: the file's design
  std::string method;              // the file's "method"
  nlohmann::ordered_json inputs;   // the file's request, as its "inputs" hold it
  nlohmann::ordered_json settings; // its "response.settings", null when it has none
  std::vector<double> width_mm, gap_mm;
  double length_mm = 0.0, tap_h1_mm = 0.0, tap_hn_mm = 0.0, cs_pf = 0.0;
  // The board model's correction the layout was designed on: a tune run's
  // "designed_on", a tuned design's "response.settings.correction".
  analysis::BoardCorrection correction;
  // What the run's response called for (its "extracted"); only for a run.
  std::optional<analysis::BoardCorrection> extracted;
};

// Reads FILE (the JSON of `lorvexad design --json`); `run` picks a run of
// its "fullwave_tune" section (0: the last one), none the "design" section
// (a completed design). `option` names the option in the refusal. Empty
// with the Russian refusal in `message`.
std::optional<LayoutFile> read_layout_file(const std::string& path, std::optional<int> run,
                                           const char* option, std::string& message);

// The first difference between the file's request and substrate and the
// command line's (`request` as read, its length given or not); empty when
// they agree to the last digit. The substrate and the board options are
// checked where the file holds its response's settings.
std::optional<std::string> layout_file_mismatch(const LayoutFile& file, const DesignState& request,
                                                bool length_given, const RunSettings& settings);

// The file's layout into `s` (strips, gaps, length, taps, Cs).
void apply_layout_file(const LayoutFile& file, DesignState& s);

// The JSON's "layout_from" section: where the layout came from.
nlohmann::ordered_json layout_file_json(const LayoutFile& file);
// The JSON's "correction_from" section: the run and the correction designed on.
nlohmann::ordered_json correction_file_json(const LayoutFile& file);

}  // namespace lorvexad
