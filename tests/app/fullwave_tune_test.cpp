// Which edges of a measured board steer --fullwave-tune's next request.
#include "app/fullwave_tune.h"

#include <cmath>

#include <gtest/gtest.h>

namespace lorvexad {
namespace {

const analysis::RequestedBand CHEBYSHEV{'C', 3, 0.5, 900.0, 1000.0};
const analysis::RequestedBand BUTTERWORTH{'B', 5, 0.0, 1500.0, 1600.0};

analysis::ResponseFigures figures(analysis::Edges ripple, analysis::Edges edges_3db, double dev_db) {
  analysis::ResponseFigures f;
  f.edges_ripple_mhz = ripple;
  f.edges_3db_mhz = edges_3db;
  f.ideal_edges_3db_mhz = std::pair{892.1, 1008.8};
  f.passband_dev_db = dev_db;
  return f;
}

// A clean pass band goes by its ripple-level edges to the request's; one
// that dips below the ripple inside (an N = 3 board as openEMS measured it:
// ripple-level crossings 935.6-994.7 MHz at the dips, -3 dB edges
// 869.7-1003.3, 2.23 dB from the ideal) and one without ripple-level edges
// go by their -3 dB edges to the ideal prototype's.
TEST(TuneSteering, RippleEdgesOnlyWhereThePassBandKeepsWithinTheRipple) {
  struct Case {
    const char* what;
    analysis::ResponseFigures fig;
    const char* by;
    double edge_low, aim_low, aim_high;
  };
  const Case cases[] = {
      {"clean", figures(std::pair{905.0, 1003.0}, std::pair{885.0, 1010.0}, 0.3), "ripple", 905.0,
       900.0, 1000.0},
      {"dips", figures(std::pair{935.6, 994.7}, std::pair{869.7, 1003.3}, 2.23), "3db", 869.7, 892.1,
       1008.8},
      {"no ripple level", figures(std::nullopt, std::pair{869.7, 1003.3}, 3.5), "3db", 869.7, 892.1,
       1008.8},
      {"NaN deviation", figures(std::pair{905.0, 1003.0}, std::pair{885.0, 1010.0}, NAN), "3db",
       885.0, 892.1, 1008.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TuneSteering st = tune_steering(c.fig, CHEBYSHEV);
    EXPECT_STREQ(st.by, c.by);
    ASSERT_TRUE(st.edges);
    EXPECT_EQ(st.edges->first, c.edge_low);
    EXPECT_EQ(st.aim_low_mhz, c.aim_low);
    EXPECT_EQ(st.aim_high_mhz, c.aim_high);
  }
  // The dipping board's next request: its lower edge moves up (the board's
  // -3 dB edge lies below the ideal), where the dips' crossings would
  // have moved it down to 900 * 900 / 935.6 = 865.8 MHz.
  const TuneSteering dips = tune_steering(cases[1].fig, CHEBYSHEV);
  EXPECT_GT(900.0 * dips.aim_low_mhz / dips.edges->first, 900.0);
}

// Butterworth goes by its -3 dB edges to the prototype's, which are the
// band's edges (|S21|^2 = 1/2 at the band edge: -3.01 dB; -3.00 dB lies
// within 0.1 MHz of it here); nothing found, nothing to steer by.
TEST(TuneSteering, ButterworthAndNoEdges) {
  analysis::ResponseFigures b = figures(std::nullopt, std::pair{1490.0, 1590.0}, 1.0);
  const TuneSteering st = tune_steering(b, BUTTERWORTH);
  EXPECT_STREQ(st.by, "3db");
  ASSERT_TRUE(st.edges);
  EXPECT_NEAR(st.aim_low_mhz, 1500.0, 0.1);
  EXPECT_NEAR(st.aim_high_mhz, 1600.0, 0.1);
  EXPECT_FALSE(tune_steering(figures(std::nullopt, std::nullopt, NAN), CHEBYSHEV).edges);
}

}  // namespace
}  // namespace lorvexad
