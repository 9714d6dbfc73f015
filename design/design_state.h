// The one record of a calculation: every input of the form and every computed
// quantity. The main driver owns it for the whole run and passes it by
// reference; the design steps read their inputs from it and write their
// results into it, keeping nothing of their own between calls.
#pragma once

#include <array>
#include <cstdint>

namespace lorvexad {

// Per-line arrays: 21 reals indexed 0..20. Strips are numbered 1..N; in
// c_self and c_mut the indices 0 and N+1 stand for the input and output
// coupling lines; pair i is strips i and i+1.
inline constexpr int LINE_ARRAY_SIZE = 21;
using LineArray = std::array<double, LINE_ARRAY_SIZE>;

// Relative permittivity of the glass-epoxy substrate.
inline constexpr double ER_SUBSTRATE = 4.8;

struct DesignState {
  // Inputs of the form, with their start values.
  unsigned char termination = 0;  // '2' loaded at both ends, '1' at one end
  std::int16_t n_sections = 3;    // N, 2..8
  unsigned char response = 0;     // 'B' Butterworth, 'C' Chebyshev
  double ripple_db = 1.0;
  double f_low_mhz = 30.0;
  double f_high_mhz = 5000.0;
  double r_load = 50.0;    // ohm
  double r_source = 50.0;  // ohm
  double z_res = 37.5;     // ohm, characteristic impedance of the resonators
  double h_mm = 1.5;       // substrate thickness
  double len_mm = 0.0;     // resonator length, offered anew every cycle

  // Set during the dialogue.
  double bw_frac = 0.0;   // fractional bandwidth
  double f0_ghz = 0.0;    // centre frequency
  double eeff_res = 0.0;  // effective permittivity of the resonator line
  LineArray g{};          // low-pass prototype g[0..N+1]
  unsigned char again_key = 0;  // key read on the diagram screen

  // Comb-line design.
  double y_load = 0.0;   // S
  double y_res = 0.0;    // S
  double y_ratio = 0.0;
  double theta0 = 0.0;   // rad
  double b_slope = 0.0;
  double c_scale = 0.0;
  double j01_sq = 0.0;
  double jnn1_sq = 0.0;
  LineArray j_norm{};
  LineArray c_self{};
  LineArray c_mut{};
  double cs_pf = 0.0;
  double tap_h1 = 0.0;  // mm
  double tap_hn = 0.0;  // mm

  // Layout.
  LineArray strip_width{};  // mm, 1..N
  LineArray strip_gap{};    // mm, 1..N-1
};

}  // namespace lorvexad
