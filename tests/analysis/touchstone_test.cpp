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
    ASSERT_EQ(analysis::write_touchstone(path.string(), sp, "lorvexad\nsecond line"), 0);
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

}  // namespace
