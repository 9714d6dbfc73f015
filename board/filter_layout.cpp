#include "board/filter_layout.h"

namespace board {

FilterLayout layout_from_design(const lorvexad::DesignState& s) {
  FilterLayout layout;
  const int n = s.n_sections;
  for (int i = 1; i <= n; ++i) layout.width_mm.push_back(s.strip_width[i]);
  for (int i = 1; i < n; ++i) layout.gap_mm.push_back(s.strip_gap[i]);
  layout.length_mm = s.len_mm;
  layout.tap_h1_mm = s.tap_h1;
  layout.tap_hn_mm = s.tap_hn;
  layout.cs_pf = s.cs_pf;
  layout.r_load_ohm = s.r_load;
  layout.r_source_ohm = s.termination == '1' ? s.r_source : s.r_load;
  return layout;
}

}  // namespace board
