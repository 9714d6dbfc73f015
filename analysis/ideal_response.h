// The ideal doubly terminated prototype's response, mapped to a band-pass
// with f0 = √(f_low·f_high) and FBW = (f_high − f_low)/f0: what a laid-out
// filter is measured against.
#pragma once

#include "design/design_state.h"

namespace analysis {

// The request the figures are judged by.
struct RequestedBand {
  char response = 'C';  // 'B' Butterworth, 'C' Chebyshev
  int n = 3;
  double ripple_db = 0.5;  // Chebyshev only
  double f_low_mhz = 900.0, f_high_mhz = 1100.0;
};

// The request as the form or the command line leaves it in the design state.
RequestedBand requested_band(const lorvexad::DesignState& s);

double centre_mhz(const RequestedBand&);            // f0 = √(f_low·f_high)
double fractional_bandwidth(const RequestedBand&);  // FBW = (f_high − f_low)/f0

// The low-pass frequency of f: Ω = (f/f0 − f0/f)/FBW.
double lowpass_omega(const RequestedBand&, double f_mhz);

// |S21| in dB (≤ 0): Chebyshev 1/(1 + ε²·T_N²(Ω)) with ε² = 10^(ripple/10) − 1,
// Butterworth 1/(1 + Ω^2N) (Matthaei, Young & Jones, "Microwave Filters,
// Impedance-Matching Networks, and Coupling Structures", §4.03).
double ideal_s21_db(const RequestedBand&, double f_mhz);

// The two frequencies, below and above f0, where the ideal response falls
// to `level_db` (< 0) measured down from 0 dB; for Chebyshev at −ripple
// these are f_low and f_high themselves. False when the level is not below
// 0 dB, or, for Chebyshev, lies above −ripple (the level is then met at
// 2N points, not at two edges).
bool ideal_edges_mhz(const RequestedBand&, double level_db, double& lower_mhz, double& upper_mhz);

}  // namespace analysis
