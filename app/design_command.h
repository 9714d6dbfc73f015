// `lorvexad design`: one design from the command line's inputs.
#pragma once

#include <string>

#include "app/command_line.h"
#include "design/design_state.h"

namespace lorvexad {

// The eleven inputs checked against the form's bounds and put into `s`, the
// length defaulting to the offer as the form's field shows it. False with
// the Russian refusal in `message` (UTF-8, the option, the value and the
// accepted range).
bool inputs_from_args(const DesignArgs& args, DesignState& s, std::string& message);

// The length the form's field offers and Enter accepts: the eighth wave
// rounded to one decimal, cut to the field's five characters. Needs f0_ghz
// and eeff_res.
double offered_length_as_shown(const DesignState& s);

// Runs the design and writes its outputs; the exit code.
struct RunSettings;
int run_design_command(const DesignArgs& args, const RunSettings& settings, const CliIo& io);

}  // namespace lorvexad
