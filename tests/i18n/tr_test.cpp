// The catalogue as the program reads it, in the environment the end-to-end
// tests give: LANGUAGE=en LANG=C.UTF-8, and LORVEXAD_LOCALEDIR at the build
// tree's catalogue.
#include "i18n/tr.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// Before main, so before the library first reads the locale.
const bool english_environment = [] {
  ::setenv("LANGUAGE", "en", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::setenv("LORVEXAD_LOCALEDIR", CATALOGUE_DIR, 1);
  return true;
}();

// Russian plural categories, CLDR's rule for "ru": one when n % 10 == 1 and
// n % 100 != 11; few when n % 10 in 2..4 and n % 100 not in 12..14; else many.
TEST(RussianPlural, FollowsTheCldrRule) {
  const struct { unsigned long n; int form; } cases[] = {
      {0, 2}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {11, 2}, {12, 2}, {14, 2}, {15, 2},
      {21, 0}, {22, 1}, {25, 2}, {101, 0}, {111, 2}, {112, 2}, {122, 1}, {1001, 0}};
  for (const auto& c : cases) EXPECT_EQ(i18n::russian_plural(c.n), c.form) << c.n;
}

TEST(Catalogue, IsFoundWhereTheEnvironmentPointsAndGivesEnglish) {
  const char* dir = std::getenv("LORVEXAD_LOCALEDIR");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(i18n::catalogue_dir(), dir);
  EXPECT_TRUE(i18n::english());
  EXPECT_STREQ(i18n::tr("Задание"), "Request");
  EXPECT_EQ(i18n::format(i18n::tr("файл %s не записан: "), "a.s2p"), "file a.s2p not written: ");
  // A text the catalogue does not hold stays as written.
  EXPECT_STREQ(i18n::tr("Текст, которого нет в каталоге"), "Текст, которого нет в каталоге");
  EXPECT_STREQ(i18n::tr(""), "");
}

TEST(Catalogue, CountsTakeEnglishAndRussianPluralForms) {
  const auto points = [](unsigned long n) {
    return i18n::format(i18n::trn("%lu точка", "%lu точки", "%lu точек", n), n);
  };
  EXPECT_EQ(points(1), "1 точка");  // not in the catalogue: Russian forms
  EXPECT_EQ(points(3), "3 точки");
  EXPECT_EQ(points(5), "5 точек");
  const auto sweep = [](unsigned long n) {
    return i18n::format(i18n::trn("%zu точка", "%zu точки", "%zu точек", n), n);
  };
  EXPECT_EQ(sweep(1), "1 point");
  EXPECT_EQ(sweep(1001), "1001 points");
}

// The form switches translation off: every text as written, whatever the locale.
TEST(Catalogue, OffGivesTheRussianTexts) {
  i18n::set_enabled(false);
  EXPECT_STREQ(i18n::tr("Задание"), "Задание");
  EXPECT_FALSE(i18n::english());
  EXPECT_EQ(i18n::format(i18n::trn("%zu точка", "%zu точки", "%zu точек", 22), std::size_t{22}),
            "22 точки");
  i18n::set_enabled(true);
  EXPECT_STREQ(i18n::tr("Задание"), "Request");
}

}  // namespace
