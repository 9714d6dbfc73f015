// What the search fits: |S21| in dB against the ideal doubly terminated
// response at points of the band and its skirts, as residuals for the
// least-squares rounds (with Lawson's weights) and as the misses of the
// minimax stage.
#pragma once

#include <functional>
#include <vector>

#include <Eigen/Dense>

#include "accurate/request.h"
#include "analysis/cross_section.h"

namespace accurate {

// The skirts: |S21| may pass above the lumped prototype's by a margin, more
// next to the band (a comb-line's lower skirt falls slower there); once the
// prototype's skirts have placed the resonances, only a floor (the rules')
// holds them. The band edge stays below the edge level 2 % of the
// bandwidth beyond it.
inline constexpr double SKIRT_MARGIN_DB = 3.0;
inline constexpr double NEAR_SKIRT_MARGIN_DB = 10.0;
inline constexpr double EDGE_GUARD = 0.02;
// The pull of the inner widths towards the width for z_res, per unit of
// log(width) against the in-band weight of 4 per dB: 10 % off costs as much
// as a quarter of a dB in the band.
inline constexpr double PULL_WEIGHT = 10.0;

struct FitPoint {
  double f_mhz;
  double ideal_db;
  double weight;  // 1/dB
  bool in_band;   // the pass band and its edges, where the target is a bound
  double omega;   // the prototype's frequency
  double ceiling_db = 0.0;  // out of the band: the highest |S21| allowed there
  bool target = false;      // out of the band: held to the edge level as a target
  bool at_edge_level = false;  // out of the band, not the guard: its ceiling is the edge level
};

// `nodes` Chebyshev nodes of the band and its edges; the skirts' points
// under a floor of skirt_floor_db (−∞: the prototype's skirts with their
// margins); edge_level_targets: every skirt point held at the edge level
// weighs as a target.
std::vector<FitPoint> fit_points(const Band& b, int nodes, double skirt_floor_db, bool edge_level_targets);

// The field solution a residual takes at a point.
using MatricesAt = std::function<analysis::CapacitanceMatrices(const Eigen::VectorXd& x)>;

// The least-squares residuals at 5N + 3 nodes of the band and the skirts'
// points, with a weak pull of the inner widths towards the width for z_res.
class Objective {
 public:
  Objective(const Request& rq, const Shape& sh, MatricesAt matrices);

  // The targets bound the worst in-band error, not the sum of squares:
  // Lawson's reweighting (Lawson 1961; Rice & Usow 1968) moves the weight
  // towards the points that miss most, so that repeated least-squares
  // searches approach the minimax fit.
  void reweight(const Eigen::VectorXd& x);
  const std::vector<double>& weights() const { return lawson_; }
  // Weights of another objective of the request; of another size: ignored.
  void set_weights(const std::vector<double>& w) {
    if (w.size() == lawson_.size()) lawson_ = w;
  }

  Eigen::VectorXd operator()(const Eigen::VectorXd& x) const;

 private:
  const Request& rq_;
  const Shape& sh_;
  MatricesAt matrices_;
  std::vector<FitPoint> pts_;
  std::vector<double> lawson_;
  std::vector<double> f_mhz_;
};

// ½‖r‖².
double cost_of(const Eigen::VectorXd& r);

// The misses of the minimax stage, in dB: in the band |S21| against the
// ideal (two-sided) at twice the least-squares fit's nodes, so that the
// response cannot ripple out between them, the band edges included. On the
// skirts a condition: |S21| may rise to its ceiling, or as far above it as
// it was where the stage started (`allow`), not more.
struct MinimaxMisses {
  std::vector<FitPoint> pts;
  std::vector<double> f_mhz;
  std::vector<bool> one_sided;
  std::vector<double> allowance;  // the skirt's margin above the ideal's, dB
  double edge_level_db = 0.0;

  explicit MinimaxMisses(const Request& rq);
  // The allowances from the misses r where the stage starts; a skirt point
  // at the edge level (the guard too) above its ceiling is noted in the
  // trace `trace` (none: not noted): as a target it would be allowed none.
  void allow(const Eigen::VectorXd& r, SearchTrace* trace = nullptr);
  Eigen::VectorXd operator()(const Request& rq, const board::FilterLayout& lay,
                             const analysis::CapacitanceMatrices& m) const;
  // The worst in-band miss, dB.
  double worst(const Eigen::VectorXd& r) const;
};

}  // namespace accurate
