// The minimax stage: the least-squares fit spreads its error, and the
// targets bound the worst in-band miss. Rounds of a search on the local
// model inside a trust region, each judged on the fine solution's
// correction at its end point.
//
// The worst miss is reached as the limit of a power mean: least squares on
// (|r_i|/0.5 dB)^(P/2) minimise Σ|r_i|^P, whose optimum nears the minimax
// one as P grows (Rice, "The Approximation of Functions", 1964, on Lp
// approximation), and the Gauss–Newton steps stay those of the least-
// squares search. A skirt above its allowance counts as a miss ten times
// its excess; the weak pull of the inner widths stays.
#pragma once

#include <Eigen/Dense>

#include "accurate/check.h"
#include "accurate/field_model.h"
#include "accurate/fit.h"
#include "accurate/request.h"

namespace accurate {

inline constexpr int MINIMAX_ROUNDS = 3;
// Of the targets, below which a free fit is left as it is.
inline constexpr double MINIMAX_FROM_SCORE = 0.8;

class MinimaxStage {
 public:
  // The misses' points are the request's as it stands now (its skirts'
  // floor).
  MinimaxStage(const Request& rq, const Shape& sh, FieldModel& field, StepReport& report)
      : rq_(rq), sh_(sh), field_(field), report_(report), misses_(rq) {}

  // At most `rounds` rounds from x within b; every accepted one is reported.
  // Each round renews the field's correction at its start.
  void run(Eigen::VectorXd& x, const Bounds& b, int rounds);

 private:
  const Request& rq_;
  const Shape& sh_;
  FieldModel& field_;
  StepReport& report_;
  MinimaxMisses misses_;
};

}  // namespace accurate
