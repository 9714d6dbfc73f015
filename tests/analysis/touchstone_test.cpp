// Touchstone files read back by a parser of the format's own rules (option
// line, keywords, '!' comments, RI pairs in the order 11 21 12 22) give the
// values written, to the 12 digits written.
#include "analysis/touchstone.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct ReadBack {
  int version = 1;
  double z1 = 0.0, z2 = 0.0;
  int frequencies = -1;
  std::vector<double> f_hz;
  std::vector<Eigen::Matrix2cd> s;
};

ReadBack parse(const std::string& text) {
  ReadBack r;
  std::istringstream in(text);
  std::string line;
  bool reference_seen = false;
  while (std::getline(in, line)) {
    if (const auto bang = line.find('!'); bang != std::string::npos) line.erase(bang);
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream words(line);
    if (line[0] == '[') {
      if (line.rfind("[Version] 2.0", 0) == 0) r.version = 2;
      if (line.rfind("[Number of Frequencies]", 0) == 0)
        r.frequencies = std::atoi(line.c_str() + 23);
      if (line.rfind("[Reference]", 0) == 0) {
        std::istringstream(line.substr(11)) >> r.z1 >> r.z2;
        reference_seen = true;
      }
      if (line.rfind("[Two-Port Data Order]", 0) == 0) {
        EXPECT_NE(line.find("21_12"), std::string::npos);
      }
      continue;
    }
    if (line[0] == '#') {
      std::string hash, unit, kind, format, r_word;
      double z = 0.0;
      words >> hash >> unit >> kind >> format >> r_word >> z;
      EXPECT_EQ(unit, "HZ");
      EXPECT_EQ(kind, "S");
      EXPECT_EQ(format, "RI");
      EXPECT_EQ(r_word, "R");
      if (!reference_seen) r.z1 = r.z2 = z;
      continue;
    }
    double f = 0.0, v[8];
    words >> f;
    for (double& x : v) words >> x;
    EXPECT_TRUE(words) << line;
    Eigen::Matrix2cd s;
    s(0, 0) = {v[0], v[1]};
    s(1, 0) = {v[2], v[3]};
    s(0, 1) = {v[4], v[5]};
    s(1, 1) = {v[6], v[7]};
    r.f_hz.push_back(f);
    r.s.push_back(s);
  }
  return r;
}

analysis::SParameters sample(double z1, double z2) {
  analysis::SParameters sp;
  sp.z1_ohm = z1;
  sp.z2_ohm = z2;
  for (int k = 0; k < 5; ++k) {
    sp.f_hz.push_back(1e8 + 2.5e8 * k + 0.125);
    Eigen::Matrix2cd s;
    s << std::complex<double>(-0.3 + 0.01 * k, 1.0 / 3.0), std::complex<double>(1e-7 * k, -0.7),
        std::complex<double>(0.2, -0.4 * k), std::complex<double>(-1.0, 2e-13);
    sp.s.push_back(s);
  }
  return sp;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TouchstoneFile : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/touchstone_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(TouchstoneFile, ReadsBackWhatWasWritten) {
  struct Case {
    double z1, z2;
    int version;
  } cases[] = {{50.0, 50.0, 1}, {50.0, 12.5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const auto sp = sample(c.z1, c.z2);
    const auto path = dir_ / "filter.s2p";
    ASSERT_EQ(analysis::write_touchstone(path.string(), sp, "lorvexad\nsecond line",
                                         analysis::TouchstoneFormat{c.version, {}}),
              0);
    const std::string text = read_file(path);
    const ReadBack r = parse(text);
    EXPECT_EQ(r.version, c.version);
    EXPECT_EQ(r.z1, c.z1);
    EXPECT_EQ(r.z2, c.z2);
    if (c.version == 2) {
      EXPECT_EQ(r.frequencies, 5);
      EXPECT_NE(text.find("[End]"), std::string::npos);
    }
    ASSERT_EQ(r.f_hz.size(), sp.f_hz.size());
    for (std::size_t k = 0; k < sp.f_hz.size(); ++k) {
      EXPECT_NEAR(r.f_hz[k], sp.f_hz[k], 1e-11 * sp.f_hz[k]);
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r.s[k](i).real(), sp.s[k](i).real(), 1e-12 * (1.0 + std::abs(sp.s[k](i)))) << k;
        EXPECT_NEAR(r.s[k](i).imag(), sp.s[k](i).imag(), 1e-12 * (1.0 + std::abs(sp.s[k](i)))) << k;
      }
    }
  }
}

TEST_F(TouchstoneFile, AFailedWriteLeavesNoFileAndTellsWhy) {
  EXPECT_EQ(analysis::write_touchstone((dir_ / "missing" / "a.s2p").string(), sample(50, 50)),
            ENOENT);
  const auto path = dir_ / "kept.s2p";
  { std::ofstream(path) << "old"; }
  std::filesystem::create_directory(dir_ / "kept.s2p.d");
  // Renaming over a folder fails: the old file's neighbour is untouched and no
  // temporary stays behind.
  EXPECT_NE(analysis::write_touchstone((dir_ / "kept.s2p.d").string(), sample(50, 50)), 0);
  EXPECT_EQ(read_file(path), "old");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(entries, 2);
}

// The project's reader gives back what the writer wrote, in either version;
// a version 1 file of unequal ports holds S renormalised to the one
// reference, and renormalising it back gives the ports' own S.
TEST_F(TouchstoneFile, OwnReaderReadsBothVersions) {
  const auto sp = sample(75.0, 50.0);
  const struct {
    analysis::TouchstoneFormat format;
    double z1, z2;
  } cases[] = {{{2, {}}, 75.0, 50.0}, {{1, {}}, 50.0, 50.0}, {{1, 33.0}, 33.0, 33.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z1);
    const std::string text = analysis::format_touchstone(sp, "x", c.format);
    EXPECT_EQ(text.find("renormalised") != std::string::npos, c.z1 != 75.0) << text;
    std::string error;
    const auto back = analysis::parse_touchstone(text, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->z1_ohm, c.z1);
    EXPECT_EQ(back->z2_ohm, c.z2);
    const auto own = analysis::renormalised(*back, 75.0, 50.0);
    ASSERT_EQ(own.s.size(), sp.s.size());
    for (std::size_t k = 0; k < sp.s.size(); ++k) {
      EXPECT_NEAR(own.f_hz[k], sp.f_hz[k], 1e-11 * sp.f_hz[k]);
      EXPECT_LT((own.s[k] - sp.s[k]).norm(), 1e-10) << k;
    }
  }
}

// A series impedance Z between ports of references r1, r2 (Pozar,
// Microwave Engineering, table 4.2 with unequal ports):
//   S11 = (Z + r2 - r1) / D, S22 = (Z + r1 - r2) / D, S21 = S12 = 2 sqrt(r1 r2) / D,
//   D = Z + r1 + r2.
TEST(Touchstone, RenormalisedSeriesImpedanceMatchesItsClosedForm) {
  const std::complex<double> z(10.0, 20.0);
  auto series = [&](double r1, double r2) {
    const std::complex<double> d = z + r1 + r2;
    Eigen::Matrix2cd s;
    s << (z + r2 - r1) / d, 2.0 * std::sqrt(r1 * r2) / d, 2.0 * std::sqrt(r1 * r2) / d,
        (z + r1 - r2) / d;
    return s;
  };
  analysis::SParameters sp;
  sp.z1_ohm = 75.0;
  sp.z2_ohm = 50.0;
  sp.f_hz = {1e9};
  sp.s = {series(75.0, 50.0)};
  for (const auto& [r1, r2] : {std::pair{50.0, 50.0}, {50.0, 75.0}, {12.5, 300.0}}) {
    const auto out = analysis::renormalised(sp, r1, r2);
    EXPECT_LT((out.s[0] - series(r1, r2)).norm(), 1e-14) << r1 << " " << r2;
  }
}

// Other tools' files: units, magnitude/angle and dB forms, the 12_21 order,
// a [Reference] continued on the next line; and files it cannot read
// (frequencies that fall, repeat or are negative among them).
TEST(Touchstone, ReaderTakesOtherForms) {
  std::string error;
  const auto db = analysis::parse_touchstone(
      "! other tool\n#  mhz s db r 75\n1000 -20 0 -3 90 -6 -90 -40 180\n", error);
  ASSERT_TRUE(db) << error;
  EXPECT_EQ(db->f_hz[0], 1e9);
  EXPECT_EQ(db->z1_ohm, 75.0);
  EXPECT_NEAR(std::abs(db->s[0](0, 0) - 0.1), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(db->s[0](1, 0) - std::complex<double>(0.0, std::pow(10.0, -3.0 / 20.0))), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(db->s[0](0, 1) - std::complex<double>(0.0, -std::pow(10.0, -6.0 / 20.0))), 0.0, 1e-15);
  const auto v2 = analysis::parse_touchstone(
      "[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
      "[Number of Frequencies] 1\n[Reference] 50\n 25\n[Network Data]\n"
      "2 0.5 0 0.25 0 0.75 0 0 0\n[End]\n", error);
  ASSERT_TRUE(v2) << error;
  EXPECT_EQ(v2->f_hz[0], 2e9);
  EXPECT_EQ(v2->z2_ohm, 25.0);
  EXPECT_EQ(v2->s[0](0, 1), 0.25);  // 12 comes first in 12_21
  EXPECT_EQ(v2->s[0](1, 0), 0.75);
  for (const char* bad : {"1 2 3\n", "[Number of Ports] 3\n# HZ S RI R 50\n",
                          "# HZ Y RI R 50\n1 0 0 0 0 0 0 0 0\n", "# HZ S RI R 50\n1 0 0 0\n",
                          "[Version] 2.0\n# HZ S RI R 50\n[Number of Frequencies] 2\n"
                          "[Network Data]\n1 0 0 0 0 0 0 0 0\n",
                          "# HZ S RI R 50\n2 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n",
                          "# HZ S RI R 50\n1 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n",
                          "# HZ S RI R 50\n-1 0 0 0 0 0 0 0 0\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(analysis::parse_touchstone(bad, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
