// --fullwave-tune: the accurate method designs again for a request shifted
// by what openEMS measured on the exported board (input space mapping), at
// most three full-wave runs; the best run's design is kept.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "accurate/accurate.h"
#include "app/fullwave_step.h"
#include "app/run_settings.h"
#include "design/design_state.h"

namespace lorvexad {

inline constexpr int TUNE_MAX_RUNS = 3;

struct TuneOutcome {
  DesignState s;  // the kept design: the request shifted to (f_low, f_high) designed for
  accurate::AccurateOutcome accurate;
  FullwaveOutcome fullwave;  // the kept run (or the failure that ended the tuning)
  nlohmann::ordered_json json;  // the "fullwave_tune" section: every run's figures
  bool completed = false;  // a design was made and measured
};

// The edges' targets of the request: the band edges for Chebyshev, the
// ideal prototype's −3 dB edges for Butterworth; the tolerance ±10 % of the
// bandwidth at a fractional bandwidth of 8 % or more, ±15 % below.
double tune_tolerance_pct(const analysis::RequestedBand& band);

// Which edges of a measured board the next design's request is scaled by,
// and the aims they are scaled to: the ripple-level edges to the request's
// (Chebyshev, when the pass band keeps within the ripple of the ideal), or
// else the −3 dB edges to the ideal prototype's; no edges when neither is
// found.
struct TuneSteering {
  analysis::Edges edges;
  double aim_low_mhz = 0.0, aim_high_mhz = 0.0;
  const char* by = "none";
};
TuneSteering tune_steering(const analysis::ResponseFigures& fig, const analysis::RequestedBand& band);

// `request` holds the inputs as read (band computed); `length_given` keeps
// its length for every design, otherwise each takes the method's offer.
TuneOutcome fullwave_tune(const DesignState& request, bool length_given, const RunSettings& settings,
                          const FullwaveProgressSink& progress);

}  // namespace lorvexad
