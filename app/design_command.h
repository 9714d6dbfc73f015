// `lorvexad design`: one design from the command line's inputs (read by
// app/design_inputs.h), its analyses and its outputs.
#pragma once

#include <string>

#include "app/command_line.h"
#include "app/design_inputs.h"

namespace lorvexad {

// Runs the design and writes its outputs; the exit code.
struct RunSettings;
int run_design_command(const DesignArgs& args, const RunSettings& settings, const CliIo& io);

}  // namespace lorvexad
