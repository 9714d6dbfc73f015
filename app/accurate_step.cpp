#include "app/accurate_step.h"

#include "accurate/standard_cs.h"
#include "analysis/board_model.h"
#include "app/analysis_step.h"
#include "app/progress_window.h"
#include "textui/cp866.h"

namespace lorvexad {

accurate::AccurateSettings accurate_settings(const DesignState& s, const RunSettings& settings) {
  accurate::AccurateSettings a;
  a.substrate = design_substrate(s, settings);
  a.min_gap_mm = settings.min_gap_mm;
  a.targets = settings.targets;
  a.board = settings.export_options;
  a.network = settings.analysis;  // the model, the board and Cs's ESL the analysis takes
  return a;
}

accurate::AccurateOutcome run_accurate(DesignState& s, const RunSettings& settings,
                                       accurate::AccurateProgress* progress) {
  if (settings.cs_series)
    return accurate::design_accurate_standard_cs(s, accurate_settings(s, settings), *settings.cs_series,
                                                 progress);
  return accurate::design_accurate(s, accurate_settings(s, settings), progress);
}

double accurate_offer_mm(const DesignState& s, const RunSettings& settings) {
  return accurate::offered_length_mm(s, settings.substrate.er);
}

DesignOutcome as_design_outcome(const accurate::AccurateOutcome& out) {
  DesignOutcome d;
  d.status = out.status;
  if (out.status != DesignStatus::completed) {
    // The form indents a stop's lines by one blank.
    d.message_1 = out.message_1.starts_with(' ') ? out.message_1 : " " + out.message_1;
    d.message_2 = out.message_2.empty() || out.message_2.starts_with(' ') ? out.message_2
                                                                           : " " + out.message_2;
  }
  return d;
}

void add_accurate_json(nlohmann::ordered_json& doc, const accurate::AccurateOutcome& out,
                       const board::Substrate& substrate, const analysis::RequestedBand& band) {
  nlohmann::ordered_json& d = doc["design"];
  d.erase("c_self");
  d.erase("c_mut");
  d.erase("gap_trials");
  d["iterations"] = out.iterations;
  nlohmann::ordered_json r;
  r["model"] = analysis::model_name(out.model);
  r.update(figures_json(out.figures));
  r["settings"] = {{"er", substrate.er},         {"h_mm", substrate.h_mm},
                   {"tand", 0.0},                {"copper_um", substrate.copper_um},
                   {"lossless", true},           {"check", "accurate"}};
  const analysis::Verdict v = analysis::verdict(out.figures, band);
  r["targets"] = {{"max_edge_error_pct", out.targets.edge_error_pct},
                  {"max_passband_dev_db", out.targets.passband_dev_db},
                  {"met", v.met(out.targets)}};
  doc["response"] = r;
  // Only a completed design is a layout to build; a near miss shows the
  // best layout found with its figures.
  doc["outcome"]["layout_for_building"] = out.status == DesignStatus::completed;
}

ResultsVariant accurate_results_variant(const accurate::AccurateOutcome& out,
                                        const RunSettings& settings) {
  ResultsVariant v;
  v.cs_decimals = 2;
  v.er = settings.substrate.er;
  v.last_line = accurate::accurate_results_line(out);
  return v;
}

std::string accurate_progress_line(int k, double edge_error_pct, double rl_min_db) {
  std::string k_text = textui::int_to_text(k);
  if (k_text.size() < 4) k_text.insert(0, 4 - k_text.size(), ' ');
  return k_text + textui::real_to_text(edge_error_pct, 8, 2) + textui::real_to_text(rl_min_db, 8, 1);
}

void AccurateProgressWindow::iteration(int k, double edge_error_pct, double rl_min_db) {
  if (!open_) {
    open_progress_window(screen_);
    open_ = true;
  }
  screen_.write_line(accurate_progress_line(k, edge_error_pct, rl_min_db));
}

}  // namespace lorvexad
