// --fullwave-tune: each openEMS run of the exported board corrects the board
// model (the parameter extraction of space mapping, fullwave/extraction.h)
// and the accurate method designs the request again on the corrected model
// (implicit space mapping); at most three full-wave runs, the best run's
// design kept.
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
  DesignState s;  // the kept design (of the request as given)
  accurate::AccurateOutcome accurate;
  FullwaveOutcome fullwave;  // the kept run (or the failure that ended the tuning)
  nlohmann::ordered_json json;  // the "fullwave_tune" section: every run's figures
  bool completed = false;  // a design was made and measured
  analysis::BoardCorrection correction;  // the board model's correction the kept design was made on
};

// The edges' targets of the request: the band edges for Chebyshev, the
// ideal prototype's −3 dB edges for Butterworth; the tolerance ±10 % of the
// bandwidth at a fractional bandwidth of 8 % or more, ±15 % below.
double tune_tolerance_pct(const analysis::RequestedBand& band);

// A run's rank, lower is better: the worse of the −3 dB edges' error
// against the ideal prototype's (over the tolerance) and the worst loss in
// the band (over its target, the ripple + 1 dB or 1 dB). A Chebyshev
// board's ripple-level crossings may lie at its dips inside the band (D:
// 1847-1862 MHz for 1800-2050), or be missing where the ripple is deeper
// than designed, while its −3 dB edges always say where the band lies.
double tune_rank(const analysis::ResponseFigures& fig, double loss_db, const analysis::RequestedBand& band);

// `request` holds the inputs as read (band computed); `length_given` keeps
// its length for every design, otherwise each takes the method's offer.
// Every design is made for the requested band; only the board model's
// correction changes from one to the next.
// `run_lines` is told each run's judged edges and in-band loss as it ends.
TuneOutcome fullwave_tune(const DesignState& request, bool length_given, const RunSettings& settings,
                          const FullwaveProgressSink& progress, const FullwaveProgressSink& run_lines = {});

// What the user is told of a tune that ended outside its tolerances (its
// "fullwave_tune" section): the stop and the run kept; empty when it met them.
std::string tune_unmet_warning(const nlohmann::ordered_json& tune);

}  // namespace lorvexad
