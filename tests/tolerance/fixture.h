// Laid-out filters that meet their request: the accurate method's N = 3,
// 0.5 dB Chebyshev, 900 … 1100 MHz on 1.5 mm glass-epoxy, designed in each
// model, their printed numbers typed in (so that the tests do not run the
// method).
#pragma once

#include <string>

#include "analysis/board_model.h"
#include "analysis/ideal_response.h"
#include "board/filter_layout.h"

namespace tolerance_fixture {

inline board::FilterLayout layout(analysis::Model model = analysis::Model::lines) {
  board::FilterLayout l;
  if (model == analysis::Model::lines) {
    l.width_mm = {4.1, 4.3, 4.1};
    l.gap_mm = {1.2, 1.2};
    l.length_mm = 19.4;
    l.tap_h1_mm = l.tap_hn_mm = 8.7;
    l.cs_pf = 4.48;
  } else {  // the board at its connectors: feeds, lands, vias
    l.width_mm = {4.0, 4.3, 4.0};
    l.gap_mm = {0.7, 0.7};
    l.length_mm = 19.5;
    l.tap_h1_mm = l.tap_hn_mm = 7.8;
    l.cs_pf = 2.92;
  }
  return l;
}

inline board::Substrate substrate() { return {4.8, 1.5, 0.02, 35.0}; }

inline analysis::RequestedBand band() { return {'C', 3, 0.5, 900.0, 1100.0}; }

inline analysis::AnalysisSettings settings(analysis::Model model) {
  analysis::AnalysisSettings s;
  s.model = model;
  return s;
}

inline const analysis::Model MODELS[] = {analysis::Model::lines, analysis::Model::board};
inline std::string model_test_name(analysis::Model m) { return analysis::model_name(m); }

}  // namespace tolerance_fixture
