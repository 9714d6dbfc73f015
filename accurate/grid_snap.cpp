#include "accurate/grid_snap.h"

#include <algorithm>
#include <cmath>

#include "accurate/levenberg_marquardt.h"

namespace accurate {
namespace {

// A pass of the descent that gains less than this part of the score ends
// the passes (the fine solution then judges where they got). On the 46
// requests of bench/accurate/request_sweep.cpp a pass gained 0.65 % or
// more, or nothing, so this only bounds a descent that creeps.
constexpr double DESCENT_MIN_GAIN = 0.0025;

// v_mm to the nearest grid point, none below lo_mm's.
double snap(double v_mm, double lo_mm) {
  return std::max(std::round(v_mm / GRID_MM) * GRID_MM, std::ceil(lo_mm / GRID_MM - 1e-9) * GRID_MM);
}

}  // namespace

double GridSnap::tune(const Objective& obj, const MatricesAt& at, Eigen::VectorXd& v, int in_band_points) const {
  const Bounds taps_cs = bd_.fixed(0, sh_.geometric(), v);
  LmOptions opt;
  opt.max_iterations = 20;
  opt.x_tolerance = STEP_TOLERANCE;
  v = levenberg_marquardt(obj, v, taps_cs.lo, taps_cs.hi, opt).x;
  // The bounds lie on the grid (the taps' ranges are found on it).
  auto grid = [&](double t, int i) {
    return std::vector<double>{std::clamp(std::floor(t / GRID_MM) * GRID_MM, bd_.lo[i], bd_.hi[i]),
                               std::clamp(std::ceil(t / GRID_MM) * GRID_MM, bd_.lo[i], bd_.hi[i])};
  };
  const std::vector<double> t1 = grid(v[sh_.tap1()], sh_.tap1());
  const std::vector<double> tn = sh_.two_taps ? grid(v[sh_.tapn()], sh_.tapn()) : std::vector<double>{0.0};
  double best = 1e300;
  Eigen::VectorXd best_v = v;
  for (double a : t1)
    for (double c : tn) {
      Eigen::VectorXd t = v;
      t[sh_.tap1()] = a;
      if (sh_.two_taps) t[sh_.tapn()] = c;
      const Bounds only_cs = taps_cs.fixed(sh_.tap1(), sh_.cs(), t);
      LmOptions o;
      o.max_iterations = 8;
      o.x_tolerance = STEP_TOLERANCE;
      const Eigen::VectorXd r = levenberg_marquardt(obj, t, only_cs.lo, only_cs.hi, o).x;
      const double cs = std::exp(r[sh_.cs()]);
      const std::vector<double> cs_grid =
          rq_.fixed_cs_pf ? std::vector<double>{*rq_.fixed_cs_pf}
                          : std::vector<double>{std::floor(cs / CS_GRID_PF) * CS_GRID_PF,
                                                std::ceil(cs / CS_GRID_PF) * CS_GRID_PF};
      for (double cs_pf : cs_grid) {
        Eigen::VectorXd q = r;
        q[sh_.cs()] = rq_.fixed_cs_pf ? std::log(cs_pf) : std::log(std::max(cs_pf, CS_GRID_PF));
        const double sc = score(check(rq_, layout_of(rq_, sh_, q), at(q), 61, in_band_points));
        if (sc < best) {
          best = sc;
          best_v = q;
        }
      }
    }
  v = best_v;
  return best;
}

double GridSnap::tune_on_coarse(Eigen::VectorXd& v, int in_band_points) const {
  const analysis::CapacitanceMatrices m = field_.corrected(geometry_of(sh_, v));
  const MatricesAt at = [&m](const Eigen::VectorXd&) { return m; };
  Objective obj(rq_, sh_, at);
  obj.set_weights(weights_);
  return tune(obj, at, v, in_band_points);
}

void GridSnap::to_grid(Eigen::VectorXd& v, int from, int to, double lo_mm) const {
  const int k = to - from;
  std::vector<int> masks;
  if (k <= 5) {
    for (int mask = 0; mask < (1 << k); ++mask) masks.push_back(mask);
  } else {
    int nearest = 0;
    for (int i = 0; i < k; ++i) {
      const double mm = std::exp(v[from + i]) / GRID_MM;
      if (mm - std::floor(mm) >= 0.5) nearest |= 1 << i;
    }
    masks.push_back(nearest);
    for (int i = 0; i < k; ++i) masks.push_back(nearest ^ (1 << i));
  }
  double best = 1e300;
  Eigen::VectorXd best_v = v;
  for (int mask : masks) {
    Eigen::VectorXd t = v;
    for (int i = 0; i < k; ++i) {
      const double mm = std::exp(v[from + i]) / GRID_MM;
      const double g = ((mask >> i) & 1) ? std::ceil(mm) : std::floor(mm);
      t[from + i] = std::log(std::max(g * GRID_MM, std::ceil(lo_mm / GRID_MM - 1e-9) * GRID_MM));
    }
    const double sc = tune_on_coarse(t);
    if (sc < best) {
      best = sc;
      best_v = t;
    }
  }
  v = best_v;
}

analysis::CapacitanceMatrices GridSnap::tune_on_fine(Eigen::VectorXd& x) const {
  const analysis::CapacitanceMatrices m = field_.fine(geometry_of(sh_, x));
  const MatricesAt at = [&m](const Eigen::VectorXd&) { return m; };
  Objective obj(rq_, sh_, at);
  obj.set_weights(weights_);
  tune(obj, at, x);
  return m;
}

void GridSnap::descend(Eigen::VectorXd& x, analysis::CapacitanceMatrices& m, Check& c) const {
  int trials = 0;  // bounded: each trial is a coarse solve
  for (int verify = 0; verify < 3 && !c.met() && trials < MAX_GRID_TRIALS; ++verify) {
    field_.set_correction(m, geometry_of(sh_, x));
    double current = score(c);
    Eigen::VectorXd here = x;
    for (int pass = 0; pass < 6 && trials < MAX_GRID_TRIALS; ++pass) {
      double best = current;
      Eigen::VectorXd best_x = here;
      for (int j = 0; j < sh_.geometric(); ++j)
        for (double steps : {-2.0, -1.0, 1.0, 2.0}) {
          ++trials;
          Eigen::VectorXd t = here;
          const double lo_mm = j < sh_.nw() ? MIN_WIDTH_MM : rq_.min_gap_mm;
          const double v_mm = std::exp(here[j]) + steps * GRID_MM;
          if (v_mm < lo_mm - 1e-9 || std::log(v_mm) > bd_.hi[j]) continue;
          t[j] = std::log(snap(v_mm, lo_mm));
          // Ranked on the judge's 201 points in the band: the trials' score
          // is held against the judge's at the start, and 61 points miss
          // narrow in-band features (N = 8, 0.5 dB, 1800-1990 MHz without
          // the symmetry: 0.39 dB at 61 points where the judge found
          // 0.60 dB, and the descent chased trials that only looked better).
          const double sc = tune_on_coarse(t, CHECK_POINTS);
          if (sc < best) {
            best = sc;
            best_x = t;
          }
        }
      if (best_x == here) break;
      const bool little = current - best < DESCENT_MIN_GAIN * current;
      here = best_x;
      current = best;
      if (little) break;
    }
    if (here == x) break;
    const analysis::CapacitanceMatrices mh = tune_on_fine(here);
    const Check cn = judged(rq_, layout_of(rq_, sh_, here), mh);
    if (score(cn) >= score(c)) break;  // the model promised more than the field gave
    x = here;
    m = mh;
    c = cn;
  }
}

}  // namespace accurate
