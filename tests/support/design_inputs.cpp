/*
 * Turns one row of inputs into a prepared design state, the band it asks for, or a classic design
 * already run; each call builds its state afresh.
 */
#include "tests/support/design_inputs.h"

namespace test_support {

lorvexad::DesignState prepared_state(const Inputs& in) {
  lorvexad::DesignState s;
  s.termination = static_cast<unsigned char>(in.termination);
  s.response = static_cast<unsigned char>(in.response);
  s.n_sections = static_cast<std::int16_t>(in.n);
  s.ripple_db = in.ripple_db;
  s.f_low_mhz = in.f_low_mhz;
  s.f_high_mhz = in.f_high_mhz;
  s.r_load = in.r_load;
  s.r_source = in.r_source;
  s.z_res = in.z_res;
  s.h_mm = in.h_mm;
  s.len_mm = in.len_mm;
  lorvexad::prepare_design(s);
  return s;
}

analysis::RequestedBand band_of(const Inputs& in) {
  // Ripple counts for 'C' alone: the default 0.5 dB is passed on there and becomes 0.0 for any
  // other letter.
  return {in.response, in.n, in.response == 'C' ? in.ripple_db : 0.0,
          in.f_low_mhz, in.f_high_mhz};
}

Inputs worked_example() {
  Inputs in;
  in.len_mm = 19.4;
  return in;
}

lorvexad::DesignState classic_design(const Inputs& in, lorvexad::DesignOutcome* outcome) {
  lorvexad::DesignState s = prepared_state(in);
  const lorvexad::DesignOutcome out = lorvexad::run_design(s, nullptr);
  // The state is returned whatever the outcome, so a caller passing null gets no status.
  if (outcome) *outcome = out;
  return s;
}

}  // namespace test_support
