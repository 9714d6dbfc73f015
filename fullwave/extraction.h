// Parameter extraction of space mapping: the board model's corrections
// (analysis::BoardCorrection) that make its response match one measured in
// the fields (an openEMS run) or on the bench. J. W. Bandler et al., "Space
// mapping technique for electromagnetic optimization", IEEE MTT 42(12), 1994,
// and "Electromagnetic optimization exploiting aggressive space mapping",
// IEEE MTT 43(12), 1995; S. Koziel, J. W. Bandler, K. Madsen, "Space mapping
// with adaptive response correction", IEEE MTT 56(5), 2008 (the implicit
// form, where preassigned parameters of the coarse model are extracted and
// the design is redone on it).
//
// The parameters are physical: an extra capacitance at each strip's open end
// (what the model misses of the open end, the lands and the part), a scale on
// each neighbouring pair's mutual capacitance and inductance, and a shift of
// each tap (the taps' loading). On a symmetric board fed from equal ports the
// mirror images are one parameter (a two-port measured from one side cannot
// tell them apart). The fit is a bounded Levenberg-Marquardt search on |S21|
// and |S11| in dB over the band and 1.5 bandwidths either side; before it a
// scan of one end capacitance common to every strip finds the centre, so the
// search starts in the right pass band. The correction records the strips'
// widths it was fitted at, so the next design carries each end capacitance
// in proportion to its strip's width (what transferred best from one tuning
// run to the next: bench/fullwave/transfer_study.cpp). The other parameter
// sets (ExtractionOptions) are the study's alternatives.
#pragma once

#include <string>
#include <vector>

#include "analysis/board_model.h"
#include "analysis/cross_section.h"
#include "analysis/network.h"
#include "board/board_geometry.h"

namespace fullwave {

struct ExtractionWindow {
  double f_low_hz = 0.0, f_high_hz = 0.0;  // the fitted span
  int max_points = 241;                    // the measured points taken, evenly spread
  double s21_floor_db = -50.0;             // |S21| and |S11| below are held at the floor
  double s11_floor_db = -25.0;
  // The requested band: with a band weight the residuals from a quarter of
  // its width below it to a quarter above (the pass band and its edges)
  // count that many times the skirts' and the stop band's.
  double band_low_hz = 0.0, band_high_hz = 0.0;
  double band_weight = 1.0;
};

// A board fed from equal ports whose layout is its own mirror image: its
// response from one side is the response from the other, and the
// extraction ties the mirror images.
bool mirrored(const board::FilterLayout& lay);

// Fewer measured points in the window than this give no extraction.
inline constexpr int MIN_EXTRACTION_POINTS = 8;

// The span of the band f_low..f_high and 1.5 of its widths either side.
ExtractionWindow extraction_window(double f_low_mhz, double f_high_mhz);

// What the correction's parameters are.
enum class CouplingTerms {
  per_pair,        // one scale on each neighbouring pair's mutual C and L
  // and an electric scale apart from it (the substrate's mutual C again);
  // the two trade against each other (a comb-line's coupling is their
  // difference), so this fit is ill-conditioned: for the study only
  per_pair_split,
  gap_law,         // one law 1 + a·(s/h)^b of the gap for every pair (GapLaw)
  gap_law_split,   // that law and a second one for the electric scale
};
enum class EndTerms {
  per_strip,    // one end capacitance for each strip (mirror images tied)
  outer_inner,  // one for the two outer strips, one for every inner strip
};
struct ExtractionOptions {
  CouplingTerms coupling = CouplingTerms::per_pair;
  EndTerms ends = EndTerms::per_strip;
  // A prior toward the start correction (Tikhonov): each unknown's step
  // from its start, as a fraction of its bounds' span, costs as much as a
  // residual of prior_db dB at every fitted point. 0: none.
  double prior_db = 0.0;
  // The phases of S21 and S11 fitted too, 10° counting as 1 dB, each
  // weighted by the measured magnitude (|S21| below its floor not at all):
  // on a board loaded at one end the magnitudes of port 1's S11 and S21
  // are one function (lossless), too little for its 2N + 1 unknowns. The
  // board model's and the openEMS model's reference planes are the same
  // (the feeds' board ends).
  bool phases = false;
};

struct Extraction {
  analysis::BoardCorrection correction;
  double rms_before_db = 0.0;  // the board model as given (the start correction) against the measured
  double rms_after_db = 0.0;   // and with the extracted correction (every point alike, whatever the weights)
  int points = 0;              // measured frequencies fitted
  int parameters = 0;          // free parameters after the mirror ties
  int iterations = 0, evaluations = 0;
  bool ok = false;             // false: no measured points in the window or a model that does not evaluate
};

// The correction of `settings.correction`'s start (neutral or a previous
// run's) that fits the board of geometry g (matrices m, the settings'
// model of it) to `measured` (any references; renormalised to the ports').
// Bounds: end capacitance ±0.5·Cs, coupling and electric scales 0.5-2 (a
// law's a −0.5..1, b −1.5..1.5), tap shift ±40 % of the tap's height.
// Bounded: at most 40 search steps. A law's correction also lists its
// scales on this layout (coupling_scale, electric_scale), for the record.
Extraction extract_correction(const board::BoardGeometry& g, const analysis::CapacitanceMatrices& m,
                              const analysis::SParameters& measured, const ExtractionWindow& window,
                              const analysis::AnalysisSettings& settings, const ExtractionOptions& options = {});

// "end 1-3 +0.12 pF, k12 x0.93, ..." for the log and the report.
std::string describe(const analysis::BoardCorrection& c);

}  // namespace fullwave
