// The one text of a number in messages and files: printf's %g as the C
// locale writes it (C11 7.21.6.1: the shorter of %e and %f for the
// precision, trailing zeros and a trailing point dropped), whatever the
// process's locale.
#include "platform/text/number_text.h"

#include <clocale>
#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(NumberText, GeneralFormAtTheDigitsAskedForInAnyLocale) {
  // Under a locale whose decimal point is a comma, when the machine has one.
  for (const char* l : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, l)) break;
  struct Case {
    double v;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {0.1, 6, "0.1"},           {2.5, 6, "2.5"},          {377.0, 6, "377"},
      {1e6, 6, "1e+06"},         {123456.0, 6, "123456"},  {1234567.0, 6, "1.23457e+06"},
      {0.0001, 6, "0.0001"},     {0.00001, 6, "1e-05"},    {-0.05, 6, "-0.05"},
      {0.1 + 0.2, 6, "0.3"},     {0.1 + 0.2, 17, "0.30000000000000004"},
      {1e9, 12, "1000000000"},   {2.4e9 + 0.5, 12, "2400000000.5"},
      {50.0, 12, "50"},          {0.0, 6, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(lorvexad::number_text(c.v, c.digits), c.text) << c.text;
  std::setlocale(LC_ALL, "C");
}

// The fixed form of plots, reports and export files: printf's %.Nf as the C
// locale writes it, except that a value rounding to zero carries no sign and a
// value that is not finite has no text (a plot leaves the label out).
TEST(NumberText, FixedDecimalsWithoutANegativeZeroInAnyLocale) {
  for (const char* l : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, l)) break;
  struct Case {
    double v;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {2.5, 2, "2.50"},   {-0.004, 2, "0.00"},  {-0.006, 2, "-0.01"}, {-0.0, 0, "0"},
      {1234.5678, 1, "1234.6"}, {0.1, 6, "0.100000"}, {NAN, 2, ""},  {-INFINITY, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lorvexad::fixed_text(c.v, c.decimals), c.text) << c.text;
  std::setlocale(LC_ALL, "C");
}

}  // namespace
