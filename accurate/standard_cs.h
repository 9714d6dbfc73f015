// The accurate method with Cs from a standard series: the free design's Cs
// replaced by the nearest standard values in turn, and the geometry found
// again around each, until one meets the targets.
#pragma once

#include "accurate/accurate.h"
#include "tolerance/e_series.h"

namespace accurate {

// How many standard values are tried: the nearest by ratio.
inline constexpr int STANDARD_CS_CANDIDATES = 4;

// As design_accurate, with Cs a value of `series` (settings.fixed_cs_pf is
// ignored). A free design that stops stops the same way; when none of the
// candidates meets the targets, the outcome is targets_not_met with a
// message naming the series and the values tried, and `s` and the layout
// are those of the attempt the judge scored best (the nearer Cs on a tie).
AccurateOutcome design_accurate_standard_cs(lorvexad::DesignState& s, const AccurateSettings& settings,
                                            tolerance::ESeries series, AccurateProgress* progress);

}  // namespace accurate
