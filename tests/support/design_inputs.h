// The requests tests and benchmarks design: the eleven inputs as one row of
// a table, the design state they make (prepared as every design is), their
// band, and the worked example.
#pragma once

#include "analysis/ideal_response.h"
#include "design/design_state.h"
#include "design/engine.h"

namespace test_support {

// The eleven inputs in the order the tables write them; len_mm 0 leaves the
// length to the caller (an offer of its method).
struct Inputs {
  char termination = '2';
  char response = 'C';
  int n = 3;
  double ripple_db = 0.5;
  double f_low_mhz = 900.0, f_high_mhz = 1100.0;
  double r_load = 50.0, r_source = 50.0;
  double z_res = 37.5;
  double h_mm = 1.5;
  double len_mm = 0.0;
};

// The state of the inputs after lorvexad::prepare_design.
lorvexad::DesignState prepared_state(const Inputs& in);

// The band the analysis judges the inputs by (ripple 0 for Butterworth).
analysis::RequestedBand band_of(const Inputs& in);

// The worked example: Chebyshev 0.5 dB, N = 3, 900..1100 MHz, both ends
// 50 Ω, Z 37.5 Ω, h 1.5 mm, the length 19.4 mm the form offers.
Inputs worked_example();

// The classic design of the inputs run to its end: the state, and the
// outcome through `outcome` when given.
lorvexad::DesignState classic_design(const Inputs& in, lorvexad::DesignOutcome* outcome = nullptr);

}  // namespace test_support
