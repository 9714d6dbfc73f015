// The electrical design of the comb-line filter: from the low-pass prototype
// and the form's inputs to the normalised line capacitances, the lumped end
// capacitance and the tap heights.
#pragma once

#include "design/design_state.h"

namespace lorvexad {

// Fills y_load, y_res, y_ratio, theta0, b_slope, c_scale, j01_sq, jnn1_sq,
// j_norm[1..N-1], c_self[0..N+1] (ends folded into strips 1 and N),
// c_mut[0..N] and cs_pf. Reads n_sections, g, bw_frac, f0_ghz, r_load,
// z_res, eeff_res and len_mm. Makes no range checks: c_self[1..N] may come
// out zero or negative for strong coupling.
void compute_combline(DesignState& s);

// Fills tap_h1 and tap_hn from the inputs, cs_pf and y_load.
void compute_tap_heights(DesignState& s);

}  // namespace lorvexad
