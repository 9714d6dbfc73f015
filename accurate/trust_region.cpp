#include "accurate/trust_region.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "accurate/fit.h"
#include "accurate/levenberg_marquardt.h"
#include "accurate/start.h"

namespace accurate {

void TrustRegionFit::run(Eigen::VectorXd& x, const Bounds& b, int rounds, bool scan_first) {
  double radius = 0.1;
  std::optional<LocalModel> model;
  model.emplace(field_, sh_, x, b.lo, b.hi);
  if (scan_first) {
    const LocalModel& m = *model;
    const Objective obj(rq_, sh_, [&m](const Eigen::VectorXd& v) { return m.at(v); });
    scan_cs(obj, sh_, b, x);
  }
  for (int round = 0; round < rounds; ++round) {
    const LocalModel& m = *model;
    Objective obj(rq_, sh_, [&m](const Eigen::VectorXd& v) { return m.at(v); });
    obj.set_weights(lawson_);
    const double cost_now = cost_of(obj(x));
    const Bounds trust = b.around(x, sh_.geometric(), radius);
    LmOptions opt;
    opt.max_iterations = 30;
    opt.x_tolerance = STEP_TOLERANCE;
    const LmResult r = levenberg_marquardt(obj, x, trust.lo, trust.hi, opt);

    const double moved = (r.x.head(sh_.geometric()) - x.head(sh_.geometric())).cwiseAbs().maxCoeff();
    LocalModel next(field_, sh_, r.x, b.lo, b.hi);
    Objective truth(rq_, sh_, [&next](const Eigen::VectorXd& v) { return next.at(v); });
    truth.set_weights(lawson_);
    const double cost_true = cost_of(truth(r.x));
    const double rho = (cost_now - cost_true) / std::max(cost_now - r.cost, 1e-300);
    if (cost_true < cost_now) {
      x = r.x;
      model.emplace(std::move(next));
      report_(rq_, sh_, x, model->anchor());
      if (rho > 0.75 && moved > 0.8 * radius) radius = std::min(2.0 * radius, 0.15);
      if (rho < 0.25) radius *= 0.5;
    } else {
      radius *= 0.3;
    }
    // The next round's weights, from this point's misses.
    const LocalModel& a = *model;
    Objective w(rq_, sh_, [&a](const Eigen::VectorXd& v) { return a.at(v); });
    w.set_weights(lawson_);
    w.reweight(x);
    lawson_ = w.weights();
    if (radius < 2e-3 || (moved < 1e-3 && round > 0)) break;
  }
}

}  // namespace accurate
