#include "tolerance/made_board.h"

#include "analysis/board_model.h"

namespace tolerance {
namespace {

// Every free edge of the copper δ/2 in (out for a negative δ).
void etch_copper(board::BoardGeometry& g, double etch_mm) {
  const double d = etch_mm / 2.0;
  auto narrower = [d](board::Rect& r) {
    r.x0_mm += d;
    r.x1_mm -= d;
  };
  for (board::CapSite& c : g.caps) {
    narrower(c.strip_land);
    c.strip_land.y1_mm -= d;  // the end facing the ground land; the other joins the strip
    narrower(c.ground_land);
    c.ground_land.y0_mm += d;  // facing the strip land; the other joins the tab
    narrower(c.via_tab);
    c.via_tab.y1_mm -= d;
  }
  for (board::Feed* f : {&g.input, &g.output}) {
    f->copper.y0_mm += d;
    f->copper.y1_mm -= d;
  }
}

void shift_x(board::BoardGeometry& g, double dx) {
  auto rect = [dx](board::Rect& r) {
    r.x0_mm += dx;
    r.x1_mm += dx;
  };
  for (board::Rect& s : g.strips) rect(s);
  rect(g.ground_bar);
  for (board::CapSite& c : g.caps) {
    rect(c.strip_land);
    rect(c.ground_land);
    rect(c.via_tab);
    c.via.x_mm += dx;
  }
  rect(g.input.copper);
  rect(g.output.copper);
}

}  // namespace

MadeBoard as_drawn(const board::FilterLayout& layout, const board::Substrate& substrate) {
  return {layout, substrate, layout, substrate, 0.0};
}

board::BoardGeometry made_geometry(const MadeBoard& b, const board::BoardOptions& options) {
  // The copper as the made layout lays it out (the strips etched: widths
  // −δ, gaps +δ), centred where the drawn board has it, then etched and laid
  // on the delivered substrate; the bar's vias as drilled.
  board::BoardGeometry g = board::build_geometry(b.layout, b.drawn, options);
  const board::BoardGeometry drawn = board::build_geometry(b.drawn_layout, b.drawn, options);
  if (g.strips.empty() || drawn.strips.empty()) return g;
  shift_x(g, drawn.ground_bar.cx_mm() - g.ground_bar.cx_mm());
  g.bar_vias = drawn.bar_vias;
  etch_copper(g, b.etch_mm);
  g.substrate = b.substrate;
  return g;
}

MadeNetwork::MadeNetwork(const MadeBoard& b, const analysis::CapacitanceMatrices& m,
                         const analysis::AnalysisSettings& settings)
    : board_(b), matrices_(m), settings_(settings) {
  if (settings.model == analysis::Model::board && analysis::check_network_input(b.layout, m).empty())
    board_network_ = std::make_unique<analysis::BoardNetwork>(made_geometry(b, settings.board), m, settings);
}

analysis::SParameters MadeNetwork::sparameters(const std::vector<double>& f_hz) {
  if (board_network_) return board_network_->sparameters(f_hz);
  if (settings_.model == analysis::Model::lines)
    return analysis::filter_sparameters(board_.layout, board_.substrate, matrices_, f_hz, settings_);
  analysis::SParameters out;  // refused
  out.z1_ohm = board_.layout.r_source_ohm;
  out.z2_ohm = board_.layout.r_load_ohm;
  return out;
}

analysis::SParameters made_sparameters(const MadeBoard& b, const analysis::CapacitanceMatrices& m,
                                       const std::vector<double>& f_hz, const analysis::AnalysisSettings& settings) {
  return MadeNetwork(b, m, settings).sparameters(f_hz);
}

}  // namespace tolerance
