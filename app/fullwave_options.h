// The full-wave engine's options: as typed (registered from the option
// table, app/option_table.h) and checked into settings.
#pragma once

#include <optional>
#include <string>

#include "analysis/network.h"
#include "fullwave/openems_model.h"

namespace lorvexad {

struct FullwaveArgs {
  std::optional<std::string> openems;   // --openems DIR
  bool run = false;                     // --fullwave
  std::optional<std::string> mesh;      // --fullwave-mesh coarse|normal|fine
  std::optional<std::string> threads;   // --fullwave-threads N
  std::optional<std::string> s2p;       // --fullwave-s2p FILE
  bool converge = false;                // --fullwave-converge
  std::optional<std::string> model;     // --fullwave-model exported|idealised
  bool tune = false;                    // --fullwave-tune
  std::optional<std::string> tune_from; // --fullwave-tune-from FILE
  std::optional<std::string> tune_runs; // --fullwave-tune-runs N
  std::optional<std::string> tune_prior; // --fullwave-tune-prior DB
  bool tune_phases = false;             // --fullwave-tune-phases
};

struct FullwaveSettings {
  std::optional<std::string> openems_dir;
  bool run = false;  // --fullwave or --fullwave-converge
  bool converge = false;
  bool tune = false;  // the accurate method designs again from the runs
  // --fullwave-tune-from: the first run's response read from a Touchstone
  // file (an earlier run or a measurement of the board the request gives).
  std::optional<analysis::SParameters> tune_from;
  std::string tune_from_path;
  int tune_runs = 3;  // --fullwave-tune-runs: full-wave runs at most (TUNE_MAX_RUNS), the one from the file counted
  // --fullwave-tune-prior: from the second run on, each extraction is held
  // to the previous run's correction (fullwave::ExtractionOptions::prior_db);
  // 0: none, each run fitted freely from it.
  double tune_prior_db = 0.0;
  // --fullwave-tune-phases: the extraction fits the phases of S21 and S11
  // too (fullwave::ExtractionOptions::phases) on every board; on a board
  // that is not its own mirror image the tune fits them without it.
  bool tune_phases = false;
  fullwave::MeshLevel mesh = fullwave::MeshLevel::normal;
  fullwave::ModelKind kind = fullwave::ModelKind::exported;
  int threads = 0;  // 0: every core
  std::optional<std::string> s2p;
  // The part's ESL the board model asks for (--cs-esl-nh): the full-wave
  // model draws none, so it holds for 0 only.
  double cs_esl_nh = 0.0;
  bool any() const { return run || openems_dir.has_value(); }
};

// False with the Russian refusal in `message`.
bool fullwave_settings_from(const FullwaveArgs& a, FullwaveSettings& s, std::string& message);

// The refusal of an ESL the model cannot hold, or of --fullwave-tune
// without the accurate method; empty when neither.
std::string fullwave_esl_refusal(const FullwaveSettings& s);
std::string fullwave_tune_refusal(const FullwaveSettings& s, bool accurate_method);

// The refusal of a --fullwave-tune-from file whose frequencies do not span the
// requested band: the tune would learn nothing from it and design the band
// uncorrected. Empty optional when there is no such file or it spans the band.
std::optional<std::string> tune_file_refusal(const FullwaveSettings& s, double f_low_mhz, double f_high_mhz);

}  // namespace lorvexad
