// What the shared options do after each completed cycle of the form.
#pragma once

#include "app/driver.h"
#include "app/run_settings.h"

namespace lorvexad {

// Analyses the cycle's layout when an option asks for it, writes the
// Touchstone file and the board export (`exported` is then set). A file that
// cannot be written ends the program like the results file: its errno, and
// the report line for the screen.
AfterDesignOutcome form_after_design(DesignState& s, textui::Screen& screen,
                                     const RunSettings& settings, bool& exported);

}  // namespace lorvexad
