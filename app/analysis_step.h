// The as-built response of a completed design, for the command line and the
// form: the strips' cross-section solved, the network swept, the figures.
#pragma once

#include <nlohmann/json.hpp>

#include "analysis/response.h"
#include "app/run_settings.h"
#include "board/filter_layout.h"
#include "design/design_state.h"

namespace lorvexad {

// The substrate of a design: the settings' er, tand and copper with the
// design's thickness.
board::Substrate design_substrate(const DesignState& s, const RunSettings& settings);

// The board model's correction (space mapping) as the JSON states it.
nlohmann::ordered_json correction_json(const analysis::BoardCorrection& c);

// The figures as the JSON's "response" section holds them.
nlohmann::ordered_json figures_json(const analysis::ResponseFigures& f);

// The JSON's "response" section: the figures and the analysis settings.
nlohmann::ordered_json response_json(const analysis::Response& r);

// The Touchstone file's comment: what was analysed.
std::string touchstone_comment(const DesignState& s, const analysis::Response& r);

}  // namespace lorvexad
