// The band edges of a laid-out filter as the accurate method judges them:
// where its lossless |S21| crosses the judge's edge level (−ripple for
// Chebyshev, −3 dB for Butterworth, analysis/judge.h), the outermost
// crossings within half a bandwidth beyond the requested band (a spurious
// pass band inside that window widens the band, as the judge counts its
// reach; one beyond it is not looked for).
#pragma once

#include <cmath>
#include <vector>

#include "analysis/ideal_response.h"
#include "analysis/network.h"
#include "tolerance/made_board.h"

namespace tolerance {

struct BandEdges {
  bool found = false;  // |S21| reaches the level somewhere in the window
  double lo_mhz = std::nan(""), hi_mhz = std::nan("");
  double centre_mhz() const { return std::sqrt(lo_mhz * hi_mhz); }
  double bandwidth_mhz() const { return hi_mhz - lo_mhz; }
};

// The judge's edge level: −ripple for Chebyshev, −3 dB for Butterworth.
double judge_level_db(const analysis::RequestedBand& band);

// |S21| in dB of the made board's lossless network (settings.model, its
// loss dropped) at each frequency (MHz); −400 dB where the network refuses
// the input.
std::vector<double> lossless_s21_db(const MadeBoard& b, const analysis::CapacitanceMatrices& m,
                                    const std::vector<double>& f_mhz, const analysis::AnalysisSettings& settings);

// The edges: a scan of `scan_points` across the window, each crossing then
// narrowed (Illinois' regula falsi, bounded) to `tol_mhz`. An edge beyond
// the window is reported at the window's end.
BandEdges find_edges(const MadeBoard& b, const analysis::CapacitanceMatrices& m,
                     const analysis::RequestedBand& band, const analysis::AnalysisSettings& settings,
                     double tol_mhz, int scan_points = 41);

// The worse of the two edges' distances from the ideal's at the same level
// (the requested edges for Chebyshev), in % of the requested bandwidth; 1e9
// when no edge was found.
double worse_edge_error_pct(const BandEdges& e, const analysis::RequestedBand& band);

}  // namespace tolerance
