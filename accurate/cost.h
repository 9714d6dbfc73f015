// What a design's searches spend, stage by stage: wall time, field solves,
// network sweeps and accepted steps. For the benchmark and for tuning the
// search; no choice of the search reads the figures.
#pragma once

#include <array>
#include <chrono>

namespace accurate {

enum class Stage { start, least_squares, minimax, grid, fine_tune, descent, judge };
inline constexpr int STAGES = 7;
const char* stage_name(Stage s);

struct StageCost {
  double seconds = 0.0;
  int coarse_solves = 0, fine_solves = 0;
  int sweeps = 0;           // network evaluations, each over a list of frequencies
  long sweep_points = 0;    // frequencies evaluated in all
  int analyses = 0;         // the analysis's figures (its own sweeps, not counted above)
  int steps = 0;
  StageCost& operator+=(const StageCost& o);
};

struct DesignCost {
  std::array<StageCost, STAGES> stage{};
  int searches = 0;          // searches run
  int searches_skipped = 0;  // searches left out because they would repeat one before exactly
  StageCost& operator[](Stage s) { return stage[static_cast<std::size_t>(s)]; }
  const StageCost& operator[](Stage s) const { return stage[static_cast<std::size_t>(s)]; }
  StageCost total() const;
  DesignCost& operator+=(const DesignCost& o);  // another design's searches added, stage by stage
};

// Counted by the sweeps as they run, and what the search may skip by: set
// when a skirt point held at the edge level missed its ceiling where the
// rule "such points weigh as targets" would have weighed it otherwise.
struct SearchTrace {
  int sweeps = 0;
  long sweep_points = 0;
  int analyses = 0;
  bool edge_level_points_missed = false;
};

// Charges what was spent since the last switch to the stage that was then
// running. The counters are read from their owners (cumulative).
class StageClock {
 public:
  using Counters = std::array<long, 6>;  // coarse, fine, sweeps, points, analyses, steps
  StageClock(DesignCost& cost, Counters now) : cost_(cost), last_(now), t_(std::chrono::steady_clock::now()) {}
  void enter(Stage next, Counters now);

 private:
  DesignCost& cost_;
  Stage stage_ = Stage::start;
  Counters last_;
  std::chrono::steady_clock::time_point t_;
};

}  // namespace accurate
