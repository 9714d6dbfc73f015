/*
 * Checks the low-pass prototype elements g[0..N+1] for Butterworth and Chebyshev responses, doubly
 * and singly loaded. The tests get their arrays from run, which hands back a fresh, prefilled
 * array per call, so they share no state and may run in any order. Results are held against a
 * four-decimal table, against properties such as mirror symmetry and positive finite values, and,
 * for vanishing ripple, against a recursion computed here in long double.
 */
#include "design/prototype.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lorvexad {
namespace {

// Negative, so a slot left unwritten also fails the positivity checks, and exact in binary, so
// EXPECT_EQ can compare it.
constexpr double SENTINEL = -7.25;

enum class Kind { butter_doubly, butter_singly, cheby_doubly, cheby_singly };

// The whole array is filled before the call, so slots beyond the load show whether the routine
// wrote there. The Butterworth kinds ignore ripple_db.
LineArray run(Kind kind, int n, double ripple_db) {
  LineArray g;
  g.fill(SENTINEL);
  switch (kind) {
    case Kind::butter_doubly: proto_butterworth_doubly(n, g); break;
    case Kind::butter_singly: proto_butterworth_singly(n, g); break;
    case Kind::cheby_doubly: proto_chebyshev_doubly(n, ripple_db, g); break;
    case Kind::cheby_singly: proto_chebyshev_singly(n, ripple_db, g); break;
  }
  return g;
}

struct TableCase {
  const char* name;
  Kind kind;
  int n;
  double ripple_db;
  std::vector<double> g;  // g[0..N+1], four decimals
};

// Reference element values, to four decimals.
const TableCase TABLE[] = {
    {"butter_doubly_3", Kind::butter_doubly, 3, 0, {1, 1, 2, 1, 1}},
    {"butter_doubly_5", Kind::butter_doubly, 5, 0, {1, 0.6180, 1.6180, 2, 1.6180, 0.6180, 1}},
    {"butter_singly_3", Kind::butter_singly, 3, 0, {1, 0.5, 1.3333, 1.5, 100}},
    {"cheby_doubly_3_1dB", Kind::cheby_doubly, 3, 1, {1, 2.0237, 0.9941, 2.0237, 1}},
    {"cheby_doubly_4_1dB", Kind::cheby_doubly, 4, 1, {1, 2.0991, 1.0644, 2.8312, 0.7892, 2.6599}},
    {"cheby_doubly_2_05dB", Kind::cheby_doubly, 2, 0.5, {1, 1.4029, 0.7071, 1.9841}},
    {"cheby_doubly_5_01dB", Kind::cheby_doubly, 5, 0.1,
     {1, 1.1468, 1.3712, 1.9750, 1.3712, 1.1468, 1}},
    {"cheby_singly_3_1dB", Kind::cheby_singly, 3, 1, {1, 1.0118, 1.3332, 1.5089, 100}},
    {"cheby_singly_4_05dB", Kind::cheby_singly, 4, 0.5, {1, 0.8352, 1.3916, 1.7279, 1.3138, 100}},
};

TEST(Prototype, TableValuesAndNothingWrittenPastTheLoad) {
  for (const auto& c : TABLE) {
    SCOPED_TRACE(c.name);
    const LineArray g = run(c.kind, c.n, c.ripple_db);
    // A row of the wrong length ends the test here, before the loop could index past c.g.
    ASSERT_EQ(c.g.size(), static_cast<std::size_t>(c.n + 2));
    // Half a unit of the fourth decimal plus a small margin: 4/3 against 1.3333 is off by 3.3e-5
    // and passes.
    for (int k = 0; k <= c.n + 1; ++k) EXPECT_NEAR(g[k], c.g[k], 5.01e-5) << "g[" << k << "]";
    for (int k = c.n + 2; k < LINE_ARRAY_SIZE; ++k) EXPECT_EQ(g[k], SENTINEL) << "g[" << k << "]";
  }
}

// For 1 dB: beta = 2.8558 and, at N = 3, gamma = 0.4942. gamma shows in
// g[1] (2 a1 / gamma doubly, a1 / gamma singly, a1 = 1/2 at N = 3); beta in
// the even-order load coth^2(beta / 4).
TEST(Prototype, RippleParametersForOneDecibel) {
  // With a1 = 1/2 the doubly loaded g[1] is 1 / gamma: 1 / 2.0237 = 0.49414, just within the
  // tolerance.
  const double gamma_doubly = 1.0 / run(Kind::cheby_doubly, 3, 1.0)[1];
  const double gamma_singly = 0.5 / run(Kind::cheby_singly, 3, 1.0)[1];
  EXPECT_NEAR(gamma_doubly, 0.4942, 5e-5);
  EXPECT_NEAR(gamma_singly, 0.4942, 5e-5);

  for (int n : {2, 4, 6, 8}) {
    const double load = run(Kind::cheby_doubly, n, 1.0)[n + 1];
    // Inverts load = coth^2(beta / 4). At N = 4 the load 2.6599 gives 4 atanh(0.61315) = 2.8558;
    // the even-order load does not depend on N, so each order must return the same beta.
    const double beta = 4.0 * std::atanh(1.0 / std::sqrt(load));
    EXPECT_NEAR(beta, 2.8558, 5e-5) << "N = " << n;
  }
}

TEST(Prototype, DoublyLoadedMirrorSymmetry) {
  for (int n = 2; n <= 8; ++n) {
    const LineArray b = run(Kind::butter_doubly, n, 0);
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(b[k], b[n + 1 - k], 1e-12) << "B N=" << n;
    EXPECT_EQ(b[n + 1], 1.0);
  }
  for (double ripple : {0.01, 0.5, 3.0, 10.0}) {
    for (int n : {3, 5, 7}) {
      const LineArray c = run(Kind::cheby_doubly, n, ripple);
      for (int k = 1; k <= n; ++k)
        EXPECT_NEAR(c[k], c[n + 1 - k], 1e-9 * c[k]) << "C N=" << n << " ripple " << ripple;
      EXPECT_EQ(c[n + 1], 1.0);
    }
    for (int n : {2, 4, 6, 8}) {
      const LineArray c = run(Kind::cheby_doubly, n, ripple);
      // At 1 dB and N = 4, for example, g[1] is 2.0991 but g[4] is 0.7892.
      EXPECT_GT(std::fabs(c[1] - c[n]), 1e-3) << "even N is not symmetric, N=" << n;
    }
  }
}

TEST(Prototype, SinglyLoadedEndsOpen) {
  for (int n = 2; n <= 8; ++n) {
    EXPECT_EQ(run(Kind::butter_singly, n, 0)[n + 1], G_OPEN_END);
    EXPECT_EQ(run(Kind::cheby_singly, n, 2.0)[n + 1], G_OPEN_END);
    EXPECT_EQ(run(Kind::cheby_singly, n, 2.0)[0], 1.0);
  }
}

// Form bounds: every positive ripple up to 10 dB and N = 2..8 gives finite,
// positive elements.
TEST(Prototype, FinitePositiveOverTheFormRange) {
  for (double ripple : {1e-6, 0.001, 0.1, 1.0, 5.0, 10.0}) {
    for (int n = 2; n <= 8; ++n) {
      for (Kind kind : {Kind::cheby_doubly, Kind::cheby_singly}) {
        const LineArray g = run(kind, n, ripple);
        for (int k = 0; k <= n + 1; ++k) {
          // Infinity would pass the sign test alone, so finiteness is checked as well.
          EXPECT_TRUE(std::isfinite(g[k]) && g[k] > 0.0)
              << "N=" << n << " ripple " << ripple << " g[" << k << "]=" << g[k];
        }
      }
    }
  }
}

// Ripples the field accepts down to the smallest positive double. The
// reference is the recursion of Matthaei, Young & Jones, sec. 4.05, in long
// double with beta = ln coth(r / 17.37) = ln(17.37 / r) (exact to double
// precision below r = 1e-15, and 17.37 / r does not overflow in long
// double): within 1e-12 relative.
TEST(Prototype, VanishingRippleStaysFinite) {
  constexpr long double PI_L = 3.141592653589793238462643383279503L;
  for (double ripple : {1e-16, 1e-99, std::numeric_limits<double>::denorm_min()}) {
    for (int n = 2; n <= 8; ++n) {
      SCOPED_TRACE(testing::Message() << "ripple " << ripple << " N " << n);
      const long double beta = std::log(17.37L / static_cast<long double>(ripple));
      const long double gamma = std::sinh(beta / (2.0L * n));
      const LineArray d = run(Kind::cheby_doubly, n, ripple);
      // Not read at k = 1, where the conditional takes the branch without a division by g_prev.
      long double g_prev = 0.0L;
      for (int k = 1; k <= n; ++k) {
        auto a = [&](int j) { return std::sin((2.0L * j - 1.0L) * PI_L / (2.0L * n)); };
        const long double s_prev = std::sin((k - 1.0L) * PI_L / n);
        const long double expected =
            k == 1 ? 2.0L * a(1) / gamma
                   : 4.0L * a(k - 1) * a(k) / ((gamma * gamma + s_prev * s_prev) * g_prev);
        // The recursion continues from its own value, not from d[k], so an error in one tested
        // element does not spread into the reference.
        g_prev = expected;
        // Compared as a ratio because the elements can be tiny: at the smallest ripple and N = 2,
        // beta is about 747, gamma about 7e80 and g[1] about 2e-81, so an absolute tolerance of
        // 1e-12 would accept even zero.
        EXPECT_NEAR(d[k] / static_cast<double>(expected), 1.0, 1e-12) << "g[" << k << "]";
      }
      // The load is 1 for odd N, and for even N coth^2 approaches 1 from above as beta grows.
      EXPECT_TRUE(std::isfinite(d[n + 1]) && d[n + 1] >= 1.0);
      const LineArray s = run(Kind::cheby_singly, n, ripple);
      for (int k = 0; k <= n + 1; ++k)
        EXPECT_TRUE(std::isfinite(s[k]) && s[k] > 0.0) << "singly g[" << k << "]=" << s[k];
    }
  }
}

}  // namespace
}  // namespace lorvexad
