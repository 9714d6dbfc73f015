// The parameter form: eleven questions on the text screen, with the values
// computed between them that a later question needs (the prototype, the band,
// the resonator line and the length offered for it; design/engine.h).
#pragma once

#include "design/design_state.h"
#include "textui/screen.h"

namespace lorvexad {

enum class FormResult {
  complete,            // every row answered
  equal_resistances,   // one-end loading with r_source == r_load: the cycle stops
};

// Clears the whole screen, writes the title and asks rows 2 to 12.
FormResult run_form(DesignState& s, textui::Screen& screen);

}  // namespace lorvexad
