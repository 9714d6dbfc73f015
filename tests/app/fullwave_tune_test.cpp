// How --fullwave-tune ranks its runs.
#include "app/fullwave_tune.h"

#include <cmath>

#include <gtest/gtest.h>

namespace lorvexad {
namespace {

// The D board (C N = 4, 0.1 dB, 1800-2050 MHz, one end) as openEMS measured
// its three tuning runs (normal mesh): the first passes the band with 2.8 dB
// dips, its ripple-level crossings at the dips (1847-1862 MHz); the second is
// too narrow (5.6 dB down at the band's upper edge); the third lies on the
// ideal prototype's -3 dB edges (1775.3-2078.5 MHz) within 6 % of the
// bandwidth and loses 1.05 dB at worst in the band, but never comes within
// 0.1 dB of 0 dB, so it has no ripple-level edges at all. The third is the
// best board, the second the worst; a board without -3 dB edges ranks last.
TEST(TuneRank, TheBandsPlaceAndLossRankTheRunsNotTheRippleCrossings) {
  const analysis::RequestedBand d{'C', 4, 0.1, 1800.0, 2050.0};
  auto run = [](analysis::Edges ripple, analysis::Edges edges_3db) {
    analysis::ResponseFigures f;
    f.edges_ripple_mhz = ripple;
    f.edges_3db_mhz = edges_3db;
    f.ideal_edges_3db_mhz = std::pair{1775.3, 2078.5};
    return f;
  };
  const double first = tune_rank(run(std::pair{1847.2, 1861.6}, std::pair{1679.9, 2129.7}), 2.78, d);
  const double second = tune_rank(run(std::nullopt, std::pair{1762.9, 2035.6}), 5.63, d);
  const double third = tune_rank(run(std::nullopt, std::pair{1771.9, 2092.8}), 1.05, d);
  const double none = tune_rank(run(std::nullopt, std::nullopt), 0.5, d);
  EXPECT_LT(third, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, none);
  // Within both targets (edges inside +-10 % of the bandwidth, loss within
  // the ripple + 1 dB) a rank is at most 1.
  EXPECT_LE(third, 1.0);
  EXPECT_GT(first, 1.0);
}

}  // namespace
}  // namespace lorvexad
