// The command line: `lorvexad` (the form) and `lorvexad design` (one design
// from options, written as the results file and JSON).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/fullwave_options.h"

namespace lorvexad {

// Options that the form and `design` share, as typed: each acts on every
// completed design (on the form, on each completed cycle). Checked into
// RunSettings (app/run_settings.h).
struct SharedOptions {
  std::optional<std::string> method;                 // --method classic|accurate
  std::optional<std::string> er, tand, copper_um;    // the substrate
  std::optional<std::string> min_gap;                // --min-gap (accurate)
  std::optional<std::string> max_edge_error, max_passband_dev;  // the accurate targets
  bool lossless = false;                             // --lossless
  bool coupled_ends = false;                         // --coupled-ends (board model)
  std::optional<std::string> f_start, f_stop, points;  // the sweep
  std::optional<std::string> model, cs_esl_nh, cs_q;   // --model board|lines, Cs as mounted
  std::optional<std::string> s2p, plot;              // --s2p FILE, --plot FILE.png|svg|pdf
  std::optional<std::string> plot_size, csv, report; // --plot-size WxH, --csv, --report
  std::optional<std::string> touchstone_version, touchstone_ref;  // how Touchstone is written
  bool analyse = false;        // --analyse (design only)
  bool show_response = false;  // --show-response (the form only)
  std::optional<std::string> gerber, kicad, svg;     // the layout export
  std::optional<std::string> via_drill, via_pitch, cap_size, margin;
  std::optional<std::string> cs_series;              // --cs-series (accurate)
  bool sensitivity = false;                          // --sensitivity (design only)
  // The Monte Carlo yield (accurate): --yield N and its tolerances.
  std::optional<std::string> yield, yield_seed, yield_dist, yield_edge_pct, yield_loss_db;
  std::optional<std::string> er_tol, h_tol_pct, etch_tol_mm, cs_tol_pf, cs_tol_pct, tap_tol_mm;
  FullwaveArgs fullwave;  // --openems, --fullwave and theirs
};

// The eleven inputs as typed (empty when not given), and the outputs.
struct DesignArgs {
  std::optional<std::string> termination, sections, response, ripple, f_low, f_high, r_load,
      r_source, z_res, thickness, length;
  std::optional<std::string> out;   // --out FILE, "-" for standard output
  bool no_out = false;              // --no-out
  std::optional<std::string> json;  // --json FILE, "-" for standard output
  bool progress = false;            // --progress: the gap search on standard error
  std::optional<std::string> layout_from;  // --layout-from FILE: a recorded layout, not designed
  std::optional<std::string> correction_from;  // --correction-from FILE: design on a run's correction
  std::optional<std::string> from_run;     // --from-run N: that file's fullwave_tune run N
};

enum class Mode { form, design, help, version };

struct CommandLine {
  Mode mode = Mode::form;
  std::string help_text;  // for Mode::help: the text to print
  SharedOptions shared;
  DesignArgs design;
};

// Exit codes of the command line. The form keeps its own (0, or the error
// number of a failed results file); a usage error is 2 for both.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_DESIGN_STOPPED = 3;
inline constexpr int EXIT_WRITE_FAILED = 4;

// Parses argv. On a usage error returns false with `message` holding the
// Russian line to print (UTF-8, no line end).
bool parse_command_line(int argc, const char* const* argv, CommandLine& cl,
                        std::string& message);

// Where the command line prints: standard output and standard error, or
// stand-ins in tests.
struct CliIo {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
  // Flushes standard output: 0, or the errno of the first write to it that
  // failed (none given: every write is taken).
  std::function<int()> out_error = {};
};
CliIo stdio_io();

// The program's version, "0.1".
const char* program_version();

// Everything the command line does: help, version, refusals, the design
// subcommand; for the form calls `run_form_program` (the terminal is not
// touched before). Returns the exit code.
struct RunSettings;
int run_command_line(int argc, const char* const* argv, const CliIo& io,
                     const std::function<int(const RunSettings&)>& run_form_program);

}  // namespace lorvexad
