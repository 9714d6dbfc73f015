// How a layout stands against the request: its swept response in the
// method's network, the quick check the search chooses by, and the
// analysis's own figures that a design is accepted by.
#pragma once

#include <vector>

#include "accurate/request.h"
#include "analysis/cross_section.h"
#include "analysis/response.h"

namespace accurate {

inline constexpr int CHECK_POINTS = 201;  // in-band points of the judge's check

// |S21| and |S11| in dB at given frequencies; empty when the network
// refused the layout.
struct Sweep {
  std::vector<double> f_mhz;
  std::vector<double> s21_db, s11_db;
};

Sweep sweep(const Request& rq, const board::FilterLayout& lay, const analysis::CapacitanceMatrices& m,
            const std::vector<double>& f_mhz);

// The judge's verdict and the worst return loss in the band.
struct Check {
  analysis::Verdict verdict;  // as default: no edges, no target met
  analysis::Targets targets;
  double rl_min_db = 0.0;
  bool met() const { return verdict.met(targets); }
  double edge_error_pct() const { return verdict.edge_miss_pct(); }
  double passband_error_db() const { return verdict.passband_dev_db; }
};

// A quick check for the search's choices: `points` on each skirt out to
// half a bandwidth and in the band (`in_band_points` there when given), the
// edges found by the judge's edge finder on these points alone
// (interpolated, nothing beyond the window: its ends count as below the
// edge level).
Check check(const Request& rq, const board::FilterLayout& lay, const analysis::CapacitanceMatrices& m,
            int points, int in_band_points = 0);

// The analysis's figures of a layout from its fine solution, lossless: the
// judge's edges and spurious bands over its own span, the in-band figures
// on CHECK_POINTS across the band (with the analysis's default sweep).
analysis::ResponseFigures figures_of(const Request& rq, const board::FilterLayout& lay,
                                     const analysis::CapacitanceMatrices& m);

// The judge's check, at acceptance: on the figures that are reported.
Check judged(const Request& rq, const analysis::ResponseFigures& f);
Check judged(const Request& rq, const board::FilterLayout& lay, const analysis::CapacitanceMatrices& m);

// How far a check is from the targets: 1 on the worse of the two bounds;
// held finite, so that of layouts that all miss by far the first is kept.
double score(const Check& c);

// Counts the accepted steps of a design's searches and tells each to the
// progress (none: only counted), with the quick check's figures.
class StepReport {
 public:
  explicit StepReport(AccurateProgress* progress) : progress_(progress) {}
  void operator()(const Request& rq, const Shape& sh, const Eigen::VectorXd& x,
                  const analysis::CapacitanceMatrices& m);
  int steps() const { return steps_; }

 private:
  AccurateProgress* progress_;
  int steps_ = 0;
};

}  // namespace accurate
