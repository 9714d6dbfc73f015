// The design command's eleven inputs: its options checked against the
// form's bounds, the length offered as the form offers it.
#pragma once

#include <string>

#include "app/command_line.h"
#include "app/dialogue.h"
#include "design/design_state.h"

namespace lorvexad {

// The eleven inputs checked against the form's bounds and put into `s`, the
// length defaulting to the offer as the form's field shows it. False with
// the Russian refusal in `message` (UTF-8, the option, the value and the
// accepted range).
// `offer` gives the method's offered length (empty: the classic one).
bool inputs_from_args(const DesignArgs& args, DesignState& s, std::string& message,
                      const LengthOffer& offer = {});

// The length the form's field offers and Enter accepts: the offer rounded
// to one decimal, cut to the field's five characters.
double offered_length_as_shown(double offer_mm);

}  // namespace lorvexad
