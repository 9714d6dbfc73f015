// How the band's edges, its centre and its width move with each dimension
// of the board: derivatives of the lossless analysis (the accurate method's
// judge) at the laid-out board, in the model the settings name (in the
// board model εr, h, the etch and the widths move the board's feeds,
// junctions, lands and vias too; tolerance/made_board.h).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/cross_section.h"
#include "tolerance/band_edges.h"

namespace tolerance {

// The two edges' derivatives, MHz per unit of the parameter.
struct EdgeSlope {
  double lo = 0.0, hi = 0.0;
  // Of the centre √(lo·hi) and of the bandwidth hi − lo, at the edges e.
  double centre(const BandEdges& e) const { return (e.hi_mhz * lo + e.lo_mhz * hi) / (2.0 * e.centre_mhz()); }
  double bandwidth() const { return hi - lo; }
};

// A board moved by ε along one parameter: the made board and its field matrices.
using Perturbed = std::function<std::pair<MadeBoard, analysis::CapacitanceMatrices>(double eps)>;

// The edges' derivative along `move` at the edges `at` (found on move(0)):
// the implicit function theorem on g(f, ε) = |S21|dB − level, dE/dε =
// −(∂g/∂ε)/(∂g/∂f), both by central differences (ε = ±eps), on the
// lossless network of settings.model.
EdgeSlope edge_slope(const BandEdges& at, const Perturbed& move, double eps,
                     const analysis::AnalysisSettings& settings);

struct Sensitivity {
  std::string error;  // empty, or why there is none (Russian, UTF-8)
  BandEdges edges;    // the nominal board's
  double level_db = 0.0;
  // εr (per unit), h (per mm), the etch (per mm: widths −δ, gaps +δ), Cs
  // (per pF, every capacitor alike), the copper (per µm), the taps (per mm).
  EdgeSlope er, h_mm, etch_mm, cs_pf, copper_um, tap_h1_mm, tap_hn_mm;
  std::vector<EdgeSlope> width_mm, gap_mm;  // each alone, strip 1 / S12 first
};

// The derivatives at the layout on the substrate (its loss is ignored: the
// edges are the lossless analysis's) in settings.model. The matrices'
// derivatives come from central differences of field solutions on the
// nominal's mesh plan (4N + 4 solves), the response's from the network.
Sensitivity sensitivity(const board::FilterLayout& layout, const board::Substrate& substrate,
                        const analysis::RequestedBand& band, const analysis::AnalysisSettings& settings,
                        const analysis::MeshOptions& mesh = analysis::fine_mesh());

}  // namespace tolerance
