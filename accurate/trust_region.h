// The least-squares stage: rounds of Levenberg–Marquardt on the local model
// of the field inside a trust region on the geometry, each end point checked
// on the model re-anchored there. A round whose end point does worse than
// the model promised shrinks the region, one that keeps the promise widens
// it (Moré 1983). Between rounds Lawson's weights move on towards the
// minimax fit.
#pragma once

#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "accurate/check.h"
#include "accurate/field_model.h"
#include "accurate/request.h"

namespace accurate {

class TrustRegionFit {
 public:
  // The request is read at every round (its skirts' floor may change
  // between runs).
  TrustRegionFit(const Request& rq, const Shape& sh, FieldModel& field, StepReport& report)
      : rq_(rq), sh_(sh), field_(field), report_(report) {}

  // At most `rounds` rounds from x within b; scan_first: Cs scanned alone
  // before the first. Every accepted round is reported.
  void run(Eigen::VectorXd& x, const Bounds& b, int rounds, bool scan_first);

  // Lawson's weights reached, carried from run to run.
  const std::vector<double>& weights() const { return lawson_; }
  void forget_weights() { lawson_.clear(); }
  void set_weights(std::vector<double> w) { lawson_ = std::move(w); }

 private:
  const Request& rq_;
  const Shape& sh_;
  FieldModel& field_;
  StepReport& report_;
  std::vector<double> lawson_;
};

}  // namespace accurate
