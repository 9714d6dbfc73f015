// The accurate design method: a comb-line layout whose response, as the
// project's own analysis computes it, meets the requested band. Coupled-
// resonator synthesis gives the start; a bounded least-squares refinement on
// the field solver and the network fits |S21| to the ideal doubly terminated
// response; the widths, gaps and taps are snapped to the results file's
// 0.1 mm and Cs to 0.01 pF, re-tuning what is left after each snap.
#pragma once

#include <optional>
#include <string>

#include "accurate/cost.h"
#include "analysis/response.h"
#include "board/filter_layout.h"
#include "design/design_state.h"
#include "design/engine.h"
#include "export/layout_export.h"

namespace accurate {

struct AccurateSettings {
  board::Substrate substrate;
  double min_gap_mm = 0.1;  // the narrowest gap the board house etches
  analysis::Targets targets;  // what a completed design meets, by the analysis's judge
  // The board it must be exported on: a completed design's feeds, lands and
  // strips keep the export's clearances with these options.
  layout_export::ExportOptions board;
  // The network the layout is designed in and judged by: its model (the
  // board at its connectors by default) and Cs's ESL; its board is `board`.
  // Always lossless; the sweep is the method's own.
  analysis::AnalysisSettings network;
  // Cs held at this value (a standard part) while the widths, gaps and taps
  // are found around it; none: Cs is free like them.
  std::optional<double> fixed_cs_pf;
  // Where the search starts: a layout of the same request designed with
  // another Cs (the free design, Cs then held), its widths re-tuned to the
  // held Cs; none: the coupled-resonator synthesis.
  std::optional<board::FilterLayout> start;
};

// Told about every accepted step of the refinement.
class AccurateProgress {
 public:
  virtual ~AccurateProgress() = default;
  // k counts the steps; edge_error_pct is the worse band edge's distance from
  // the requested one in % of the bandwidth; rl_min_db the worst return loss
  // in the band.
  virtual void iteration(int k, double edge_error_pct, double rl_min_db) = 0;
};

struct AccurateOutcome {
  lorvexad::DesignStatus status = lorvexad::DesignStatus::completed;
  std::string message_1, message_2;  // Russian, UTF-8; empty when completed
  board::FilterLayout layout;        // snapped: 0.1 mm widths, gaps, taps; Cs 0.01 pF
  analysis::ResponseFigures figures; // lossless analysis of the snapped layout
  analysis::Targets targets;         // what the figures were judged by
  analysis::Model model = analysis::Model::board;  // the network the figures come from
  int iterations = 0;
  DesignCost cost;  // what the searches spent, stage by stage
};

// `s` holds the eleven inputs (len_mm included; 0 takes the offered length).
// Fills g (doubly terminated for either loading), f0_ghz = √(fl·fh)/1000,
// bw_frac = (fh − fl)/f0, eeff_res, strip_width, strip_gap, cs_pf, tap_h1
// and tap_hn. The layout is returned whatever the status; only a completed
// one stays inside every limit, meets the targets and exports (a layout the
// export refuses is an export_limit stop).
AccurateOutcome design_accurate(lorvexad::DesignState& s, const AccurateSettings& settings,
                                AccurateProgress* progress);

// The resonator length offered under this method: an eighth of the guided
// wavelength at √(f_low·f_high) on a substrate of permittivity er.
double offered_length_mm(const lorvexad::DesignState& s, double er);

// The results file's last line for this method, UTF-8.
std::string accurate_results_line(const AccurateOutcome& outcome);

}  // namespace accurate
