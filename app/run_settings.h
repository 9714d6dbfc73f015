// The shared options checked: the method, the substrate, the analysis and
// the outputs that act on every completed design.
#pragma once

#include <optional>
#include <string>

#include "analysis/judge.h"
#include "analysis/network.h"
#include "analysis/touchstone.h"
#include "app/command_line.h"
#include "board/filter_layout.h"
#include "export/layout_export.h"
#include "tolerance/e_series.h"
#include "tolerance/tolerances.h"
#include "plot/chart.h"

namespace lorvexad {

enum class Method { classic, accurate };
// The method's one name: on the command line (--method) and in the JSON.
const char* method_name(Method method);

struct RunSettings {
  Method method = Method::classic;
  board::Substrate substrate;  // er, tand, copper_um (h_mm comes from each design)
  double min_gap_mm = 0.1;
  analysis::Targets targets;  // the accurate method's
  // The as-built response: asked for by --analyse, --s2p, --plot, --csv,
  // --report or --show-response.
  bool analyse = false;
  bool show_response = false;
  analysis::AnalysisSettings analysis;
  std::optional<std::string> s2p, plot;
  analysis::TouchstoneFormat touchstone;  // every Touchstone file written
  plot::PlotSize plot_size;                  // --plot-size
  std::optional<std::string> csv, report;    // --csv FILE.csv, --report FILE.html
  // The board export.
  std::optional<std::string> gerber, kicad, svg;
  layout_export::ExportOptions export_options;
  bool exports() const { return gerber || kicad || svg; }
  // Standard parts and tolerances (the accurate method): Cs from a series,
  // the sensitivity table, the Monte Carlo yield (samples 0: none).
  std::optional<tolerance::ESeries> cs_series;
  bool sensitivity = false;
  tolerance::YieldSettings yield;
  FullwaveSettings fullwave;  // the openEMS model and its run
};

// What every completed classic design is told: its layout, as built, does
// not give the response asked for (UTF-8, no program name, no line end).
extern const char* const CLASSIC_WARNING;
// The same as the line on standard error: "lorvexad: " CLASSIC_WARNING "\n".
extern const char* const CLASSIC_EXPORT_NOTE;
// That line in the user's language.
std::string classic_warning_line();

// Checks the shared options against their ranges; `form` tells which way
// the program runs (--analyse is for design, --show-response for the form).
// False with the Russian refusal in `message` (UTF-8).
bool settings_from_options(const SharedOptions& o, bool form, RunSettings& settings,
                           std::string& message);

}  // namespace lorvexad
