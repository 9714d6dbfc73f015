// Where a search starts: the coupled-resonator synthesis (Hong & Lancaster,
// ch. 8) realised on the field solver's lone lines and pairs, the
// resonators tuned together, Cs scanned to the request's centre.
#pragma once

#include <Eigen/Dense>

#include "accurate/field_model.h"
#include "accurate/fit.h"
#include "accurate/request.h"

namespace accurate {

// The resonance of one quasi-TEM mode of a line shorted at one end and
// loaded by cs_pf at the other, from the mode's capacitance and air
// capacitance per metre, MHz.
double mode_resonance_mhz(double c_f_per_m, double ca_f_per_m, double cs_pf, double length_mm);

// Coupling of two comb-line resonators on a lone pair of strips of width
// w_mm and gap s_mm, from the split of its even and odd resonances.
double pair_coupling(FieldModel& field, double w_mm, double s_mm, double cs_pf, double length_mm);

// The gap of that pair whose coupling is k, within lo_mm … hi_mm (an end
// when even it couples too weakly or too strongly).
double pair_gap_mm(FieldModel& field, double w_mm, double k, double cs_pf, double length_mm,
                   double lo_mm, double hi_mm);

// The synthesis start of a request: widths for z_res, gaps for the
// prototype's couplings, taps for its external Qs, Cs for f0, then every
// strip tuned to f0 with its neighbours' loading.
Eigen::VectorXd start_point(const Request& rq, const Shape& sh, const Bounds& bd, FieldModel& field);

// The start from rq.start, a layout of the same request tuned with its own
// Cs: its gaps and taps, and every width moved so that the strip's end
// takes the held Cs as it took that one (see the definition).
Eigen::VectorXd restart_point(const Request& rq, const Shape& sh, const Bounds& bd);

// A coarse scan of Cs alone (±0.6 in log Cs) for the least cost of `obj`.
void scan_cs(const Objective& obj, const Shape& sh, const Bounds& bd, Eigen::VectorXd& x);

}  // namespace accurate
