// The layout of the strips: widths from the self capacitances, gaps from the
// mutual capacitances by a bisection over the coupled-line table.
#pragma once

#include "design/design_state.h"

namespace lorvexad {

// Accuracy of a gap, in the table's unit (1e-11 F/m).
inline constexpr double GAP_TOLERANCE = 0.001;
// Upper end of the S/h interval searched; the lower end is 0.
inline constexpr double SH_SEARCH_MAX = 8.0;
// Most trial gaps of one pair. A target that can be met is met long before
// (the interval is below 1e-4 after 17 passes).
inline constexpr int SH_PASS_MAX = 200;

// Fills strip_width[1..N] from c_self[1..N], eeff_res and h_mm. A strip whose
// self capacitance is not positive has no width: then no width is computed,
// bad_strip is the first such strip and the result is false. A strip whose
// synthesized width is not a positive number (a self capacitance so small
// that the lone line asks for some 12 kohm and more) has none either: then
// bad_strip is that strip, no width is written and the result is false.
bool compute_strip_widths(DesignState& s, int& bad_strip);

// Where a failed search drew its interval.
enum class GapDirection {
  none,
  // Towards S/h = 8: the coupling asked for is weaker than the table gives
  // at the widest gap (narrow band; zero bandwidth asks for 0).
  towards_wide,
  // Towards S/h = 0: the coupling asked for is stronger than the table
  // gives at any gap (wide band).
  towards_narrow,
};

struct GapSearchResult {
  bool ok = true;
  int pair = 0;  // the failing pair i (strips i and i+1), when !ok
  GapDirection direction = GapDirection::none;
  int trials = 0;  // trial gaps reported, all pairs together
};

// What the gap search reports while it runs: for each pair its target (the
// mutual capacitance asked for and the same in the table's unit, 1e-11 F/m),
// then every trial S/h in the order tried.
class GapProgress {
 public:
  virtual ~GapProgress() = default;
  virtual void target(int pair, double c_mut, double c_target) = 0;
  virtual void trial(int pair, double sh) = 0;
};

// For each pair reports its target and every trial S/h to `progress` (none
// when null), and fills strip_gap[1..N-1]. A pair whose
// target no trial meets ends the search, within SH_PASS_MAX passes or when
// the interval can no longer shrink in floating point: the result names the
// pair, and the direction from the last trial (above SH_SEARCH_MAX / 2:
// towards_wide, else towards_narrow); later pairs are not searched, and the
// failing pair's strip_gap is not written. A target of zero or below (zero
// bandwidth) is searched like any other but never met: towards_wide.
GapSearchResult search_gaps(DesignState& s, GapProgress* progress);

}  // namespace lorvexad
