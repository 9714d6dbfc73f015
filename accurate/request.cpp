/*
 * Turns the design's inputs into one search's request and translates between the vector of
 * unknowns and a layout. A request gives the shape, the shape and request give the bounds, and
 * every access to the vector goes through the shape's indices, so mirrored strips share one
 * unknown. Widths, gaps and Cs are kept as logarithms and taps in mm; the layout functions undo
 * the logarithms.
 */
#include "accurate/request.h"

#include <cmath>

#include "analysis/board_model.h"
#include "design/microstrip.h"

namespace accurate {

// The step must be one over a whole number, as 0.1 and 0.01 are: 4.13 on 0.1 gives round(41.3) /
// 10 = 4.1.
double on_grid(double v, double step) {
  const double per_unit = std::round(1.0 / step);
  return std::round(v * per_unit) / per_unit;
}

Request request_of(const lorvexad::DesignState& s, const AccurateSettings& settings) {
  Request rq;
  rq.band = analysis::requested_band(s);
  // Cleared before the g-values are computed from the band.
  if (rq.band.response != 'C') rq.band.ripple_db = 0.0;
  rq.g = doubly_terminated_g(rq.band);
  rq.substrate = settings.substrate;
  rq.substrate.tand = 0.0;
  rq.length_mm = s.len_mm > 0.0 ? s.len_mm : offered_length_mm(s, settings.substrate.er);
  rq.r_port2_ohm = s.r_load;
  // Without termination '1' both ports get the load's resistance, which lets shape_of use a single
  // tap for a mirrored array.
  rq.r_port1_ohm = (s.termination == '1') ? s.r_source : s.r_load;
  // Kept above zero because bounds_of takes its logarithm.
  rq.min_gap_mm = std::max(settings.min_gap_mm, 1e-3);
  rq.targets = settings.targets;
  rq.network = settings.network;
  rq.network.lossless = true;
  if (settings.fixed_cs_pf && *settings.fixed_cs_pf > 0.0) rq.fixed_cs_pf = settings.fixed_cs_pf;
  // A start with another number of strips is dropped, since its widths and gaps would not match
  // this request's indices.
  if (settings.start && settings.start->n() == rq.band.n) rq.start = settings.start;
  lorvexad::synthesize_microstrip(rq.substrate.er, rq.substrate.h_mm, s.z_res, rq.eeff_z, rq.w_z_mm);
  // Raised to the lower bound bounds_of sets, so that a start at this width is feasible.
  rq.w_z_mm = std::max(rq.w_z_mm, MIN_WIDTH_MM);

  // The taps' room on the board the export makes: the feeds' clearances
  // to the ground bar and the lands depend on the feeds' widths, the
  // capacitors' lands and the end strips' widths (taken as the width for
  // z_res; the final layout is checked again whole).
  rq.board = settings.board;
  rq.network.board = rq.board;  // the board analysed is the board exported
  // Needs the width, length, substrate and board settled above.
  rq.cs_series_h = analysis::cs_series_inductance_h(rq.w_z_mm, rq.length_mm, rq.substrate, rq.network);
  board::FilterLayout probe;
  probe.width_mm.assign(static_cast<std::size_t>(rq.band.n), rq.w_z_mm);
  probe.gap_mm.assign(static_cast<std::size_t>(rq.band.n - 1), std::max(rq.min_gap_mm, 1.0));
  probe.length_mm = rq.length_mm;
  probe.cs_pf = 1.0;
  probe.r_source_ohm = rq.r_port1_ohm;
  probe.r_load_ohm = rq.r_port2_ohm;
  rq.tap_out = tap_range(probe, rq.substrate, rq.board, false, GRID_MM);
  rq.tap_in = tap_range(probe, rq.substrate, rq.board, true, GRID_MM);
  return rq;
}

Shape shape_of(const Request& rq) {
  Shape sh;
  sh.n = rq.band.n;
  sh.mirrored = rq.rules.mirrored;
  sh.two_taps = !sh.mirrored || rq.r_port1_ohm != rq.r_port2_ohm;
  return sh;
}

// Where two strips share an unknown, the later write stays: into a mirrored N = 5, strips 0 and 4
// both write index 0 and strip 4's width remains. With one tap, strip N's replaces strip 1's.
Eigen::VectorXd reshaped(const Shape& from, const Eigen::VectorXd& x, const Shape& to) {
  Eigen::VectorXd v(to.size());
  for (int i = 0; i < to.n; ++i) v[to.width_index(i)] = x[from.width_index(i)];
  for (int i = 0; i + 1 < to.n; ++i) v[to.gap_index(i)] = x[from.gap_index(i)];
  v[to.tap1()] = x[from.tap1()];
  v[to.tapn()] = x[from.tapn()];
  v[to.cs()] = x[from.cs()];
  return v;
}

// For a mirrored N = 4 the widths read indices 0, 1, 1, 0 and the gaps 2, 3, 2, so the two halves
// come out exactly equal.
Geometry geometry_of(const Shape& sh, const Eigen::VectorXd& x) {
  Geometry g;
  for (int i = 0; i < sh.n; ++i) g.width_mm.push_back(std::exp(x[sh.width_index(i)]));
  for (int i = 0; i + 1 < sh.n; ++i) g.gap_mm.push_back(std::exp(x[sh.gap_index(i)]));
  return g;
}

board::FilterLayout layout_of(const Request& rq, const Shape& sh, const Eigen::VectorXd& x) {
  const Geometry geo = geometry_of(sh, x);
  board::FilterLayout lay;
  lay.width_mm = geo.width_mm;
  lay.gap_mm = geo.gap_mm;
  lay.length_mm = rq.length_mm;
  lay.tap_h1_mm = x[sh.tap1()];
  lay.tap_hn_mm = x[sh.tapn()];
  lay.cs_pf = std::exp(x[sh.cs()]);
  lay.r_source_ohm = rq.r_port1_ohm;
  lay.r_load_ohm = rq.r_port2_ohm;
  return lay;
}

board::FilterLayout printed_layout(const Request& rq, const Shape& sh, const Eigen::VectorXd& x) {
  board::FilterLayout lay = layout_of(rq, sh, x);
  lay.width_mm.clear();
  lay.gap_mm.clear();
  const Geometry geo = geometry_of(sh, x);
  for (double w : geo.width_mm) lay.width_mm.push_back(on_grid(w, GRID_MM));
  for (double g : geo.gap_mm) lay.gap_mm.push_back(on_grid(g, GRID_MM));
  lay.cs_pf = rq.fixed_cs_pf ? *rq.fixed_cs_pf : on_grid(lay.cs_pf, CS_GRID_PF);
  lay.tap_h1_mm = on_grid(lay.tap_h1_mm, GRID_MM);
  lay.tap_hn_mm = on_grid(lay.tap_hn_mm, GRID_MM);
  return lay;
}

Bounds Bounds::fixed(int from, int to, const Eigen::VectorXd& x) const {
  Bounds b = *this;
  // Equal bounds make levenberg_marquardt skip the unknown.
  for (int i = from; i < to; ++i) b.lo[i] = b.hi[i] = x[i];
  return b;
}

// The radius is in log units for widths and gaps: 0.08 allows a factor of about 1.083 either way.
// x must lie within these bounds, or a lower limit could pass its upper one.
Bounds Bounds::around(const Eigen::VectorXd& x, int count, double radius) const {
  Bounds trust = *this;
  for (int j = 0; j < count; ++j) {
    trust.lo[j] = std::max(lo[j], x[j] - radius);
    trust.hi[j] = std::min(hi[j], x[j] + radius);
  }
  return trust;
}

Bounds bounds_of(const Request& rq, const Shape& sh) {
  Bounds b{Eigen::VectorXd(sh.size()), Eigen::VectorXd(sh.size())};
  const double h = rq.substrate.h_mm;
  for (int i = 0; i < sh.nw(); ++i) {
    b.lo[i] = std::log(MIN_WIDTH_MM);
    b.hi[i] = std::log(10.0 * h);
  }
  for (int i = 0; i < sh.ns(); ++i) {
    b.lo[sh.nw() + i] = std::log(rq.min_gap_mm);
    b.hi[sh.nw() + i] = std::log(10.0 * h);
  }
  // One tap for both ports (the mirrored array with equal ports): where
  // both feeds fit.
  b.lo[sh.tap1()] = rq.tap_out.lo_mm;
  b.hi[sh.tap1()] = rq.tap_out.hi_mm;
  if (sh.tapn() == sh.tap1()) {
    b.lo[sh.tapn()] = std::max(b.lo[sh.tapn()], rq.tap_in.lo_mm);
    // The shared tap gets the overlap of both ranges: 2..8 and 3..7 give 3..7. Ranges that do not
    // meet, 2..4 and 5..7, collapse to 5..5, which holds the tap there instead of crossing the
    // bounds. The lower bound must be set first, as this line reads it.
    b.hi[sh.tapn()] = std::max(b.lo[sh.tapn()], std::min(b.hi[sh.tapn()], rq.tap_in.hi_mm));
  } else {
    b.lo[sh.tapn()] = rq.tap_in.lo_mm;
    b.hi[sh.tapn()] = rq.tap_in.hi_mm;
  }
  b.lo[sh.cs()] = rq.fixed_cs_pf ? std::log(*rq.fixed_cs_pf) : std::log(0.01);
  b.hi[sh.cs()] = rq.fixed_cs_pf ? std::log(*rq.fixed_cs_pf) : std::log(1000.0);
  return b;
}
}  // namespace accurate
