// `lorvexad cross-section`, run in-process: its figures against the closed forms
// of the literature, its JSON, and its refusals.
#include "app/cross_section_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "analysis/closed_forms.h"
#include "app/command_line.h"
#include "app/run_settings.h"
#include "tests/support/command_line_run.h"

namespace lorvexad {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using test_support::Invocation;
// The arguments start at the subcommand. The returned Invocation carries the exit code and the
// captured standard output and error as strings, so the tests below need no child process.
Invocation run(std::vector<std::string> args) { return test_support::run_command_line(std::move(args)); }

// Runs the subcommand on the given options and returns the parsed document. All of standard output
// goes to the parser, so with "--json -" a single line of plain text beside the JSON would fail
// the test.
json run_json(std::vector<std::string> args) {
  args.insert(args.begin(), "cross-section");
  args.insert(args.end(), {"--json", "-"});
  const Invocation r = run(args);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. After a refusal the empty output makes json::parse throw, and GoogleTest reports that
  // as a failure too; r.err printed here tells the cause.
  EXPECT_EQ(r.code, EXIT_OK) << r.err;
  return json::parse(r.out);
}

TEST(CrossSectionCommand, IsListedInTheProgramsHelp) {
  const Invocation r = run({"--help"});
  EXPECT_EQ(r.code, EXIT_OK);
  EXPECT_NE(r.out.find("cross-section"), std::string::npos);
  const Invocation own = run({"cross-section", "--help"});
  EXPECT_EQ(own.code, EXIT_OK);
  EXPECT_NE(own.out.find("--widths"), std::string::npos);
}

// One line, zero thickness: Hammerstad-Jensen 1980 within 0.5 % (its own accuracy
// is 0.2 % for eeff and better for Z0; the rest is the solver's mesh).
TEST(CrossSectionCommand, SingleLineGivesZ0AndEeffOfTheLiterature) {
  // Neither --thickness nor --er is given, so the next checks also pin the defaults, 1.5 mm and
  // 4.8. The reference below rests on them: its first argument is w/h = 1.5 / 1.5 = 1.0.
  const json doc = run_json({"--widths", "1.5", "--copper-um", "0"});
  EXPECT_EQ(doc["program"], "lorvexad");
  EXPECT_EQ(doc["inputs"]["thickness_mm"], 1.5);
  EXPECT_EQ(doc["inputs"]["er"], 4.8);
  ASSERT_EQ(doc["c_pf_per_m"].size(), 1u);
  ASSERT_EQ(doc["c_air_pf_per_m"].size(), 1u);
  const analysis::LineFigures ref = analysis::hammerstad_jensen(1.0, 4.8);
  EXPECT_NEAR(doc["z0_ohm"].get<double>() / ref.z0_ohm, 1.0, 0.005);
  EXPECT_NEAR(doc["eeff"].get<double>() / ref.eeff, 1.0, 0.005);
  EXPECT_FALSE(doc.contains("z0_even_ohm"));

  // The same line again without --json: the text report must show the Z0 of the JSON document,
  // rounded to three decimals.
  const Invocation text = run({"cross-section", "--widths", "1.5", "--copper-um", "0"});
  EXPECT_EQ(text.code, EXIT_OK);
  char z0[32];
  std::snprintf(z0, sizeof z0, "Z0 = %.3f", doc["z0_ohm"].get<double>());
  EXPECT_NE(text.out.find(z0), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("пФ/м"), std::string::npos);
}

// An equal pair: Kirschning-Jansen 1984 within 2 % (its stated accuracy is about
// 1 %); an unequal pair has the matrices and a note, no modes.
TEST(CrossSectionCommand, PairsGiveEvenAndOddModesOnlyWhenEqual) {
  const json pair = run_json({"--widths", "1.5,1.5", "--gaps", "0.45", "--copper-um", "0"});
  // The ratios to the 1.5 mm default board: w/h = 1.5 / 1.5 = 1.0 and s/h = 0.45 / 1.5 = 0.3.
  const analysis::CoupledFigures ref = analysis::kirschning_jansen(1.0, 0.3, 4.8);
  EXPECT_NEAR(pair["z0_even_ohm"].get<double>() / ref.z0e_ohm, 1.0, 0.02);
  EXPECT_NEAR(pair["z0_odd_ohm"].get<double>() / ref.z0o_ohm, 1.0, 0.02);
  // The even mode keeps more of its field in the substrate, the odd mode more of it in the air
  // across the gap, so the order of the two is fixed by physics and needs no reference.
  EXPECT_GT(pair["eeff_even"].get<double>(), pair["eeff_odd"].get<double>());
  EXPECT_FALSE(pair.contains("z0_ohm"));

  const json unequal = run_json({"--widths", "2,1", "--gaps", "0.3"});
  ASSERT_EQ(unequal["c_pf_per_m"].size(), 2u);
  EXPECT_TRUE(unequal.contains("note"));
  // Neither the single-line figures nor the modal ones may appear, since a reader of the JSON
  // tells the kinds of result apart by which keys are present.
  for (const char* key : {"z0_ohm", "eeff", "z0_even_ohm", "z0_odd_ohm", "eeff_even", "eeff_odd"})
    EXPECT_FALSE(unequal.contains(key)) << key;
}

TEST(CrossSectionCommand, EightStripsGiveSymmetricMaxwellMatrices) {
  // Eight strips, the most accepted, need seven gaps.
  const json doc = run_json({"--widths", "2,2,2,2,2,2,2,2", "--gaps", "1,2,3,4,3,2,1",
                             "--thickness", "0.8", "--er", "3.5"});
  for (const char* key : {"c_pf_per_m", "c_air_pf_per_m"}) {
    const json& m = doc[key];
    ASSERT_EQ(m.size(), 8u);
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(m[i].size(), 8u);
      for (int j = 0; j < 8; ++j) {
        // The tolerance is one millionth of the row's own diagonal. For i == j the difference is
        // 0, so the check then fails only if the diagonal is negative.
        EXPECT_NEAR(m[i][j].get<double>(), m[j][i].get<double>(), 1e-6 * m[i][i].get<double>());
        // In a Maxwell matrix the mutual terms are negative: a strip at 1 V induces negative
        // charge on its grounded neighbours. The strict bound holds for the outermost pair too.
        if (i != j) {
          EXPECT_LT(m[i][j].get<double>(), 0.0);
        }
      }
    }
  }
}

// Every refusal: exit 2, the option, the value and what is accepted named, nothing
// on standard output and no file written.
TEST(CrossSectionCommand, BadValuesAreRefusedNamingOptionValueAndRange) {
  // args follow the subcommand name; each text in said must occur somewhere in the error output,
  // in no particular order.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> said;
  };
  // Most rows break one rule and keep the rest. Nine widths come with eight gaps, so that only the
  // strip count is wrong. Copper of 150 um lies within 0..200, but on a 0.1 mm board the limit
  // falls to the board's own thickness, 100 um.
  const std::vector<Case> cases = {
      {{}, {"--widths"}},
      {{"--widths", "1,1,1,1,1,1,1,1,1", "--gaps", "1,1,1,1,1,1,1,1"}, {"--widths", "1..8", "9"}},
      {{"--widths", "1,1", "--gaps", "0.5,0.5"}, {"--gaps", "0.5,0.5", "N-1 = 1"}},
      {{"--widths", "1,1"}, {"--gaps"}},
      {{"--widths", "1", "--gaps", "1"}, {"--gaps", "1"}},
      {{"--widths", "1,0", "--gaps", "1"}, {"--widths", "0", "0.0015..300"}},
      {{"--widths", "1,1", "--gaps", "0"}, {"--gaps", "0", "0.0015..300"}},
      {{"--widths", "1,,1", "--gaps", "1"}, {"--widths", "1,,1"}},
      {{"--widths", "1;2"}, {"--widths", "1;2", "не число"}},
      {{"--widths", "1,5"}, {"--gaps"}},
      {{"--widths", "1", "--er", "25"}, {"--er", "25", "1..20"}},
      {{"--widths", "1", "--er", "nan"}, {"--er", "nan"}},
      {{"--widths", "1", "--thickness", "20"}, {"--thickness", "20", "0.05..10"}},
      {{"--widths", "1", "--copper-um", "-1"}, {"--copper-um", "-1", "0..200"}},
      {{"--widths", "1", "--thickness", "0.1", "--copper-um", "150"}, {"--copper-um", "0..100"}},
      {{"--widths", "1", "--bogus"}, {"--bogus"}},
  };
  const fs::path json_path = fs::temp_directory_path() / "lorvexad-cross-section-refused.json";
  for (const Case& c : cases) {
    std::vector<std::string> args{"cross-section"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--json", json_path.string()});
    // Removed before each case, so that a file left by an earlier case or run is not taken for one
    // written by this refusal.
    fs::remove(json_path);
    const Invocation r = run(args);
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.code, EXIT_USAGE);
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(fs::exists(json_path));
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << s;
  }
}

// A comma separates a list's values and is a decimal comma in a single
// number: --widths 2,5 is two strips, --thickness 1,5 is 1.5 mm, and
// --f-low 2,5 of design is 2.5 MHz (refused by its range, not as a word).
// A count refusal whose list has commas says how lists read; so do the helps.
TEST(CrossSectionCommand, ListsSplitAtCommasSingleNumbersTakeADecimalComma) {
  const json two = run_json({"--widths", "2,5", "--gaps", "0.5", "--thickness", "1,5"});
  EXPECT_EQ(two["inputs"]["widths_mm"], json::array({2.0, 5.0}));
  EXPECT_EQ(two["inputs"]["gaps_mm"], json::array({0.5}));
  EXPECT_EQ(two["inputs"]["thickness_mm"], 1.5);
  // 3,55 differs from the default 4.8, so the value read back can only come from the option.
  const json one = run_json({"--widths", "2.5", "--er", "3,55"});
  EXPECT_EQ(one["inputs"]["widths_mm"], json::array({2.5}));
  EXPECT_EQ(one["inputs"]["er"], 3.55);

  const std::string hint = "--widths 2,5 - две полоски, 2 и 5 мм";
  // Whole command lines here, as the last row runs design. In the third row the gaps read as 0 and
  // 5, and the 0 is refused by its range before the count of two is compared with N-1 = 1. In the
  // fourth a lone strip takes no gaps, and that is said instead. "1.5,2" mixes a point and a
  // comma, so it is no number.
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"cross-section", "--widths", "2,5"}, {"не задан --gaps", hint}},
      {{"cross-section", "--widths", "2,5", "--gaps", "0.5,1"}, {"N-1 = 1", hint}},
      {{"cross-section", "--widths", "2,5", "--gaps", "0,5"}, {"--gaps 0: вне", hint}},
      {{"cross-section", "--widths", "2.5", "--gaps", "0,5"}, {"зазоров нет", hint}},
      {{"cross-section", "--widths", "2.5,1", "--gaps", "0.5,"}, {"пустое значение"}},
      {{"cross-section", "--widths", "2.5", "--thickness", "1.5,2"}, {"--thickness 1.5,2: не число"}},
      {{"design", "--termination", "2", "--sections", "3", "--response", "B", "--f-low", "2,5",
        "--f-high", "1100", "--no-out"},
       {"--f-low 2,5: вне допустимого диапазона 30..5000"}},
  };
  for (const auto& [args, said] : cases) {
    std::string shown;  // a case may have as few as three words
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Invocation r = run(args);
    EXPECT_EQ(r.code, EXIT_USAGE);
    for (const std::string& s : said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
  }
  EXPECT_EQ(run({"cross-section", "--widths", "2.5", "--gaps", "0.5"}).err.find(hint),
            std::string::npos);  // one strip and a gap: no commas to mistake
  // The first element spells out its type because the list's element type is deduced from it; bare
  // braces alone would not compile.
  for (const std::vector<std::string>& help :
       {std::vector<std::string>{"--help"}, {"cross-section", "--help"}}) {
    const std::string out = run(help).out;
    EXPECT_NE(out.find("--widths 2,5 - две полоски"), std::string::npos) << out;
    EXPECT_NE(out.find("с точкой или с запятой"), std::string::npos) << out;
  }
}

TEST(CrossSectionCommand, JsonGoesToTheFileAndTheTextToStandardOutput) {
  const fs::path path = fs::temp_directory_path() / "lorvexad-cross-section.json";
  // A file left from an earlier run would otherwise satisfy the parse below even if nothing were
  // written.
  fs::remove(path);
  const Invocation r = run({"cross-section", "--widths", "3", "--json", path.string()});
  EXPECT_EQ(r.code, EXIT_OK) << r.err;
  // With a path instead of "-", standard output keeps the readable report.
  EXPECT_NE(r.out.find("Z0 = "), std::string::npos);
  std::ifstream in(path);
  const json doc = json::parse(in);
  EXPECT_TRUE(doc.contains("z0_ohm"));
  // The default copper thickness, as --copper-um was not given.
  EXPECT_EQ(doc["inputs"]["copper_um"], 35.0);
  fs::remove(path);
}

}  // namespace
}  // namespace lorvexad
