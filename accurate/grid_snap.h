// The grid stage: the free point's widths, gaps, taps and Cs put on the
// printed grid (0.1 mm, 0.01 pF), re-tuning what is left after each snap,
// and when the grid broke the targets a bounded descent over the grid.
#pragma once

#include <vector>

#include <Eigen/Dense>

#include "accurate/check.h"
#include "accurate/field_model.h"
#include "accurate/fit.h"
#include "accurate/request.h"

namespace accurate {

inline constexpr int MAX_GRID_TRIALS = 240;  // trials of the descent over the grid
// Of the trials a preview ranks (the descent's moves, the roundings'
// choices), how many are tuned and checked in full.
inline constexpr int TUNED_TRIALS = 3;
// Of the descent's moves in the preview's order, how many such batches a
// pass tunes at most while none of them is better than where it stands.
inline constexpr int TUNED_BATCHES = 4;

class GridSnap {
 public:
  // `weights`: Lawson's weights the least-squares stage reached, given to
  // every objective of the re-tuning.
  GridSnap(const Request& rq, const Shape& sh, const Bounds& bd, FieldModel& field,
           const std::vector<double>& weights)
      : rq_(rq), sh_(sh), bd_(bd), field_(field), weights_(weights) {}

  // The taps and Cs re-tuned for v's geometry, then the taps to their grid
  // (each neighbour with Cs re-tuned) and Cs to 0.01 pF; v becomes the best
  // by the quick check, whose score is returned.
  // The quick check takes `in_band_points` in the band (0: as many as on
  // each skirt, 61).
  double tune(const Objective& obj, const MatricesAt& at, Eigen::VectorXd& v, int in_band_points = 0) const;
  // The same on the corrected coarse solution at v's geometry.
  double tune_on_coarse(Eigen::VectorXd& v, int in_band_points = 0) const;
  // The unknowns from..to−1 (widths or gaps, none below lo_mm) to the grid:
  // each down or up, of the 2^k choices the one that leaves the response
  // best with the taps and Cs re-tuned on the corrected coarse solution, so
  // that the roundings detune the resonators alike and Cs can take the
  // common part. For k > 5: the nearest grid point and its k neighbours one
  // unknown the other way.
  void to_grid(Eigen::VectorXd& v, int from, int to, double lo_mm) const;
  // With the geometry on its grid: the taps and Cs tuned on the fine
  // solution, which is returned.
  analysis::CapacitanceMatrices tune_on_fine(Eigen::VectorXd& x) const;
  // The objective's slopes in the taps and Cs at a point, for re-tuning to
  // first order near it.
  struct TapsCsSlopes {
    std::vector<int> free;  // the taps, and Cs when it is free
    Eigen::MatrixXd jac;
    Eigen::LDLT<Eigen::MatrixXd> step;  // the damped normal equations
  };
  TapsCsSlopes slopes_at(const Eigen::VectorXd& ref, const analysis::CapacitanceMatrices& m) const;
  // Each trial's preview, for ranking before the full re-tune: the quick
  // check on few points after a first-order re-tune of the taps and Cs (a
  // Gauss–Newton step of the objective on the slopes `sl`), on the trial's
  // corrected coarse solution or, given `local`, that solution's local
  // model (no coarse solve). The figure is lower for the better, like
  // score(); `tuned` the trial with that re-tune.
  struct Preview {
    double figure;
    std::size_t trial;
    Eigen::VectorXd tuned;
  };
  std::vector<Preview> previews(const std::vector<Eigen::VectorXd>& trials, const TapsCsSlopes& sl,
                                const LocalModel* local = nullptr) const;
  // The taps and Cs of t re-tuned to first order (one Gauss–Newton step from
  // t's residuals r), then to their grid: each tap down or up, Cs for those
  // taps to first order and then down or up to 0.01 pF; of these the best
  // by the quick check with the judge's CHECK_POINTS in the band on m. t
  // becomes it; its score is returned.
  // A preview takes fewer points (`skirt_points` on each skirt,
  // `band_points` in the band) and only the nearer Cs.
  double tune_first_order(const TapsCsSlopes& sl, Eigen::VectorXd& t, const analysis::CapacitanceMatrices& m,
                          int skirt_points = 61, int band_points = CHECK_POINTS, bool nearer_cs = false) const;
  // A descent over the grid from x (whose fine solution is m and judged
  // check c), one width or gap at a time by one or two steps, each trial on
  // the corrected coarse solution with the taps and Cs re-tuned, at most
  // MAX_GRID_TRIALS trials, ranked by the quick check with the judge's
  // CHECK_POINTS in the band; each stalled descent is checked on the fine
  // solution, which renews the correction (three times at most). x, m and
  // c move only to a point the fine solution judges better. A pass that
  // gains under a quarter of a per cent ends the passes before a verify.
  void descend(Eigen::VectorXd& x, analysis::CapacitanceMatrices& m, Check& c) const;

 private:
  const Request& rq_;
  const Shape& sh_;
  const Bounds& bd_;
  FieldModel& field_;
  const std::vector<double>& weights_;
};

}  // namespace accurate
