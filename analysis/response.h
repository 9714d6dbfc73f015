// The as-built response of a laid-out filter and the figures that judge it
// against the request.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "analysis/ideal_response.h"
#include "analysis/judge.h"
#include "analysis/network.h"

namespace analysis {

struct ResponseFigures {
  double f0_mhz = 0.0;  // √(f_low·f_high)
  // Where |S21| falls to −3 dB and, for Chebyshev, to −ripple, measured
  // down from 0 dB: the judge's crossings that bound the main pass band
  // (see pass_bands); null when there is none bounded in the judge's span.
  Edges edges_3db_mhz, edges_ripple_mhz;
  // The other stretches above the edge level (edge_level_db) in the span:
  // spurious pass bands, each a miss.
  std::vector<Stretch> spurious_bands_mhz;
  // The ideal prototype's edges at the same levels, and the measured edges'
  // errors against them in % of the requested bandwidth (f_high − f_low).
  Edges ideal_edges_3db_mhz, ideal_edges_ripple_mhz;
  Edges edge_errors_3db_pct, edge_errors_ripple_pct;
  // Insertion loss at f0, the worst return loss (of both ports) inside the
  // requested band, and the attenuation at f0/2 and at 2·f0, all in dB and
  // interpolated in dB between the sweep's points; NaN where the sweep
  // does not reach (analyse always reaches them).
  double il_f0_db = 0.0, rl_min_band_db = 0.0, att_half_f0_db = 0.0, att_2f0_db = 0.0;
  // The ideal prototype's attenuation at f0/2 and 2·f0, beside the measured.
  double ideal_att_half_f0_db = 0.0, ideal_att_2f0_db = 0.0;
  // The largest | |S21| − ideal | in dB over the sweep's points inside the
  // requested band; NaN when none lies there.
  double passband_dev_db = 0.0;
};

// The judge's verdict on the figures: the edges at the edge level, the
// spurious bands, the in-band deviation.
Verdict verdict(const ResponseFigures&, const RequestedBand&);

struct Response {
  SParameters net;  // the sweep
  ResponseFigures figures;
  AnalysisSettings settings;  // with the sweep's start and stop filled in
  board::Substrate substrate;
  std::string error;  // empty, or why nothing was analysed (Russian, UTF-8)
  // With settings.coupled_ends: whether the board model took the end
  // regions coupled (ends_coupled, analysis/board_model.h); false where it
  // took them single.
  bool ends_coupled = false;
};

// --coupled-ends asked for on the board model and the ends taken single
// (what the user is told: ENDS_LEFT_SINGLE, analysis/board_model.h).
inline bool ends_left_single(const Response& r) {
  return r.error.empty() && r.settings.model == Model::board && r.settings.coupled_ends && !r.ends_coupled;
}

// The figures from any sweep. The sweep must be in increasing frequency;
// the edges are interpolated between its points, inside the judge's span.
ResponseFigures response_figures(const SParameters&, const RequestedBand&);

// The sweep the settings ask for (default 0.1·f0 .. 3·f0, `points` evenly
// spaced), or a Russian message in `error` when it makes no sweep.
std::vector<double> sweep_for(const RequestedBand&, const AnalysisSettings&, std::string& error);

// The response from given per-unit-length matrices: the sweep the settings
// ask for, and figures taken from that sweep together with the default
// sweep, f0, f0/2, 2·f0 and 201 points across the requested band, so they
// do not depend on the sweep asked for; the edges and spurious bands are the
// judge's, from its own sweep with every crossing bisected on the network.
Response analyse(const board::FilterLayout&, const board::Substrate&, const CapacitanceMatrices&,
                 const RequestedBand&, const AnalysisSettings&);

// The strips' cross-section as the layout and the substrate give it: the
// copper thickness is the strips' thickness.
CrossSection cross_section_of(const board::FilterLayout&, const board::Substrate&);

// The same response with the field solution of the layout's cross-section.
Response analyse(const board::FilterLayout&, const board::Substrate&, const RequestedBand&,
                 const AnalysisSettings&, const MeshOptions& mesh = fine_mesh());

// |S| in dB, floored at −400 dB for a zero.
double magnitude_db(std::complex<double> s);

}  // namespace analysis
