// Cs held at a standard value: the search starts from the free design with
// its widths re-tuned to the held part, so that the values of the series on
// either side of the free Cs both re-tune (a start from the synthesis lost
// the pass band on both sides of this request's 2.9 pF).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "accurate/standard_cs.h"
#include "analysis/response.h"
#include "tests/support/design_inputs.h"

namespace accurate {
namespace {

using lorvexad::DesignStatus;

// The README's example: N = 5, 0.5 dB Chebyshev, 950 … 1050 MHz on 1.5 mm
// FR-4, the offered length as the command line prints it (19.4 mm).
lorvexad::DesignState request() {
  test_support::Inputs in;
  in.n = 5;
  in.f_low_mhz = 950.0;
  in.f_high_mhz = 1050.0;
  lorvexad::DesignState s = test_support::prepared_state(in);
  s.len_mm = 19.4;
  return s;
}

AccurateSettings settings() {
  AccurateSettings st;
  st.substrate = {4.8, 1.5, 0.02, 35.0};
  return st;
}

double mean_width_mm(const board::FilterLayout& l) {
  return std::accumulate(l.width_mm.begin(), l.width_mm.end(), 0.0) / static_cast<double>(l.n());
}

TEST(AccurateStandardCs, SeriesValuesOnBothSidesOfTheFreeCsAreHeld) {
  lorvexad::DesignState free_state = request();
  const AccurateOutcome free = design_accurate(free_state, settings(), nullptr);
  ASSERT_EQ(free.status, DesignStatus::completed) << free.message_1;
  const double cs_free = free.layout.cs_pf;
  const std::vector<double> e24 = tolerance::standard_capacitances_pf(tolerance::ESeries::e24);
  const auto above = std::upper_bound(e24.begin(), e24.end(), cs_free);
  ASSERT_TRUE(above != e24.begin() && above != e24.end());
  const double below = *(above - 1);
  ASSERT_LT(below, cs_free) << "the free Cs is a value of the series: nothing to re-tune";

  for (const double held_pf : {below, *above}) {
    SCOPED_TRACE(held_pf);
    lorvexad::DesignState s = request();
    AccurateSettings st = settings();
    st.fixed_cs_pf = held_pf;
    st.start = free.layout;
    const AccurateOutcome held = design_accurate(s, st, nullptr);
    EXPECT_EQ(held.status, DesignStatus::completed) << held.message_1;
    EXPECT_DOUBLE_EQ(held.layout.cs_pf, held_pf);
    EXPECT_DOUBLE_EQ(s.cs_pf, held_pf);
    EXPECT_DOUBLE_EQ(held.layout.length_mm, free.layout.length_mm);
    // At the user's length a strip resonates with a larger Cs only when it
    // is wider (ω·Cs = Y·cot θ, Y rising with the width).
    if (held_pf > cs_free)
      EXPECT_GT(mean_width_mm(held.layout), mean_width_mm(free.layout));
    else
      EXPECT_LT(mean_width_mm(held.layout), mean_width_mm(free.layout));
  }

  // Through the series: the nearer of the two by ratio, first of the candidates.
  lorvexad::DesignState s = request();
  const AccurateOutcome chosen = design_accurate_standard_cs(s, settings(), tolerance::ESeries::e24, nullptr);
  ASSERT_EQ(chosen.status, DesignStatus::completed) << chosen.message_1;
  const double nearer = std::abs(std::log(below / cs_free)) < std::abs(std::log(*above / cs_free)) ? below : *above;
  EXPECT_DOUBLE_EQ(chosen.layout.cs_pf, nearer);
}

// No value of the series meets the targets (N = 3, 2000 … 2200 MHz on a
// 3 mm board at 5 mm: the free Cs lies between E6's 1.0 and 1.5 pF, far
// from either). The stop shows the attempt the judge scores best of all the
// searches tried, each held value from both starts, not the last one tried.
TEST(AccurateStandardCs, StopShowsTheBestAttemptOfAllCandidates) {
  test_support::Inputs in;
  in.f_low_mhz = 2000.0;
  in.f_high_mhz = 2200.0;
  in.h_mm = 3.0;
  in.len_mm = 5.0;
  AccurateSettings st;
  st.substrate = {4.8, 3.0, 0.02, 35.0};
  const analysis::RequestedBand band = test_support::band_of(in);
  const auto score = [&](const AccurateOutcome& o) { return analysis::verdict(o.figures, band).score(o.targets); };

  lorvexad::DesignState s = test_support::prepared_state(in);
  const AccurateOutcome stop = design_accurate_standard_cs(s, st, tolerance::ESeries::e6, nullptr);
  ASSERT_EQ(stop.status, DesignStatus::targets_not_met) << "an E6 value meets the targets: choose another request";
  EXPECT_DOUBLE_EQ(s.cs_pf, stop.layout.cs_pf);

  lorvexad::DesignState free_state = test_support::prepared_state(in);
  const AccurateOutcome free = design_accurate(free_state, st, nullptr);
  ASSERT_EQ(free.status, DesignStatus::completed) << free.message_1;
  double best = std::numeric_limits<double>::infinity();
  for (const double held_pf : tolerance::nearest_standard_pf(tolerance::ESeries::e6, free.layout.cs_pf,
                                                             STANDARD_CS_CANDIDATES))
    for (const bool from_free : {true, false}) {
      lorvexad::DesignState t = test_support::prepared_state(in);
      AccurateSettings held = st;
      held.fixed_cs_pf = held_pf;
      if (from_free) held.start = free.layout;
      const AccurateOutcome c = design_accurate(t, held, nullptr);
      ASSERT_NE(c.status, DesignStatus::completed) << held_pf << " pF meets the targets";
      best = std::min(best, score(c));
    }
  EXPECT_DOUBLE_EQ(score(stop), best);
}

}  // namespace
}  // namespace accurate
