// The table in docs/ANALYSIS.md of the board model's figures: the accurate
// method's layout for N = 3, Chebyshev 0.5 dB, 900–1000 MHz, Z 40 Ω, h 1.5
// mm (the command line's `lorvexad design --method accurate --termination 2
// --sections 3 --response C --ripple 0.5 --f-low 900 --f-high 1000 --z-res
// 40`) designed in each model, analysed lossless in each.
#include <cmath>
#include <cstdio>

#include "accurate/accurate.h"
#include "analysis/board_model.h"
#include "analysis/response.h"
#include "tests/support/design_inputs.h"

namespace {

void row(const char* designed, const char* analysed, const board::FilterLayout& lay,
         const board::Substrate& sub, const analysis::AnalysisSettings& as) {
  const analysis::RequestedBand band{'C', 3, 0.5, 900.0, 1000.0};
  const analysis::Response r = analysis::analyse(lay, sub, band, as);
  const auto& e = r.figures.edges_ripple_mhz;
  if (!e) {
    std::printf("| %s | %s | no ripple-level edges | |\n", designed, analysed);
    return;
  }
  const double centre = std::sqrt(e->first * e->second);
  std::printf("| %s (Cs %.2f pF, taps %.1f mm) | %s | %.1f / %.1f | %.1f MHz (%+.1f %% of f0) |\n",
              designed, lay.cs_pf, lay.tap_h1_mm, analysed, e->first, e->second, centre,
              100.0 * (centre / r.figures.f0_mhz - 1.0));
}

}  // namespace

int main() {
  std::printf("| layout designed in | analysed in | ripple-level edges, MHz | centre |\n|---|---|---|---|\n");
  for (const analysis::Model model : {analysis::Model::lines, analysis::Model::board}) {
    test_support::Inputs in;  // 0.5 dB, N = 3, both ends 50 Ω, h 1.5 mm
    in.f_high_mhz = 1000.0;
    in.z_res = 40.0;
    lorvexad::DesignState s = test_support::prepared_state(in);
    // The offered length as the command line takes it, to 0.1 mm.
    s.len_mm = std::round(accurate::offered_length_mm(s, 4.8) * 10.0) / 10.0;
    accurate::AccurateSettings st;
    st.substrate.h_mm = 1.5;
    st.network.model = model;
    const accurate::AccurateOutcome out = accurate::design_accurate(s, st, nullptr);
    const char* designed = analysis::model_name(model);
    analysis::AnalysisSettings as;
    as.lossless = true;
    as.model = analysis::Model::lines;
    row(designed, "lines", out.layout, st.substrate, as);
    as.model = analysis::Model::board;
    as.cs_esl_nh = 0.0;
    row(designed, "board, ESL 0", out.layout, st.substrate, as);
    as.cs_esl_nh.reset();
    row(designed, "board, 0805's 0.8 nH", out.layout, st.substrate, as);
  }
  return 0;
}
