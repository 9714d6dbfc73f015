// The field solutions the accurate method searches on. The coarse mesh is
// off by some per cent but smooth: the search uses it corrected by the fine
// solution at a point x_f, C(x) = C_coarse(x) + C_fine(x_f) − C_coarse(x_f).
// Within a round it runs on a local model of that, C(x_k) + ∂C/∂x·(x − x_k);
// the couplings fall off about exponentially with the gap, so the mutual
// entries move on a log scale.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <vector>

#include <Eigen/Dense>

#include "accurate/request.h"
#include "analysis/cross_section.h"

namespace accurate {

// The coarse and fine solutions of a request's cross-sections, kept, and the
// correction of the coarse mesh by the fine one.
class FieldModel {
 public:
  explicit FieldModel(const board::Substrate& substrate) : substrate_(substrate) {}

  // The coarse solutions are kept by their exact geometry, up to
  // COARSE_KEPT of them (the oldest go first): a round starts where the one
  // before ended, the roundings and the descent over the grid try the same
  // neighbours again, and every search of a design starts from the same
  // synthesis (N = 8, 0.5 dB, 1800-1990 MHz: 548 coarse solves on the path
  // that took 861 with the last 64 kept).
  analysis::CapacitanceMatrices coarse(const Geometry& geo);
  // A fine solve costs some 25 coarse ones (N = 8: 250 ms against 10 ms);
  // a search that stays where it was asks for the same geometry again, so
  // the fine solutions are all kept.
  analysis::CapacitanceMatrices fine(const Geometry& geo);
  // The fine solution at geo, and from now on the coarse mesh's error there
  // corrects every coarse solution.
  analysis::CapacitanceMatrices set_correction(const Geometry& geo);
  void set_correction(const analysis::CapacitanceMatrices& fine_at_geo, const Geometry& geo);
  analysis::CapacitanceMatrices corrected(const Geometry& geo) { return corrected(coarse(geo)); }
  // A coarse solution with the correction applied (none set: as it is).
  analysis::CapacitanceMatrices corrected(analysis::CapacitanceMatrices m) const;
  int coarse_solves() const { return coarse_solves_; }
  int fine_solves() const { return fine_solves_; }

 private:
  analysis::CrossSection section(const Geometry& geo) const;

  // The widths and then the gaps: the key of a kept solution.
  using Key = std::vector<double>;
  static Key key_of(const Geometry& geo);

  board::Substrate substrate_;
  static constexpr std::size_t COARSE_KEPT = 4096;  // N = 8: about 1 kB each
  std::map<Key, analysis::CapacitanceMatrices> fine_kept_, coarse_kept_;
  std::deque<Key> coarse_order_;  // oldest first
  Eigen::MatrixXd delta_, delta_air_;
  int coarse_solves_ = 0, fine_solves_ = 0;
};

// One matrix's local model: value at the anchor and its derivative along
// each geometric unknown (diagonal: linear; off-diagonal: of log(−C)).
struct LocalMatrix {
  Eigen::MatrixXd at;
  std::vector<Eigen::MatrixXd> slope;

  static bool logged(const Eigen::MatrixXd& m, Eigen::Index a, Eigen::Index b) {
    return a != b && m(a, b) < 0.0;
  }
  Eigen::MatrixXd eval(const Eigen::VectorXd& dx) const;
};

// The corrected coarse solution near a point, to first order.
class LocalModel {
 public:
  // Anchors at x: the corrected coarse solution there, and one coarse solve
  // per geometric unknown that the bounds leave free.
  LocalModel(FieldModel& field, const Shape& sh, const Eigen::VectorXd& x, const Eigen::VectorXd& lo,
             const Eigen::VectorXd& hi);
  analysis::CapacitanceMatrices at(const Eigen::VectorXd& x) const;
  const analysis::CapacitanceMatrices& anchor() const { return fine_; }
  // The same slopes anchored at x instead, on the corrected coarse solution
  // there (one coarse solve at most, none where x's is kept): for a search
  // that moves by small steps, whose slopes change little from step to step.
  LocalModel moved_to(FieldModel& field, const Shape& sh, const Eigen::VectorXd& x) const;

 private:
  Eigen::VectorXd x0_;
  analysis::CapacitanceMatrices fine_;
  LocalMatrix c_, air_;
};

}  // namespace accurate
