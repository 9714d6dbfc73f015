#include "accurate/cost.h"

namespace accurate {

const char* stage_name(Stage s) {
  static constexpr std::array<const char*, STAGES> names = {"start",     "least_squares", "minimax", "grid",
                                                            "fine_tune", "descent",       "judge"};
  return names[static_cast<std::size_t>(s)];
}

StageCost& StageCost::operator+=(const StageCost& o) {
  seconds += o.seconds;
  coarse_solves += o.coarse_solves;
  fine_solves += o.fine_solves;
  sweeps += o.sweeps;
  sweep_points += o.sweep_points;
  analyses += o.analyses;
  steps += o.steps;
  return *this;
}

StageCost DesignCost::total() const {
  StageCost t;
  for (const StageCost& s : stage) t += s;
  return t;
}

DesignCost& DesignCost::operator+=(const DesignCost& o) {
  for (std::size_t i = 0; i < stage.size(); ++i) stage[i] += o.stage[i];
  searches += o.searches;
  searches_skipped += o.searches_skipped;
  return *this;
}

void StageClock::enter(Stage next, Counters now) {
  const auto t = std::chrono::steady_clock::now();
  StageCost& c = cost_[stage_];
  c.seconds += std::chrono::duration<double>(t - t_).count();
  c.coarse_solves += static_cast<int>(now[0] - last_[0]);
  c.fine_solves += static_cast<int>(now[1] - last_[1]);
  c.sweeps += static_cast<int>(now[2] - last_[2]);
  c.sweep_points += now[3] - last_[3];
  c.analyses += static_cast<int>(now[4] - last_[4]);
  c.steps += static_cast<int>(now[5] - last_[5]);
  stage_ = next;
  last_ = now;
  t_ = t;
}

}  // namespace accurate
