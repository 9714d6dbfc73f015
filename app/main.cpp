// lorvexad: a comb-line band-pass filter in microstrip, designed at the terminal.
#include <cstdio>

#include "app/command_line.h"
#include "app/driver.h"
#include "app/form_outputs.h"
#include "app/results_file.h"
#include "app/run_settings.h"
#include "diagram/response_plot.h"
#include "diagram/result_diagram.h"
#include "platform/display/display_adapter.h"
#include "platform/raster/graph.h"
#include "platform/terminal/terminal.h"
#include "textui/screen.h"

namespace {

int run_form(const lorvexad::RunSettings& settings) {
  auto terminal = term::Terminal::open();
  if (!terminal) {
    std::fputs("lorvexad: нужен терминал (стандартный ввод и вывод)\n", stderr);
    return term::EXIT_NOT_A_TERMINAL;
  }
  textui::Screen screen(*terminal);
  display::DisplayAdapter adapter(*terminal);
  raster::Graph graph(&adapter);

  lorvexad::DesignState state;
  lorvexad::CycleSteps steps;
  steps.write_results = [](const lorvexad::DesignState& s) {
    return lorvexad::write_results_file(s);
  };
  bool exported = false;
  const lorvexad::ResponsePage show_page = [&graph](const analysis::Response& r,
                                                    const analysis::RequestedBand& band,
                                                    textui::Screen& text) {
    int key = 0;  // any key goes on to the sketch
    bool key_read = false;
    return lorvexad::show_response_plot(r, band, text, graph, lorvexad::builtin_diagram_images(),
                                        key, key_read);
  };
  steps.after_design = [&](lorvexad::DesignState& s, textui::Screen& text) {
    return lorvexad::form_after_design(s, text, settings, exported, show_page);
  };
  steps.show_diagram = [&graph](lorvexad::DesignState& s, textui::Screen& text) {
    lorvexad::DiagramOutcome outcome;
    outcome.exit_code = lorvexad::show_result_diagram(
        s, text, graph, lorvexad::builtin_diagram_images(), outcome.key_read);
    return outcome;
  };
  const int code = lorvexad::run_program(state, screen, steps);
  terminal->finish(screen);
  display::report_missing_sketch(adapter);
  if (exported && settings.method == lorvexad::Method::classic)
    std::fputs(lorvexad::CLASSIC_EXPORT_NOTE, stderr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  return lorvexad::run_command_line(argc, argv, lorvexad::stdio_io(), run_form);
}
