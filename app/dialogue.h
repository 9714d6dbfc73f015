// The parameter form: eleven questions on the text screen; before the last
// one the design is prepared (prepare_design, design/engine.h) for the
// length it offers.
#pragma once

#include <functional>

#include "design/design_state.h"
#include "textui/screen.h"

namespace lorvexad {

enum class FormResult {
  complete,            // every row answered
  equal_resistances,   // one-end loading with r_source == r_load: the cycle stops
};

// The length row 12 offers (its bound is 1.5 times the offer).
using LengthOffer = std::function<double(const DesignState&)>;

// Clears the whole screen, writes the title and asks rows 2 to 12; row 12
// offers `offer` (empty: the classic eighth wave, offered_length_mm).
FormResult run_form(DesignState& s, textui::Screen& screen, const LengthOffer& offer = {});

}  // namespace lorvexad
