#include "accurate/cost.h"

namespace accurate {

const char* stage_name(Stage s) {
  static constexpr std::array<const char*, STAGES> names = {"start",     "least_squares", "minimax", "grid",
                                                            "fine_tune", "descent",       "judge"};
  return names[static_cast<std::size_t>(s)];
}

StageCost DesignCost::total() const {
  StageCost t;
  for (const StageCost& s : stage) {
    t.seconds += s.seconds;
    t.coarse_solves += s.coarse_solves;
    t.fine_solves += s.fine_solves;
    t.sweeps += s.sweeps;
    t.sweep_points += s.sweep_points;
    t.analyses += s.analyses;
    t.steps += s.steps;
  }
  return t;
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
