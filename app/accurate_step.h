// The accurate method as the command line and the form run it.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "accurate/accurate.h"
#include "app/results_file.h"
#include "app/run_settings.h"
#include "design/engine.h"
#include "textui/screen.h"

namespace lorvexad {

// The method's settings for a design on thickness s.h_mm.
accurate::AccurateSettings accurate_settings(const DesignState& s, const RunSettings& settings);

// The method as the settings ask for it: Cs free, or from --cs-series.
accurate::AccurateOutcome run_accurate(DesignState& s, const RunSettings& settings,
                                       accurate::AccurateProgress* progress);

// The length row 12 and --length offer under this method (its bound is 1.5
// times the offer).
double accurate_offer_mm(const DesignState& s, const RunSettings& settings);

// The method's outcome as the engine's: status and the two lines.
DesignOutcome as_design_outcome(const accurate::AccurateOutcome& out);

// The JSON of an accurate design, added to design_json's: the design without
// the classic method's own quantities (c_self, c_mut, gap_trials), the
// refinement's steps, as "response" the method's lossless check of the
// printed layout (the judge's figures, with the targets and whether they
// are met), and outcome.layout_for_building (true only when completed).
void add_accurate_json(nlohmann::ordered_json& doc, const accurate::AccurateOutcome& out,
                       const board::Substrate& substrate, const analysis::RequestedBand& band);

// What the results file of an accurate design changes: Cs with two
// decimals, the εr used, the method's last line.
ResultsVariant accurate_results_variant(const accurate::AccurateOutcome& out,
                                        const RunSettings& settings);

// One line per refinement step: the step, the worse band edge's error in %
// of the bandwidth and the worst return loss in the band, in dB.
std::string accurate_progress_line(int k, double edge_error_pct, double rl_min_db);

// The refinement in the form's progress window (opened at the first step,
// as the classic search opens it), line after line.
class AccurateProgressWindow : public accurate::AccurateProgress {
 public:
  explicit AccurateProgressWindow(textui::Screen& screen) : screen_(screen) {}
  void iteration(int k, double edge_error_pct, double rl_min_db) override;

 private:
  textui::Screen& screen_;
  bool open_ = false;
};

// Any function as the method's progress (the command line's --progress).
class AccurateProgressLines : public accurate::AccurateProgress {
 public:
  explicit AccurateProgressLines(std::function<void(const std::string&)> put = {})
      : put_(std::move(put)) {}
  void iteration(int k, double edge_error_pct, double rl_min_db) override {
    if (put_) put_(accurate_progress_line(k, edge_error_pct, rl_min_db));
  }

 private:
  std::function<void(const std::string&)> put_;
};

}  // namespace lorvexad
