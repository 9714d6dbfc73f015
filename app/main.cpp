// lorvexad: a comb-line band-pass filter in microstrip, designed at the terminal.
#include <cstdio>

#include "app/command_line.h"
#include "app/driver.h"
#include "app/form_steps.h"
#include "app/run_settings.h"
#include "i18n/tr.h"
#include "platform/display/display_adapter.h"
#include "platform/files/output_set.h"
#include "platform/files/temp_registry.h"
#include "platform/raster/graph.h"
#include "platform/terminal/terminal.h"
#include "textui/screen.h"

namespace {

int run_form(const lorvexad::RunSettings& settings) {
  term::OpenFailure why{};
  auto terminal = term::Terminal::open(&why);
  if (!terminal) {
    std::fputs(term::open_failure_message(why).c_str(), stderr);
    return term::EXIT_NOT_A_TERMINAL;
  }
  // The form is the classic Russian program in every locale: its screens,
  // and the files and pictures it writes, take no translation.
  i18n::set_enabled(false);
  textui::Screen screen(*terminal);
  display::DisplayAdapter adapter(*terminal);
  raster::Graph graph(&adapter);

  lorvexad::DesignState state;
  lorvexad::FormSession session{settings, graph, false, {}, {}};
  const int code = lorvexad::run_program(state, screen, lorvexad::form_cycle_steps(session));
  terminal->finish(screen);
  i18n::set_enabled(true);
  display::report_missing_sketch(adapter);
  if (session.exported && settings.method == lorvexad::Method::classic)
    std::fputs(lorvexad::classic_warning_line().c_str(), stderr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  lorvexad::reserve_standard_descriptors();
  // Until the form's terminal takes them over: an exit signal removes the
  // temporaries of the files being written and ends with 128 + its number.
  lorvexad::exit_on_signals_removing_temporaries();
  return lorvexad::run_command_line(argc, argv, lorvexad::stdio_io(), run_form);
}
