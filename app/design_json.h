// The JSON record of one design: what went in, how it ended and every
// quantity computed up to there.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/run_settings.h"
#include "design/design_state.h"
#include "design/engine.h"

namespace lorvexad {

// For each pair, its trial S/h in the order tried.
using GapTrials = std::vector<std::vector<double>>;

// {"program", "version", "method", "inputs", "outcome", "design"}; numbers in
// full precision. A stopped design holds what was computed before the stop.
// `method` names the method asked for (an accurate request's equal-
// resistance stop included).
nlohmann::ordered_json design_json(const DesignState& s, const DesignOutcome& outcome,
                                   const GapTrials& trials, Method method);

// design_json as UTF-8 text, indented, with a final line end.
std::string design_json_text(const nlohmann::ordered_json& doc);

}  // namespace lorvexad
