// The accurate method's limits and their stop reasons: why a search that
// missed the targets stopped (a gap, a width or a tap at its bound, else
// the targets themselves), and the board the export cannot make. The
// messages are Russian, UTF-8, two lines as the form shows them.
#pragma once

#include <string>

#include <Eigen/Dense>

#include "accurate/accurate.h"
#include "accurate/check.h"
#include "accurate/request.h"

namespace accurate {

// printf of up to three reals into a message.
std::string formatted(const char* fmt, double a, double b = 0.0, double c = 0.0);

// Whether a point lies against a bound of the gaps (below), the widths or
// the taps (either side).
bool at_a_limit(const Shape& sh, const Bounds& bd, const Eigen::VectorXd& x);

// The status and message of a search that ended at x short of the targets
// (`c`, on the reported figures): the first of gap_limit, width_limit,
// tap_limit whose bound x is at, else targets_not_met.
void stop_reason(const Request& rq, const Shape& sh, const Bounds& bd, const Eigen::VectorXd& x,
                 const Check& c, AccurateOutcome& out);

// A request whose input or output feed fits at no tap height: the
// export_limit outcome, before any search (no layout but the length and
// the ports).
AccurateOutcome feed_stop(const Request& rq);

// A completed layout that the export refuses: export_limit with the clash.
void board_stop(const std::string& clash, AccurateOutcome& out);

}  // namespace accurate
