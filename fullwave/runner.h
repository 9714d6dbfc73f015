// Runs a written openEMS model under /usr/bin/python3 and reads its
// S-parameters back: the run's progress as it comes, its outcome as a value.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/network.h"

namespace fullwave {

// The interpreter Debian's python3-openems is installed for,
// /usr/bin/python3; the environment's LORVEXAD_PYTHON names another.
std::string python_path();

// Empty when python3-openems can be imported; otherwise what is missing
// (Russian, UTF-8).
std::string openems_missing();

struct Progress {
  long timestep = 0;
  double energy_db = 0.0;  // the field energy below its peak, dB (negative)
};

struct RunOptions {
  int threads = 1;
  std::function<void(const Progress&)> on_progress;  // may be empty
};

enum class RunStatus { done, no_openems, refused, skipped, failed };

struct RunResult {
  RunStatus status = RunStatus::failed;
  std::string message;             // the script's error line, when not done
  std::vector<std::string> tail;   // the last lines the script and openEMS wrote
  analysis::SParameters net;       // port 1 excited: S12 = S21, S22 = S11
  long cells = 0;
  std::vector<int> mesh_lines;     // x, y, z
  double min_cell_mm = 0.0;
  long timesteps = 0;
  double end_energy_db = 0.0;
  double wall_s = 0.0;
  // Where the ports' records were cut (run_openems.py's truncate_records:
  // the time the signals set, the same for every run of the model); false
  // when they were taken whole because they ended first.
  bool truncated = false;
  double cut_time_ns = 0.0;
  long cut_step = 0;
};

// Runs `dir`/run_openems.py on `threads` threads and waits for it; the
// port resistances are taken from dir/board.json. The script and what it
// starts run in a process group of their own, which an exit signal stops
// (SIGTERM, SIGKILL after 2 s) before the temporaries go.
RunResult run_model(const std::string& dir, const RunOptions& options);

}  // namespace fullwave

namespace fullwave {

// A new empty folder for one run under $TMPDIR (or /tmp), registered with
// the exit handler (platform/files/temp_registry.h) so that a signal removes
// it; an empty path on failure.
struct RunFolder {
  std::string path;
  int slot = -1;
};
RunFolder make_run_folder();
// Removes a model folder as the script leaves it (its files, sim/ and its
// files) and its registration.
void remove_run_folder(const RunFolder& folder);

}  // namespace fullwave
