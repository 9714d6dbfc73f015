// Sensitivities and the Monte Carlo yield of a completed design, as the
// command line and the form report them.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/run_settings.h"
#include "tolerance/sensitivity.h"
#include "tolerance/yield.h"

namespace lorvexad {

// The JSON's "sensitivity" section: MHz per unit of each parameter, and the
// model the figures come from.
nlohmann::ordered_json sensitivity_json(const tolerance::Sensitivity& s, analysis::Model model);

// The table the command line prints (UTF-8): MHz per unit and % per % of
// the centre and the bandwidth.
std::string sensitivity_table(const tolerance::Sensitivity& s, const board::FilterLayout& layout,
                              const board::Substrate& substrate, analysis::Model model);

// The yield of the layout under the settings' tolerances; `progress`, when
// given, gets a line after every tenth of the boards.
tolerance::YieldResult run_yield(const board::FilterLayout& layout, const board::Substrate& substrate,
                                 const analysis::RequestedBand& band, const RunSettings& settings,
                                 const std::function<void(const std::string&)>& progress = {});

// The JSON's "yield" section.
nlohmann::ordered_json yield_json(const tolerance::YieldResult& y, const RunSettings& settings,
                                  const board::FilterLayout& layout, const board::Substrate& substrate);

// The yield in a few words (UTF-8): "годных 86.7 % (82.4 … 90.1 %), 1000 плат".
std::string yield_words(const tolerance::YieldResult& y, bool in_user_language = false);

// The lines the command line prints (UTF-8).
std::string yield_report(const tolerance::YieldResult& y, const board::Substrate& substrate,
                         analysis::Model model);

}  // namespace lorvexad
