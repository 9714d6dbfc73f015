#include "app/form_outputs.h"

#include "analysis/board_model.h"
#include "analysis/touchstone.h"
#include "app/analysis_step.h"
#include "app/design_outputs.h"
#include "app/export_step.h"
#include "app/fullwave_step.h"
#include "app/progress_window.h"
#include "app/results_file.h"
#include "app/response_outputs.h"
#include "textui/cp866.h"

namespace lorvexad {
namespace {

// The full-wave run in the progress window, a short line per report; a
// failed run is reported on the screen and the design stands.
std::optional<analysis::SParameters> fullwave_in_window(const DesignState& s,
                                                        const board::FilterLayout& layout,
                                                        const board::Substrate& substrate,
                                                        textui::Screen& screen,
                                                        const RunSettings& settings,
                                                        AfterDesignOutcome& out) {
  std::string refusal;
  const auto g = board_geometry(layout, substrate, settings, refusal);
  if (!g) {
    screen.write_line_wrapped(textui::utf8_to_cp866("Плата не строится: "),
                              textui::utf8_to_cp866(refusal));
    return std::nullopt;
  }
  if (settings.fullwave.run) open_progress_window(screen);
  const FullwaveProgressSink sink = [&screen](const std::string& line) {
    const std::size_t colon = line.find(": ");
    screen.write_line(textui::utf8_to_cp866(colon == std::string::npos ? line : line.substr(colon + 2)));
  };
  const FullwaveOutcome fw = fullwave_step(*g, s, settings, sink);
  if (fw.kind == FullwaveOutcome::Kind::write_failed) {
    out = {fw.err, runtime_error_report(fw.err, shown_path(fw.path))};
    return std::nullopt;
  }
  if (fw.kind == FullwaveOutcome::Kind::run_failed) {
    screen.write_line_wrapped(
        "", textui::utf8_to_cp866(fw.message.substr(0, fw.message.find('\n'))));
    return std::nullopt;
  }
  return fw.net;
}

}  // namespace

AfterDesignOutcome form_after_design(DesignState& s, textui::Screen& screen,
                                     const RunSettings& settings, bool& exported,
                                     const ResponsePage& show_page,
                                     const ResponseOverlay* overlay) {
  // The cycle's files, checked before the analysis and written together
  // after it (all or none), as on the command line.
  OutputSet outputs;
  add_shared_outputs(outputs, settings);
  if (const OutputSet::Failure f = outputs.open(); f.err != 0)
    return {f.err, runtime_error_report(f.err, shown_path(f.path))};

  const board::FilterLayout layout = board::layout_from_design(s);
  const board::Substrate substrate = design_substrate(s, settings);
  bool board_made = false;
  if (settings.exports()) {
    std::string refusal;
    if (const auto g = board_geometry(layout, substrate, settings, refusal); !g) {
      screen.write_line_wrapped(textui::utf8_to_cp866("Плата не строится: "),
                                textui::utf8_to_cp866(refusal));
    } else {
      if (settings.gerber) outputs.set_files("--gerber", layout_export::gerber_files(*g, board_title(s)));
      if (settings.kicad)
        outputs.set_text("--kicad", layout_export::kicad_footprint_for(*settings.kicad, *g));
      if (settings.svg) outputs.set_text("--svg", layout_export::svg_drawing(*g));
      board_made = true;
    }
  }
  std::optional<analysis::SParameters> fullwave_net;
  if (settings.fullwave.any()) {
    AfterDesignOutcome failed;
    fullwave_net = fullwave_in_window(s, layout, substrate, screen, settings, failed);
    if (failed.exit_code) return failed;
    if (fullwave_net && settings.fullwave.s2p)
      outputs.set_text("--fullwave-s2p",
                       analysis::format_touchstone(*fullwave_net,
                                                   "lorvexad: openEMS 0.0.35 FDTD of the exported board",
                                                   settings.touchstone));
  }
  std::optional<analysis::Response> r;
  const analysis::RequestedBand band = analysis::requested_band(s);
  if (settings.analyse) {
    r = analysis::analyse(layout, substrate, band, settings.analysis);
    if (!r->error.empty()) {
      // The design stands; only its response is missing.
      screen.write_line_wrapped(textui::utf8_to_cp866("Анализ невозможен: "),
                                textui::utf8_to_cp866(r->error));
      r.reset();
    }
  }
  // --coupled-ends that the board did not let be taken: said on the screen.
  if (r && analysis::ends_left_single(*r))
    screen.write_line_wrapped("", textui::utf8_to_cp866(analysis::ENDS_LEFT_SINGLE));
  if (r && settings.s2p)
    outputs.set_text("--s2p", analysis::format_touchstone(r->net, touchstone_comment(s, *r),
                                                           settings.touchstone));
  ResponseExtras extras;
  if (r) {
    extras = response_extras(
        *r, fullwave_net ? &*fullwave_net : nullptr, overlay ? overlay->envelope : nullptr);
    if (const layout_export::WriteResult w =
            set_response_outputs(s, settings, *r, std::string(RESULTS_FILE_NAME), outputs, extras);
        w.err != 0)
      return {w.err, runtime_error_report(w.err, shown_path(w.path))};
  }
  if (const OutputSet::Failure f = outputs.commit(); f.err != 0)
    return {f.err, runtime_error_report(f.err, shown_path(f.path))};
  if (board_made) exported = true;
  if (r && settings.show_response && show_page) {
    if (const std::optional<int> code = show_page(*r, band, screen, extras.overlays))
      return {code, ""};
  }
  return {};
}

}  // namespace lorvexad
