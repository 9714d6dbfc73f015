// A board as it comes back from the board house and the assembly line: the
// drawn copper etched by δ, the substrate as delivered, every capacitor and
// both taps as placed; and its network in the model the settings name.
//
// In the board model every element of the board is rebuilt from what was
// made: the strips' coupled section from the given field matrices, and the
// short, the lands, the open ends, the T-junctions and the feeds (their
// line sections, the via inductances, the junction capacitances) from the
// delivered εr and h and the etched copper. The etch moves every copper
// edge that is free by δ/2: the strips and feeds narrower by δ, the lands
// and the via tabs narrower by δ and shorter by δ/2 at their free ends. The
// vias are drilled where they were drawn, whatever the copper does (their
// count and places are the drawn board's). What it leaves out: the ground
// bar's edge between the strips (hence the strips' length) is not etched
// back, the drill is as drawn, and the feeds are the widths drawn for the
// nominal substrate (a tap that scatters carries its feed along).
#pragma once

#include <memory>
#include <vector>

#include "analysis/board_model.h"
#include "analysis/network.h"
#include "board/board_geometry.h"

namespace tolerance {

struct MadeBoard {
  board::FilterLayout layout;        // widths −δ, gaps +δ; each strip's Cs; the taps as soldered
  board::Substrate substrate;        // εr, h, tan δ and copper as delivered
  board::FilterLayout drawn_layout;  // the layout the board was drawn from (its vias)
  board::Substrate drawn;            // the substrate it was drawn for (the feeds' widths)
  double etch_mm = 0.0;              // δ
};

// The nominal board: drawn, made exactly.
MadeBoard as_drawn(const board::FilterLayout& layout, const board::Substrate& substrate);

// The board model's geometry of the made board.
board::BoardGeometry made_geometry(const MadeBoard& b, const board::BoardOptions& options);

// Its S-parameters at its ports in settings.model: the coupled lines alone
// (the lines model) or the board at its connectors (the board model);
// empty when the network refuses the input.
analysis::SParameters made_sparameters(const MadeBoard& b, const analysis::CapacitanceMatrices& m,
                                       const std::vector<double>& f_hz, const analysis::AnalysisSettings& settings);

// The same network kept for several sweeps of one board (an edge search):
// in the board model its frequency-independent part is built once.
class MadeNetwork {
 public:
  MadeNetwork(const MadeBoard& b, const analysis::CapacitanceMatrices& m, const analysis::AnalysisSettings& settings);
  analysis::SParameters sparameters(const std::vector<double>& f_hz);

 private:
  MadeBoard board_;
  analysis::CapacitanceMatrices matrices_;
  analysis::AnalysisSettings settings_;
  std::unique_ptr<analysis::BoardNetwork> board_network_;  // the board model's
};

}  // namespace tolerance
