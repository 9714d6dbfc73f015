// Responses with known shapes for tests and benchmarks of what draws or
// reads them.
#pragma once

#include "analysis/ideal_response.h"
#include "analysis/response.h"

namespace test_support {

// The ideal prototype's |S21| of the band, matched |S11| (|S11|² + |S21|² = 1,
// lossless), behind a pure delay of delay_s, on `points` from 0.1·f0 to
// 3·f0; no figures.
analysis::Response ideal_two_port(const analysis::RequestedBand& band, double delay_s, int points = 1001);

}  // namespace test_support
