#include "app/form_steps.h"

#include "app/accurate_step.h"
#include "app/analysis_step.h"
#include "app/form_outputs.h"
#include "app/tolerance_step.h"
#include "diagram/response_plot.h"
#include "diagram/result_diagram.h"

namespace lorvexad {

CycleSteps form_cycle_steps(FormSession& session) {
  CycleSteps steps;
  const RunSettings& settings = session.settings;
  const bool accurate_method = settings.method == Method::accurate;
  if (accurate_method) {
    steps.offer = [&settings](const DesignState& s) { return accurate_offer_mm(s, settings); };
    steps.design = [&session](DesignState& s, textui::Screen& screen) {
      AccurateProgressWindow progress(screen);
      const accurate::AccurateOutcome out =
          run_accurate(s, session.settings, &progress);
      session.variant = accurate_results_variant(out, session.settings);
      session.yield.reset();
      if (out.status == DesignStatus::completed && session.settings.yield.samples > 0) {
        session.yield = run_yield(board::layout_from_design(s), design_substrate(s, session.settings),
                                  analysis::requested_band(s), session.settings);
        if (session.yield->error.empty()) session.variant.last_line += "; " + yield_words(*session.yield);
      }
      return as_design_outcome(out);
    };
  }
  steps.write_results = [&session](const DesignState& s) {
    return write_results_file(s, session.variant);
  };
  steps.after_design = [&session](DesignState& s, textui::Screen& text) {
    raster::Graph& graph = session.graph;
    ResponseOverlay overlay;
    if (session.yield && session.yield->error.empty()) {
      overlay.envelope = &session.yield->envelope;
      overlay.figures = "Разброс 5-95 % (темные линии): " + yield_words(*session.yield);
    }
    const ResponseOverlay* shown = session.yield ? &overlay : nullptr;
    const bool accurate = session.settings.method == Method::accurate;
    const ResponsePage show_page = [&graph, accurate](const analysis::Response& r,
                                                      const analysis::RequestedBand& band,
                                                      textui::Screen& page_text,
                                                      const std::vector<plot::Overlay>& overlays) {
      int key = 0;  // any key goes on to the sketch
      bool key_read = false;
      return show_response_plot(r, band, page_text, graph, builtin_diagram_images(), key,
                                key_read,
                                plot::summary_line(accurate, band, r.substrate, r.settings, r.ends_coupled),
                                overlays);
    };
    return form_after_design(s, text, session.settings, session.exported, show_page, shown);
  };
  // The sketch prints Cs as the cycle's results file does.
  steps.show_diagram = [&session](DesignState& s, textui::Screen& text) {
    DiagramOutcome outcome;
    outcome.exit_code = show_result_diagram(s, text, session.graph, builtin_diagram_images(),
                                            outcome.key_read, session.variant.cs_decimals);
    return outcome;
  };
  return steps;
}

}  // namespace lorvexad
