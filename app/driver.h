// The main driver: start-up, the calculation cycles and the end.
#pragma once

#include <functional>
#include <optional>

#include "app/dialogue.h"
#include "design/design_state.h"
#include "design/engine.h"
#include "textui/screen.h"

namespace lorvexad {

// What showing the result diagram came to.
struct DiagramOutcome {
  bool key_read = false;          // the diagram was shown and its key is in again_key
  std::optional<int> exit_code;   // the program must end here, with this code
};

// What the options ask for after a completed design's results file.
struct AfterDesignOutcome {
  // The program must end here with this code: the errno of a file that
  // could not be written, or what a picture that failed to start asks for.
  std::optional<int> exit_code;
  std::string report;  // then: a line to show (code page 866), or empty
};

// The steps of a cycle that reach outside the program, so that tests can
// stand in for them.
struct CycleSteps {
  // The length row 12 offers; empty: the classic one.
  LengthOffer offer;
  // The design from the form's answers; empty: the classic run_design with
  // the progress window.
  std::function<DesignOutcome(DesignState&, textui::Screen&)> design;
  // Writes the results file; 0, or the system's error number.
  std::function<int(const DesignState&)> write_results;
  // After the results file and before the diagram: the options' outputs
  // (the response page, Touchstone, ...). Empty: nothing.
  std::function<AfterDesignOutcome(DesignState&, textui::Screen&)> after_design;
  // Shows the result diagram and reads the again key there.
  std::function<DiagramOutcome(DesignState&, textui::Screen&)> show_diagram;
};

// The again-test: "Y" or "y", or "Н"/"н" (code page 866), the same key in
// the Russian layout, starts the next cycle.
bool is_again_key(unsigned char key);

// Runs cycles until the again-test ends the program; returns the exit code.
int run_program(DesignState& s, textui::Screen& screen, const CycleSteps& steps);

}  // namespace lorvexad
