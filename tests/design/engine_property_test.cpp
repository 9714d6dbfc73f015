// The whole engine, no screen at all, over random answers inside the form's
// bounds.
#include <cmath>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "design/engine.h"

namespace lorvexad {
namespace {

// The order matters: each value, cast to int, indexes counts[4] in the test, so complete is 0 and
// limit is 3. A fifth value would need a longer array.
enum class Outcome { complete, no_width, no_gap, limit };

// One finished run. bad_strip stays 0 unless the outcome is no_width, and the pair and direction
// in gaps are filled in only for no_gap, while gaps.trials is set for every ending.
struct EngineRun {
  DesignState s;
  Outcome outcome = Outcome::complete;
  int bad_strip = 0;
  GapSearchResult gaps;
  DesignOutcome design;
};

// The form's answers drawn at random; one run in eight has zero bandwidth.
DesignState random_answers(std::mt19937& rng) {
  // Draws from the half-open range [lo, hi). Each call advances the shared generator, so adding,
  // removing or reordering draws changes every later case of the run.
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  DesignState s;
  s.termination = rng() % 2 ? '1' : '2';
  // rng() % 7 is 0 to 6, which gives 2 to 8 resonators.
  s.n_sections = static_cast<std::int16_t>(2 + rng() % 7);
  s.response = rng() % 2 ? 'B' : 'C';
  // Subtracting from 10 turns [0, 10) around, so a ripple of exactly 0 is never drawn while 10 can
  // be.
  s.ripple_db = 10.0 - uniform(0.0, 10.0);  // (0, 10]
  s.f_low_mhz = uniform(30.0, 5000.0);
  s.f_high_mhz = rng() % 8 == 0 ? s.f_low_mhz : uniform(s.f_low_mhz, 5000.0);
  s.r_load = uniform(5.0, 377.0);
  s.r_source = uniform(5.0, 377.0);
  // One-end loading with equal resistances ends as equal_resistances, which run_engine has no case
  // for and would count as complete. A drawn pair of 50 and 50 becomes 50 and 51.
  if (s.termination == '1' && s.r_source == s.r_load) s.r_source += 1.0;
  s.z_res = uniform(10.0, 150.0);
  s.h_mm = uniform(0.5, 10.0);
  return s;
}

// The length drawn inside the form's bound, then the whole design with no
// screen and no progress.
EngineRun run_engine(DesignState s, std::mt19937& rng) {
  // Works on its own copy of the answers. The length bound is computed from the prepared state, so
  // this call precedes the draw of the length.
  prepare_design(s);
  s.len_mm = std::uniform_real_distribution<double>(3.0, length_bound_mm(offered_length_mm(s)))(rng);

  EngineRun run;
  run.design = run_design(s, nullptr);
  // Three limit stops share one outcome; the test tells them apart again through design.status.
  // Any status not listed keeps the initial value, complete.
  switch (run.design.status) {
    case DesignStatus::strip_stop:
      run.outcome = Outcome::no_width;
      run.bad_strip = run.design.strip;
      break;
    case DesignStatus::gap_stop:
      run.outcome = Outcome::no_gap;
      run.gaps.ok = false;
      run.gaps.pair = run.design.pair;
      run.gaps.direction = run.design.direction;
      break;
    case DesignStatus::width_limit:
    case DesignStatus::gap_limit:
    case DesignStatus::tap_limit:
      run.outcome = Outcome::limit;
      break;
    default:
      break;
  }
  run.gaps.trials = run.design.trials;
  // Copied only after run_design, which writes its widths, gaps and taps into s.
  run.s = s;
  return run;
}

TEST(EngineProperty, EveryDesignCompletesOrStopsCleanly) {
  // The fixed seed makes the runs repeatable. One generator feeds both the answers and the length,
  // so a given iteration depends on all the draws before it.
  std::mt19937 rng(20261222);
  int counts[4] = {};
  int zero_bw = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    const DesignState answers = random_answers(rng);
    const EngineRun r = run_engine(answers, rng);
    const DesignState& s = r.s;
    const int n = s.n_sections;
    // A failed ASSERT ends the whole test at that run, so the trace carries the inputs needed to
    // repeat it alone.
    SCOPED_TRACE(testing::Message()
                 << "run " << iter << ": term " << s.termination << " N " << n << " resp "
                 << s.response << " ripple " << s.ripple_db << " f " << s.f_low_mhz << ".."
                 << s.f_high_mhz << " rl " << s.r_load << " rs " << s.r_source << " z "
                 << s.z_res << " h " << s.h_mm << " len " << s.len_mm);
    counts[static_cast<int>(r.outcome)]++;
    ASSERT_GT(s.theta0, 0.0);
    // 3 pi / 8 is about 1.178 rad, one and a half times the eighth wave's 0.785; the 1e-6 allows
    // for rounding.
    ASSERT_LE(s.theta0, 3 * 3.141592654 / 8 + 1e-6);
    ASSERT_TRUE(std::isfinite(s.cs_pf) && s.cs_pf > 0);

    if (s.bw_frac == 0.0) {
      ++zero_bw;
      ASSERT_NE(r.outcome, Outcome::complete) << "zero bandwidth never lays out";
    }
    switch (r.outcome) {
      case Outcome::no_width:
        ASSERT_GE(r.bad_strip, 1);
        ASSERT_LE(r.bad_strip, n);
        // Not positive, or so small that the lone line is above some
        // 12.5 kohm (376.5 / (c sqrt eeff)), where its width underflows.
        ASSERT_LT(s.c_self[r.bad_strip] * std::sqrt(s.eeff_res), 0.031);
        // Strips are taken in order from 1, so a stop at strip 3 means strips 1 and 2 had positive
        // values.
        for (int i = 1; i < r.bad_strip; ++i) ASSERT_GT(s.c_self[i], 0.0);
        break;
      case Outcome::no_gap:
        ASSERT_GE(r.gaps.pair, 1);
        ASSERT_LE(r.gaps.pair, n - 1);
        ASSERT_NE(r.gaps.direction, GapDirection::none);
        // Pairs are searched in order with at most SH_PASS_MAX trials each, so a stop at pair 2
        // has used no more than twice that.
        ASSERT_LE(r.gaps.trials, r.gaps.pair * SH_PASS_MAX);
        if (s.bw_frac == 0.0) {
          ASSERT_EQ(r.gaps.direction, GapDirection::towards_wide);
        }
        break;
      case Outcome::limit: {
        // The dimension named crosses its limit, and every dimension
        // checked before it is inside its own.
        const DesignOutcome& d = r.design;
        ASSERT_FALSE(d.message_1.empty());
        ASSERT_FALSE(d.message_2.empty());
        if (d.status == DesignStatus::width_limit) {
          ASSERT_EQ(d.found_mm, s.strip_width[d.strip]);
          // A width can fail on either side. The upper limit scales with the board: at 40 h, a 4.2
          // mm board allows 168 mm.
          ASSERT_TRUE(d.found_mm < MIN_WIDTH_MM || d.found_mm > MAX_WIDTH_PER_H * s.h_mm);
        } else if (d.status == DesignStatus::gap_limit) {
          ASSERT_EQ(d.found_mm, s.strip_gap[d.pair]);
          ASSERT_LT(d.found_mm, MIN_GAP_MM);
          for (int i = 1; i <= n; ++i) ASSERT_GE(s.strip_width[i], MIN_WIDTH_MM);
        } else {
          ASSERT_TRUE(d.strip == 1 || d.strip == n);
          ASSERT_EQ(d.found_mm, d.strip == 1 ? s.tap_h1 : s.tap_hn);
          // A tap exactly at the strip length already counts as a stop, which is why the complete
          // case asks for strictly less.
          ASSERT_GE(d.found_mm, s.len_mm);
          for (int i = 1; i <= n - 1; ++i) ASSERT_GE(s.strip_gap[i], MIN_GAP_MM);
        }
        break;
      }
      case Outcome::complete:
        ASSERT_LE(r.gaps.trials, (n - 1) * SH_PASS_MAX);
        // Every dimension can be built.
        for (int i = 1; i <= n; ++i) {
          ASSERT_GE(s.strip_width[i], MIN_WIDTH_MM) << "W" << i;
          ASSERT_LE(s.strip_width[i], MAX_WIDTH_PER_H * s.h_mm) << "W" << i;
        }
        for (int i = 1; i <= n - 1; ++i) ASSERT_GE(s.strip_gap[i], MIN_GAP_MM) << "S" << i;
        ASSERT_LT(s.tap_h1, s.len_mm);
        ASSERT_LT(s.tap_hn, s.len_mm);
        for (int i = 1; i <= n; ++i)
          ASSERT_TRUE(std::isfinite(s.strip_width[i]) && s.strip_width[i] > 0) << "W" << i;
        for (int i = 1; i <= n - 1; ++i) {
          ASSERT_TRUE(std::isfinite(s.strip_gap[i])) << "S" << i;
          ASSERT_GT(s.strip_gap[i], 0.0) << "S" << i;
          ASSERT_LT(s.strip_gap[i], SH_SEARCH_MAX * s.h_mm) << "S" << i;
        }
        ASSERT_TRUE(std::isfinite(s.tap_h1) && s.tap_h1 > 0);
        ASSERT_TRUE(std::isfinite(s.tap_hn) && s.tap_hn > 0);
        break;
    }
  }
  // The run reaches every ending, zero bandwidth included.
  EXPECT_GT(counts[0], 0);
  // Without a hit in each outcome, the assertions of that switch branch would pass without ever
  // being run.
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[2], 0);
  EXPECT_GT(counts[3], 0);
  EXPECT_GT(zero_bw, 0);
  std::printf("complete %d, no width %d, no gap %d, limit %d, zero bandwidth %d\n", counts[0],
              counts[1], counts[2], counts[3], zero_bw);
}

}  // namespace
}  // namespace lorvexad
