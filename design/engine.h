// One design from the eleven inputs of the form to its outcome, and the
// quantities the form computes between its questions.
#pragma once

#include <string>

#include "design/design_state.h"
#include "design/layout.h"

namespace lorvexad {

// Prototype g[0..N+1] for the termination, the response and the ripple.
void choose_prototype(DesignState& s);
// bw_frac and f0_ghz from the band edges.
void compute_band(DesignState& s);
// With one-end loading the last element of the prototype becomes the ratio
// r_source / r_load (the form asks for it only then). Needs r_source != r_load.
void replace_source_end(DesignState& s);
// eeff_res of the resonator line (z_res on h_mm).
void compute_resonator_line(DesignState& s);
// The one preparation of a design from its eleven inputs, for every caller
// (the form before it offers the length, the command line, tests and
// benchmarks): the prototype, the band, the one-end replacement (left out
// with one end loaded and equal resistances, where run_design stops) and
// the resonator line.
void prepare_design(DesignState& s);
// The length the form offers: one eighth of the guided wavelength at f0, in
// mm, unrounded. Needs f0_ghz and eeff_res.
double offered_length_mm(const DesignState& s);
// The length bound of the form: 1.5 times the (unrounded) offer.
inline double length_bound_mm(double offer_mm) { return 1.5 * offer_mm; }

// Outcomes of a design. The accurate method adds targets_not_met.
enum class DesignStatus {
  completed,
  strip_stop,         // a strip has no width
  gap_stop,           // a gap was not found
  equal_resistances,  // one-end loading with r_source == r_load
  width_limit,        // a strip narrower than MIN_WIDTH_MM or wider than MAX_WIDTH_PER_H * h
  gap_limit,          // a gap narrower than MIN_GAP_MM
  tap_limit,          // a tap at or above the resonator's length
  targets_not_met,
  export_limit,       // the board cannot be made: copper nearer than the export allows
};

// The dimensions a board can carry. Below 0.05 mm a strip or a gap cannot be
// etched (and the results file, with one decimal, prints 0.0 or 0.1 mm);
// above 40 h a strip is a plate of some 4 ohm, no longer a line.
inline constexpr double MIN_WIDTH_MM = 0.05;
inline constexpr double MAX_WIDTH_PER_H = 40.0;
inline constexpr double MIN_GAP_MM = 0.05;

// The name of a status as scripts read it ("completed", "gap_stop", ...).
const char* status_name(DesignStatus status);

struct DesignOutcome {
  DesignStatus status = DesignStatus::completed;
  int strip = 0;  // strip_stop, width_limit; tap_limit: 1 (h1) or N (hn)
  int pair = 0;   // gap_stop, gap_limit: strips pair and pair + 1
  GapDirection direction = GapDirection::none;  // gap_stop
  // width_limit, gap_limit, tap_limit: the limit crossed, its value in mm
  // and the dimension found.
  std::string limit_name;  // "min_width_mm", "max_width_mm", "min_gap_mm", "length_mm"
  double limit_mm = 0.0;
  double found_mm = 0.0;
  // What the form shows for a stop, two lines in UTF-8; empty when completed.
  std::string message_1, message_2;
  int trials = 0;  // trial gaps of the search
};

// The whole classic design from the eleven inputs in `s` (len_mm included)
// as prepare_design left them: the equal-resistance stop, then the comb-line
// equations, the widths, the gap search (reporting to `progress`, none when
// null), the taps and the checks against the limits above. Everything
// computed before a stop stays in `s`.
DesignOutcome run_design(DesignState& s, GapProgress* progress);

}  // namespace lorvexad
