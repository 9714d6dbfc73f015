// Side by side: the classic and the accurate method on the same requests,
// each layout judged by the analysis (the design's substrate, 35 µm copper):
// the band edges without loss, and the loss at f0 and across the band with
// tan δ 0.02. Prints the Markdown table of docs/ACCURATE.md.
#include <cmath>
#include <cstdio>
#include <string>

#include "accurate/accurate.h"
#include "analysis/response.h"
#include "board/filter_layout.h"
#include "design/engine.h"
#include "tests/support/design_inputs.h"

namespace {

using Request = test_support::Inputs;

// Returns three table cells, each opened by a bar but with no closing one, so the caller can join
// two results in a row. Two analyses are needed because the edges come from a lossless run and the
// losses from a lossy one.
std::string figures(const board::FilterLayout& lay, const Request& r) {
  const analysis::RequestedBand band = test_support::band_of(r);
  board::Substrate sub;
  sub.h_mm = r.h_mm;
  analysis::AnalysisSettings lossless;
  lossless.lossless = true;
  const analysis::Response a = analysis::analyse(lay, sub, band, lossless);
  analysis::AnalysisSettings lossy;
  // The sweep stops at the requested edges, so the maximum taken below covers in-band points only;
  // for 950–1050 MHz, 201 points lie 0.5 MHz apart if evenly spaced.
  lossy.f_start_mhz = r.f_low_mhz;
  lossy.f_stop_mhz = r.f_high_mhz;
  lossy.points = 201;
  const analysis::Response b = analysis::analyse(lay, sub, band, lossy);
  // Three dashes keep the row's column count when either analysis reports an error.
  if (!a.error.empty() || !b.error.empty()) return "| – | – | – ";
  double worst_db = 0.0;
  for (const auto& m : b.net.s) worst_db = std::max(worst_db, -analysis::magnitude_db(m(1, 0)));
  // Chebyshev requests are judged at the ripple level, the others at 3 dB; the edges may be
  // absent, hence the "none" cell below.
  const auto& e = r.response == 'C' ? a.figures.edges_ripple_mhz : a.figures.edges_3db_mhz;
  char buf[160];
  if (e)
    std::snprintf(buf, sizeof buf, "| %.0f–%.0f | %.1f | %.1f ", e->first, e->second,
                  b.figures.il_f0_db, worst_db);
  else
    std::snprintf(buf, sizeof buf, "| none | %.1f | %.1f ", b.figures.il_f0_db, worst_db);
  return buf;
}

}  // namespace

int main() {
  const Request requests[] = {
      {'2', 'C', 3, 0.5, 950, 1050, 50, 50, 37.5, 1.5},
      {'2', 'B', 2, 0, 2400, 2475, 50, 50, 50, 1.5},
      {'1', 'C', 5, 0.1, 430, 470, 50, 75, 40, 1.5},
      {'1', 'B', 4, 0, 300, 330, 50, 25, 60, 1.5},
      {'2', 'C', 4, 0.1, 1500, 1560, 50, 50, 50, 1.5},
      {'2', 'C', 6, 0.1, 1000, 1150, 50, 50, 45, 1.5},
      {'2', 'C', 8, 0.5, 1800, 1990, 50, 50, 30, 1.5},
  };
  std::printf("| request | classic: edges, MHz | IL f0, dB | worst in band, dB "
              "| accurate: edges, MHz | IL f0, dB | worst in band, dB | accurate status |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const Request& r : requests) {
    char name[160];
    // to_string gives six decimals, so 0.5 becomes "0.500000" and is cut to "0.5"; a ripple of
    // 0.01 would show as "0.0". The temporary string lives until snprintf returns.
    std::snprintf(name, sizeof name, "%c N=%d %s %.0f–%.0f MHz, %s, Z %.1f, h %.1f", r.response, r.n,
                  r.response == 'C' ? (std::to_string(r.ripple_db).substr(0, 3) + " dB").c_str() : "",
                  r.f_low_mhz, r.f_high_mhz, r.termination == '2' ? "2 ends" : "1 end", r.z_res, r.h_mm);
    lorvexad::DesignState c = test_support::prepared_state(r);
    // The length must be set before the run; the layout is then read back from the same state.
    c.len_mm = lorvexad::offered_length_mm(c);
    const lorvexad::DesignOutcome co = lorvexad::run_design(c, nullptr);
    // A design that did not complete puts its status in the first of the three cells.
    const std::string classic = co.status == lorvexad::DesignStatus::completed
                                    ? figures(board::layout_from_design(c), r)
                                    : std::string("| ") + lorvexad::status_name(co.status) + " | – | – ";
    lorvexad::DesignState s = test_support::prepared_state(r);
    s.len_mm = accurate::offered_length_mm(s, 4.8);
    accurate::AccurateSettings st;
    st.substrate.h_mm = r.h_mm;
    const accurate::AccurateOutcome ao = accurate::design_accurate(s, st, nullptr);
    // The accurate layout is analysed whatever its status, which the last column shows.
    std::printf("| %s %s%s| %s |\n", name, classic.c_str(), figures(ao.layout, r).c_str(),
                lorvexad::status_name(ao.status));
    // Flushing shows each row as soon as its designs finish, even when the output is redirected.
    std::fflush(stdout);
  }
}
