// The Monte Carlo yield of a laid-out filter: boards drawn within the
// tolerances, each judged as the accurate method judges its design (the
// edges of the lossless response) and by its loss against the nominal
// board's, in the model the analysis settings name (the board model by
// default: every board's feeds, junctions, lands, open ends and vias built
// from its own εr, h and etch, tolerance/made_board.h).
//
// What the model leaves out: the etch is one δ across the board (no
// gradient across it), εr and h one value per board; the strips' length,
// the ground bar, the vias' drill and the capacitors' ESL are as designed;
// Cs and the taps scatter independently, every capacitor its own draw; the
// coupled section's field matrices come from a quadratic model in εr, h and
// δ (tolerance/board_field.h), not a fresh solve per board.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/network.h"
#include "tolerance/band_edges.h"
#include "tolerance/board_field.h"
#include "tolerance/made_board.h"
#include "tolerance/tolerances.h"

namespace tolerance {

// One drawn board: its deviations, its capacitors and taps.
struct BoardSample {
  int index = 0;  // 0-based; with the seed it draws the same board again
  BoardDeviation deviation;
  std::vector<double> cs_pf;  // strip 1 first
  double tap_h1_mm = 0.0, tap_hn_mm = 0.0;
};

// How one board fares.
struct SampleFigures {
  BandEdges edges;              // lossless, the method's judge
  double edge_error_pct = 0.0;  // the worse edge's distance, % of the requested bandwidth
  double worst_s21_db = 0.0;    // lossy, the lowest |S21| across the requested band
  double loss_excess_db = 0.0;  // how far below the nominal board's it lies (≥ 0 counts)
  double score = 0.0;           // the larger of edge error ÷ its limit and loss excess ÷ its limit
  bool pass = false;
};

struct Spread {
  double mean = 0.0, sigma = 0.0, p5 = 0.0, p95 = 0.0;
};

// The 5 % and 95 % of the boards' |S21| and |S11| at each frequency.
struct ResponseEnvelope {
  std::vector<double> f_hz;
  std::vector<double> s21_p5_db, s21_p95_db, s11_p5_db, s11_p95_db;
  int samples = 0;  // the boards it was taken from
  bool empty() const { return f_hz.empty(); }
};

// One tolerance's pull on the worse edge: |∂(edge)/∂p|·tolerance in % of
// the bandwidth, of whichever edge it moves more.
struct ToleranceEffect {
  std::string name;  // "er", "h_mm", "etch_mm", "cs_pf", "tap_h1_mm", "tap_hn_mm"
  int strip = 0;     // for cs_pf: the strip (1-based); else 0
  double tolerance = 0.0;
  double effect_pct = 0.0;
};

struct YieldResult {
  std::string error;  // empty, or why nothing was drawn (Russian, UTF-8)
  int samples = 0, passed = 0;
  double fraction = 0.0;
  double ci95_low = 0.0, ci95_high = 0.0;  // Wilson's interval
  int with_edges = 0;                      // boards whose edges were found (the spreads' count)
  Spread centre_mhz, bandwidth_mhz;
  BandEdges nominal_edges;
  double nominal_worst_s21_db = 0.0;
  BoardSample worst;
  SampleFigures worst_figures;
  std::vector<ToleranceEffect> effects;  // every tolerance, the largest first
  ResponseEnvelope envelope;
};

// How many boards the envelope is taken from at most, and on how many
// points across the sweep.
inline constexpr int ENVELOPE_SAMPLES = 400;
inline constexpr int ENVELOPE_POINTS = 401;
inline constexpr int BAND_POINTS = 201;

// Wilson's score interval at 95 % for k of n (Wilson 1927).
void wilson_interval(int k, int n, double& low, double& high);

class YieldRun {
 public:
  // `substrate` with the design's tan δ and copper; `lossy` the analysis
  // settings of the loss figure and the envelope (its model, its sweep,
  // its loss); the edges are found on the same model without loss.
  YieldRun(const board::FilterLayout& nominal, const board::Substrate& substrate,
           const analysis::RequestedBand& band, const YieldSettings& settings,
           const analysis::AnalysisSettings& lossy,
           const analysis::MeshOptions& mesh = analysis::fine_mesh());
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const BoardFieldModel& field() const { return field_; }

  BoardSample draw(int index) const;
  board::FilterLayout layout_of(const BoardSample& b) const;
  board::Substrate substrate_of(const BoardSample& b) const;
  MadeBoard made_of(const BoardSample& b) const;
  // The board judged on the model's matrices.
  SampleFigures judge(const BoardSample& b) const;
  // The board judged on given matrices (a full solve, in the checks).
  SampleFigures judge(const BoardSample& b, const analysis::CapacitanceMatrices& m) const;

  // Every board, the figures, the envelope; `progress`, when given, is told
  // after every tenth of the boards (done, total).
  YieldResult run(bool envelope = true, const std::function<void(int, int)>& progress = {}) const;

 private:
  std::vector<ToleranceEffect> effects() const;

  board::FilterLayout nominal_;
  board::Substrate substrate_;
  analysis::RequestedBand band_;
  YieldSettings settings_;
  analysis::AnalysisSettings lossy_;
  BoardFieldModel field_;
  std::vector<double> band_hz_;
  BandEdges nominal_edges_;
  double nominal_worst_db_ = 0.0;
  std::string error_;
};

}  // namespace tolerance
