#include "accurate/grid_snap.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "accurate/levenberg_marquardt.h"

namespace accurate {
namespace {

// A pass of the descent that gains less than this part of the score ends
// the passes (the fine solution then judges where they got). On the 46
// requests of bench/accurate/request_sweep.cpp a pass gained 0.65 % or
// more, or nothing, so this only bounds a descent that creeps.
constexpr double DESCENT_MIN_GAIN = 0.0025;

// The preview's quick check: points on each skirt and in the band.
constexpr int PREVIEW_SKIRT_POINTS = 21;
constexpr int PREVIEW_BAND_POINTS = 61;

// The `count` best previews, best first.
std::vector<GridSnap::Preview> best_of(std::vector<GridSnap::Preview> p, int count) {
  const auto k = std::min(p.size(), static_cast<std::size_t>(std::max(count, 0)));
  std::partial_sort(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(k), p.end(),
                    [](const GridSnap::Preview& a, const GridSnap::Preview& b) { return a.figure < b.figure; });
  p.resize(k);
  return p;
}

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
  std::vector<Eigen::VectorXd> choices;
  for (int mask : masks) {
    Eigen::VectorXd t = v;
    for (int i = 0; i < k; ++i) {
      const double mm = std::exp(v[from + i]) / GRID_MM;
      const double g = ((mask >> i) & 1) ? std::ceil(mm) : std::floor(mm);
      t[from + i] = std::log(std::max(g * GRID_MM, std::ceil(lo_mm / GRID_MM - 1e-9) * GRID_MM));
    }
    choices.push_back(std::move(t));
  }
  // Each choice's taps and Cs re-tuned to first order on the slopes at v,
  // ranked by the quick check with 61 points in the band as the full
  // re-tune was (some 1500 frequency points a choice where that took 6000;
  // N = 8 mirrored has 16 choices of the widths and 16 of the gaps). A
  // preview on fewer points ranked them too loosely to tune only its first
  // few in full: N = 8, 0.01 dB, 358.7-372.9 MHz missed its edges that way.
  double best = 1e300;
  Eigen::VectorXd best_v = v;
  const TapsCsSlopes sl = slopes_at(v, field_.corrected(geometry_of(sh_, v)));
  for (Eigen::VectorXd& t : choices) {
    const double sc = tune_first_order(sl, t, field_.corrected(geometry_of(sh_, t)), 61, 61);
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

GridSnap::TapsCsSlopes GridSnap::slopes_at(const Eigen::VectorXd& ref, const analysis::CapacitanceMatrices& m) const {
  TapsCsSlopes sl;
  for (int i = sh_.tap1(); i < sh_.size(); ++i)
    if (bd_.lo[i] < bd_.hi[i]) sl.free.push_back(i);
  Objective obj(rq_, sh_, [&m](const Eigen::VectorXd&) { return m; });
  obj.set_weights(weights_);
  const Eigen::VectorXd r0 = obj(ref);
  sl.jac.resize(r0.size(), static_cast<Eigen::Index>(sl.free.size()));
  const double h = LmOptions{}.step;
  for (std::size_t k = 0; k < sl.free.size(); ++k) {
    const int i = sl.free[k];
    Eigen::VectorXd xi = ref;
    const double step = ref[i] + h > bd_.hi[i] ? -h : h;
    xi[i] += step;
    sl.jac.col(static_cast<Eigen::Index>(k)) = (obj(xi) - r0) / step;
  }
  // Damped as the Levenberg–Marquardt search's first step.
  Eigen::MatrixXd a = sl.jac.transpose() * sl.jac;
  a.diagonal() += 1e-2 * a.diagonal().cwiseMax(1e-12);
  sl.step.compute(a);
  return sl;
}

namespace {

// t's free taps and Cs moved by one Gauss–Newton step from its residuals r.
Eigen::VectorXd first_order(const GridSnap::TapsCsSlopes& sl, const Bounds& bd, const Eigen::VectorXd& t,
                            const Eigen::VectorXd& r) {
  const Eigen::VectorXd dx = sl.step.solve(-(sl.jac.transpose() * r));
  Eigen::VectorXd q = t;
  for (std::size_t k = 0; k < sl.free.size(); ++k) {
    const int i = sl.free[k];
    q[i] = std::clamp(t[i] + dx[static_cast<Eigen::Index>(k)], bd.lo[i], bd.hi[i]);
  }
  return q;
}

}  // namespace

double GridSnap::tune_first_order(const TapsCsSlopes& sl, Eigen::VectorXd& t, const analysis::CapacitanceMatrices& m,
                                  int skirt_points, int band_points, bool nearer_cs) const {
  Objective obj(rq_, sh_, [&m](const Eigen::VectorXd&) { return m; });
  obj.set_weights(weights_);
  const Eigen::VectorXd r = obj(t);
  const Eigen::VectorXd q = first_order(sl, bd_, t, r);
  // Each free tap's column, and Cs's (none when held).
  std::vector<std::pair<int, Eigen::Index>> taps;
  Eigen::Index cs_col = -1;
  for (std::size_t k = 0; k < sl.free.size(); ++k) {
    const int i = sl.free[k];
    if (i == sh_.cs()) cs_col = static_cast<Eigen::Index>(k);
    else taps.emplace_back(i, static_cast<Eigen::Index>(k));
  }
  auto grid = [&](double v, int i) {
    return std::vector<double>{std::clamp(std::floor(v / GRID_MM) * GRID_MM, bd_.lo[i], bd_.hi[i]),
                               std::clamp(std::ceil(v / GRID_MM) * GRID_MM, bd_.lo[i], bd_.hi[i])};
  };
  double best = 1e300;
  Eigen::VectorXd best_t = q;
  const std::size_t combos = std::size_t{1} << taps.size();
  for (std::size_t mask = 0; mask < combos; ++mask) {
    Eigen::VectorXd u = q;
    Eigen::VectorXd rp = r;
    for (std::size_t k = 0; k < taps.size(); ++k) {
      const auto [i, col] = taps[k];
      u[i] = grid(q[i], i)[(mask >> k) & 1];
      rp += sl.jac.col(col) * (u[i] - t[i]);
    }
    std::vector<double> cs_grid{std::exp(t[sh_.cs()])};
    if (cs_col >= 0) {
      const Eigen::VectorXd jc = sl.jac.col(cs_col);
      const double log_cs = t[sh_.cs()] - jc.dot(rp) / std::max(jc.squaredNorm(), 1e-300);
      const double cs = std::exp(std::clamp(log_cs, bd_.lo[sh_.cs()], bd_.hi[sh_.cs()]));
      cs_grid = {std::max(std::floor(cs / CS_GRID_PF) * CS_GRID_PF, CS_GRID_PF),
                 std::max(std::ceil(cs / CS_GRID_PF) * CS_GRID_PF, CS_GRID_PF)};
      if (nearer_cs) cs_grid = {std::max(std::round(cs / CS_GRID_PF) * CS_GRID_PF, CS_GRID_PF)};
    }
    for (double cs_pf : cs_grid) {
      u[sh_.cs()] = std::log(cs_pf);
      const double sc = score(check(rq_, layout_of(rq_, sh_, u), m, skirt_points, band_points));
      if (sc < best) {
        best = sc;
        best_t = u;
      }
    }
  }
  t = best_t;
  return best;
}

std::vector<GridSnap::Preview> GridSnap::previews(const std::vector<Eigen::VectorXd>& trials,
                                                  const TapsCsSlopes& sl, const LocalModel* local) const {
  std::vector<Preview> out;
  out.reserve(trials.size());
  for (std::size_t k = 0; k < trials.size(); ++k) {
    const Eigen::VectorXd& t = trials[k];
    const analysis::CapacitanceMatrices m = local ? local->at(t) : field_.corrected(geometry_of(sh_, t));
    Eigen::VectorXd q = t;
    const double figure = tune_first_order(sl, q, m, PREVIEW_SKIRT_POINTS, PREVIEW_BAND_POINTS, true);
    out.push_back({figure, k, std::move(q)});
  }
  return out;
}

void GridSnap::descend(Eigen::VectorXd& x, analysis::CapacitanceMatrices& m, Check& c) const {
  int trials = 0;  // bounded
  std::optional<LocalModel> local;
  for (int verify = 0; verify < 3 && !c.met() && trials < MAX_GRID_TRIALS; ++verify) {
    field_.set_correction(m, geometry_of(sh_, x));
    double current = score(c);
    Eigen::VectorXd here = x;
    for (int pass = 0; pass < 6 && trials < MAX_GRID_TRIALS; ++pass) {
      std::vector<Eigen::VectorXd> moves;
      for (int j = 0; j < sh_.geometric(); ++j)
        for (double steps : {-2.0, -1.0, 1.0, 2.0}) {
          ++trials;
          Eigen::VectorXd t = here;
          const double lo_mm = j < sh_.nw() ? MIN_WIDTH_MM : rq_.min_gap_mm;
          const double v_mm = std::exp(here[j]) + steps * GRID_MM;
          if (v_mm < lo_mm - 1e-9 || std::log(v_mm) > bd_.hi[j]) continue;
          t[j] = std::log(snap(v_mm, lo_mm));
          moves.push_back(std::move(t));
        }
      // The preview ranks the moves; the few it puts first are tuned in
      // full and ranked on the judge's 201 points in the band: their score
      // is held against the judge's at the start, and 61 points miss narrow
      // in-band features (N = 8, 0.5 dB, 1800-1990 MHz without the
      // symmetry: 0.39 dB at 61 points where the judge found 0.60 dB, and
      // the descent chased trials that only looked better). Tuning every
      // move in full cost that request 1.56 million of its 2.2 million
      // frequency points.
      double best = current;
      Eigen::VectorXd best_x = here;
      // The moves' field from a local model of the corrected coarse
      // solution (its slopes taken once a descent, moved along with it):
      // four moves of each number cost no coarse solve.
      local = local ? local->moved_to(field_, sh_, here) : LocalModel(field_, sh_, here, bd_.lo, bd_.hi);
      const TapsCsSlopes sl = slopes_at(here, local->at(here));
      const std::vector<Preview> ranked = best_of(previews(moves, sl, &*local), static_cast<int>(moves.size()));
      for (std::size_t k = 0; k < ranked.size() && k < static_cast<std::size_t>(TUNED_BATCHES * TUNED_TRIALS); ++k) {
        // A batch that found a better move ends the pass's tuning.
        if (k > 0 && k % TUNED_TRIALS == 0 && best < current) break;
        Eigen::VectorXd t = moves[ranked[k].trial];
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
