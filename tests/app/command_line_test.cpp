// `lorvexad design` and the options of the form, run in-process with the
// standard streams captured.
#include "app/command_line.h"
#include "app/run_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "analysis/board_model.h"
#include "analysis/touchstone.h"
#include "report/texts.h"
#include "tests/support/command_line_run.h"
#include "tests/support/files.h"
#include "textui/cp866.h"

namespace lorvexad {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using test_support::Invocation;
using test_support::read_all;
Invocation run(std::vector<std::string> args) { return test_support::run_command_line(std::move(args)); }

constexpr const char* OLD = "old results\r\n";

class DesignCommand : public testing::Test {
 protected:
  test_support::TempDir tmp_{"lorvexad-cli"};
  const fs::path dir_ = tmp_.path();
  const fs::path results_ = dir_ / "lorvexad.txt";
  const fs::path json_ = dir_ / "design.json";
  // The design subcommand with the given options, the results file and the
  // JSON in the test's directory.
  Invocation design(std::vector<std::string> opts, bool with_json = true) {
    std::vector<std::string> args = {"design"};
    args.insert(args.end(), opts.begin(), opts.end());
    args.insert(args.end(), {"--out", results_.string()});
    if (with_json) args.insert(args.end(), {"--json", json_.string()});
    return run(args);
  }
  void put_old_results() { std::ofstream(results_, std::ios::binary) << OLD; }
  json read_json() { return json::parse(read_all(json_)); }
};

// The worked example: Chebyshev 0.5 dB, N = 3, 900..1100 MHz, the rest as
// offered.
const std::vector<std::string> EXAMPLE = {"--termination", "2", "--sections", "3",
                                          "--response", "C", "--ripple", "0.5",
                                          "--f-low", "900", "--f-high", "1100"};

std::vector<std::string> with(std::vector<std::string> base,
                              const std::vector<std::string>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

struct BadCase {
  const char* name;
  std::vector<std::string> opts;  // after "design"
  const char* must_name;          // the option (and range) the message names
};

// Every refusal: exit 2, a message naming the option, nothing written.
TEST_F(DesignCommand, BadInvocationsWriteNothing) {
  const std::vector<std::string> b = {"--termination", "2", "--sections", "3", "--response",
                                      "B", "--f-low", "900", "--f-high", "1100"};
  const BadCase cases[] = {
      {"no_termination", {"--sections", "3", "--response", "B", "--f-low", "900", "--f-high", "1100"}, "--termination"},
      {"no_sections", {"--termination", "2", "--response", "B", "--f-low", "900", "--f-high", "1100"}, "--sections"},
      {"no_f_high", {"--termination", "2", "--sections", "3", "--response", "B", "--f-low", "900"}, "--f-high"},
      {"unknown_option", with(b, {"--frobnicate", "1"}), "--frobnicate"},
      {"stray_argument", with(b, {"extra"}), "extra"},
      {"termination_3", with(b, {"--termination", "3"}), "--termination 3"},
      {"response_x", with(b, {"--response", "X"}), "--response X"},
      {"sections_1", with(b, {"--sections", "1"}), "2..8"},
      {"sections_9", with(b, {"--sections", "9"}), "2..8"},
      {"sections_not_integer", with(b, {"--sections", "3.5"}), "--sections 3.5"},
      {"f_low_29", with(b, {"--f-low", "29.99"}), "30..5000"},
      {"f_low_5001", with(b, {"--f-low", "5001"}), "30..5000"},
      {"f_low_not_a_number", with(b, {"--f-low", "nan"}), "--f-low nan"},
      {"f_high_below_f_low", with(b, {"--f-high", "899"}), "--f-high 899: полоса пропускания пуста"},
      // On the command line a band must have a width (the form takes fh = fl).
      {"f_high_equal_f_low", with(b, {"--f-high", "900"}), "выше нижней (--f-low 900 МГц)"},
      {"f_high_5001", with(b, {"--f-high", "5001"}), "30..5000"},
      {"top_band_empty", with(b, {"--f-low", "5000", "--f-high", "5000"}), "полоса пропускания пуста"},
      // Every required option missing is named at once.
      {"three_missing", {"--termination", "1", "--response", "B", "--f-low", "900"},
       "не заданы обязательные параметры --sections, --f-high, --r-source (при --termination 1)"},
      {"comma_and_point", with(b, {"--f-low", "9,00.5"}), "--f-low 9,00.5: не число"},
      {"two_commas", with(b, {"--f-low", "9,0,0"}), "--f-low 9,0,0: не число"},
      {"misspelled_option", with(b, {"--f-hihg", "1100"}), "--f-hihg; может быть, --f-high?"},
      {"misspelled_with_value", with(b, {"--termnation=2"}), "может быть, --termination?"},
      {"far_from_any_option", with(b, {"--frobnicate"}), "неизвестный параметр --frobnicate\n"},
      {"method_word", with(b, {"--method", "acurate"}), "допустимо classic или accurate"},
      {"r_load_4", with(b, {"--r-load", "4.9"}), "5..377"},
      {"r_load_378", with(b, {"--r-load", "377.1"}), "5..377"},
      {"z_res_9", with(b, {"--z-res", "9.9"}), "10..150"},
      {"z_res_151", with(b, {"--z-res", "150.1"}), "10..150"},
      {"thickness_0_4", with(b, {"--thickness", "0.49"}), "0.5..10"},
      {"thickness_11", with(b, {"--thickness", "10.01"}), "0.5..10"},
      {"length_below_3", with(b, {"--length", "2.9"}), "--length 2.9"},
      // The offer at 1 GHz on the 37.5 ohm line is 19.4 mm: 1.5 times is 29.1.
      {"length_above_bound", with(b, {"--length", "29.2"}), "--length 29.2"},
      {"ripple_for_butterworth", with(b, {"--ripple", "0.5"}), "--ripple"},
      {"ripple_zero", with(b, {"--response", "C", "--ripple", "0"}), "--ripple 0"},
      {"ripple_above_10", with(b, {"--response", "C", "--ripple", "10.5"}), "--ripple 10.5"},
      {"r_source_missing", with(b, {"--termination", "1"}), "--r-source"},
      {"r_source_with_both_ends", with(b, {"--r-source", "75"}), "--r-source 75"},
      {"r_source_378", with(b, {"--termination", "1", "--r-source", "378"}), "5..377"},
      {"out_and_no_out", with(b, {"--no-out"}), "--no-out"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    put_old_results();
    const Invocation r = design(c.opts);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.must_name), std::string::npos) << r.err;
    EXPECT_EQ(read_all(results_), OLD);
    EXPECT_FALSE(fs::exists(json_));
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(DesignCommand, OptionWithoutItsValue) {
  const Invocation r = run(with(with({"design"}, EXAMPLE), {"--z-res"}));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--z-res"), std::string::npos) << r.err;
}

TEST_F(DesignCommand, BothOutputsOnStandardOutputIsAUsageError) {
  const Invocation r = run(with(with({"design"}, EXAMPLE), {"--out", "-", "--json", "-"}));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--out -"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// The results file's numbers, read from its cp866 text: name -> value.
std::map<std::string, double> file_numbers(const std::string& cp866) {
  const std::string text = textui::cp866_to_utf8(cp866);
  std::map<std::string, double> out;
  const std::regex line(R"((W|S) \( (\d+) \) =\s*([-\d.]+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
       ++it)
    out[(*it)[1].str() + (*it)[2].str()] = std::stod((*it)[3].str());
  const std::regex h(R"(отвода (H1|Hn)\s*([-\d.]+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), h); it != std::sregex_iterator(); ++it)
    out[(*it)[1].str()] = std::stod((*it)[2].str());
  const std::regex cs(R"(емкости\s*([-\d.]+))");
  std::smatch m;
  if (std::regex_search(text, m, cs)) out["Cs"] = std::stod(m[1].str());
  return out;
}

double one_decimal(double v) { return std::round(v * 10.0) / 10.0; }

// The JSON of a completed design, read back: its widths, gaps, taps and Cs
// round to the results file's one decimal.
TEST_F(DesignCommand, CompletedJsonMatchesTheResultsFile) {
  const Invocation r = design(EXAMPLE);
  ASSERT_EQ(r.code, 0) << r.err;
  // The one line every completed classic design leaves, said in the JSON too.
  EXPECT_EQ(r.err, CLASSIC_EXPORT_NOTE);
  const json doc = read_json();
  const auto nums = file_numbers(read_all(results_));
  EXPECT_EQ(doc["program"], "lorvexad");
  EXPECT_EQ(doc["method"], "classic");
  EXPECT_EQ(doc["warnings"], json::array({CLASSIC_WARNING}));
  EXPECT_EQ("lorvexad: " + doc["warnings"][0].get<std::string>() + "\n", r.err);
  EXPECT_EQ(doc["outcome"]["status"], "completed");
  const json& in = doc["inputs"];
  EXPECT_EQ(in["termination"], "2");
  EXPECT_EQ(in["response"], "C");
  EXPECT_EQ(in["ripple_db"], 0.5);
  EXPECT_EQ(in["r_load_ohm"], 50.0);
  EXPECT_EQ(in["z_res_ohm"], 37.5);
  EXPECT_EQ(in["h_mm"], 1.5);
  // The offered length as the form's field shows it: one decimal.
  EXPECT_EQ(in["length_mm"].get<double>(), one_decimal(in["length_mm"].get<double>()));

  const json& d = doc["design"];
  EXPECT_EQ(d["f0_ghz"], 1.0);
  EXPECT_NEAR(d["bw_frac"].get<double>(), 0.2, 1e-15);
  ASSERT_EQ(d["g"].size(), 5u);
  // Matthaei, Young & Jones table 4.05-2(a), 0.5 dB, n = 3: 1.5963, 1.0967.
  EXPECT_NEAR(d["g"][1].get<double>(), 1.5963, 5e-5);
  EXPECT_NEAR(d["g"][2].get<double>(), 1.0967, 5e-5);
  EXPECT_EQ(d["c_self"].size(), 5u);
  EXPECT_EQ(d["c_mut"].size(), 4u);
  ASSERT_EQ(d["strip_width_mm"].size(), 3u);
  ASSERT_EQ(d["strip_gap_mm"].size(), 2u);
  ASSERT_EQ(d["gap_trials"].size(), 2u);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(one_decimal(d["strip_width_mm"][i - 1].get<double>()), nums.at("W" + std::to_string(i)));
  for (int i = 1; i <= 2; ++i) {
    const double gap = d["strip_gap_mm"][i - 1].get<double>();
    EXPECT_EQ(one_decimal(gap), nums.at("S" + std::to_string(i) + std::to_string(i + 1)));
    // The last trial is the gap found, in S/h.
    EXPECT_DOUBLE_EQ(d["gap_trials"][i - 1].back().get<double>() * 1.5, gap);
    EXPECT_EQ(d["gap_trials"][i - 1].front(), 4.0);  // the bisection's first midpoint
  }
  EXPECT_EQ(one_decimal(d["tap_h1_mm"].get<double>()), nums.at("H1"));
  EXPECT_EQ(one_decimal(d["tap_hn_mm"].get<double>()), nums.at("Hn"));
  EXPECT_EQ(one_decimal(d["cs_pf"].get<double>()), nums.at("Cs"));
}

// Standard output carries the results file's very bytes, and --progress the
// window's lines on standard error: a target line, then the trials.
TEST_F(DesignCommand, ResultsOnStandardOutputAndProgressOnStandardError) {
  const Invocation file = design(EXAMPLE, false);
  ASSERT_EQ(file.code, 0);
  const Invocation piped = run(with(with({"design"}, EXAMPLE), {"--out", "-", "--progress"}));
  ASSERT_EQ(piped.code, 0);
  EXPECT_EQ(piped.out, read_all(results_));
  std::istringstream lines(piped.err);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_TRUE(std::regex_match(first, std::regex(R"( {4}\d\.\d\d {4}\d\.\d\d)"))) << first;
  EXPECT_EQ(second, "  4.0000");
}

struct StopCase {
  const char* name;
  std::vector<std::string> opts;
  const char* status;
  const char* where;  // "strip" or "pair", or "" for neither
  int at;
  const char* message_start;
};

// A stop: exit 3, its lines on standard error, the JSON holding the
// outcome and what was computed before it, and no results file (an old one
// stays).
TEST_F(DesignCommand, StopsExitThreeWithTheirOutcome) {
  const StopCase cases[] = {
      {"equal_resistances",
       {"--termination", "1", "--sections", "3", "--response", "B", "--f-low", "900", "--f-high",
        "1100", "--r-source", "50"},
       "equal_resistances", "", 0, " При одинаковых R"},
      {"strip_stop",
       {"--termination", "2", "--sections", "3", "--response", "B", "--f-low", "30", "--f-high",
        "5000"},
       "strip_stop", "strip", 2, " Полосок W(2) не реализуем"},
      {"gap_stop",
       {"--termination", "2", "--sections", "3", "--response", "B", "--f-low", "900", "--f-high",
        "900.1"},
       "gap_stop", "pair", 1, " Зазор S(12) не найден"},
      {"width_limit",
       {"--termination", "2", "--sections", "3", "--response", "B", "--f-low", "2897",
        "--f-high", "4708", "--r-load", "182", "--z-res", "79", "--thickness", "4.7",
        "--length", "4.6"},
       "width_limit", "strip", 2, " Полосок W(2) = "},
      {"gap_limit",
       {"--termination", "2", "--sections", "2", "--response", "C", "--ripple", "0.5",
        "--f-low", "308", "--f-high", "1639", "--r-load", "37", "--z-res", "15", "--thickness",
        "1", "--length", "11.6"},
       "gap_limit", "pair", 1, " Зазор S(12) = "},
      {"tap_limit",
       {"--termination", "2", "--sections", "8", "--response", "C", "--ripple", "0.5",
        "--f-low", "1045", "--f-high", "1516", "--r-load", "332", "--z-res", "83",
        "--thickness", "5.2", "--length", "18.4"},
       "tap_limit", "strip", 1, " Отвод H1 = "},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    put_old_results();
    fs::remove(json_);
    const Invocation r = design(c.opts);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err.rfind(c.message_start, 0), 0u) << r.err;
    EXPECT_EQ(read_all(results_), OLD);
    const json doc = read_json();
    const json& out = doc["outcome"];
    EXPECT_EQ(out["status"], c.status);
    if (*c.where) {
      EXPECT_EQ(out[c.where], c.at);
    }
    EXPECT_FALSE(out["message"].get<std::string>().empty());
    // The message is the two lines of standard error, without the indent.
    EXPECT_NE(r.err.find(out["message"].get<std::string>().substr(0, 20)), std::string::npos);
    const json& d = doc["design"];
    EXPECT_DOUBLE_EQ(d["f0_ghz"].get<double>(), doc["inputs"]["f_low_mhz"].get<double>() / 2000 +
                                                     doc["inputs"]["f_high_mhz"].get<double>() / 2000);
    for (const auto& g : d["g"]) EXPECT_TRUE(g.is_number()) << g;
  }
}

TEST_F(DesignCommand, GapStopKeepsWidthsAndDirection) {
  const Invocation r = design({"--termination", "2", "--sections", "3", "--response", "B", "--f-low",
                        "900", "--f-high", "900.1"});
  ASSERT_EQ(r.code, 3);
  const json doc = read_json();
  EXPECT_EQ(doc["outcome"]["direction"], "towards_wide");
  EXPECT_EQ(doc["design"]["strip_width_mm"].size(), 3u);
  EXPECT_EQ(doc["design"]["strip_gap_mm"].size(), 0u);  // pair 1 found none
  EXPECT_EQ(doc["design"]["gap_trials"][0].size(), 53u);  // down to the last ulp of [4, 8)
}

TEST_F(DesignCommand, LimitStopNamesTheLimit) {
  const Invocation r = design({"--termination", "2", "--sections", "3", "--response", "B", "--f-low",
                        "2897", "--f-high", "4708", "--r-load", "182", "--z-res", "79",
                        "--thickness", "4.7", "--length", "4.6"});
  ASSERT_EQ(r.code, 3);
  const json lim = read_json()["outcome"]["limit"];
  EXPECT_EQ(lim["name"], "min_width_mm");
  EXPECT_EQ(lim["value_mm"], 0.05);
  EXPECT_LT(lim["found_mm"].get<double>(), 0.05);
}

// A vanishing ripple gives finite elements and the strip stop.
TEST_F(DesignCommand, TinyRippleIsAStripStopWithFiniteElements) {
  const Invocation r = design({"--termination", "2", "--sections", "3", "--response", "C", "--ripple",
                        "4.9e-324", "--f-low", "900", "--f-high", "1100"});
  ASSERT_EQ(r.code, 3);
  const json doc = read_json();
  EXPECT_EQ(doc["outcome"]["status"], "strip_stop");
  for (const auto& g : doc["design"]["g"]) EXPECT_TRUE(g.is_number_float()) << g;
}

TEST_F(DesignCommand, UnwritableOutputsExitFour) {
  const fs::path missing_dir = dir_ / "no" / "such";
  const Invocation a = run(with(with({"design"}, EXAMPLE), {"--out", (missing_dir / "r.txt").string()}));
  EXPECT_EQ(a.code, 4);
  EXPECT_NE(a.err.find((missing_dir / "r.txt").string()), std::string::npos) << a.err;
  EXPECT_NE(a.err.find("No such file or directory (ошибка 2)"), std::string::npos) << a.err;

  const Invocation b = run(with(with({"design"}, EXAMPLE),
                         {"--no-out", "--json", (missing_dir / "d.json").string()}));
  EXPECT_EQ(b.code, 4);
  EXPECT_NE(b.err.find("d.json"), std::string::npos) << b.err;
}

TEST_F(DesignCommand, NoOutWritesNoResultsFile) {
  const Invocation r = run(with(with({"design"}, EXAMPLE), {"--no-out", "--json", json_.string()}));
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(fs::exists(results_));
  EXPECT_EQ(read_json()["outcome"]["status"], "completed");
}

// The as-built response on the command line: the JSON's response section
// echoes the analysis settings, and the Touchstone file holds the sweep.
TEST_F(DesignCommand, AnalysisWritesResponseAndTouchstone) {
  const fs::path s2p = dir_ / "filter.s2p";
  const Invocation r = design(with(EXAMPLE, {"--s2p", s2p.string(), "--points", "11", "--tand",
                                             "0.01", "--copper-um", "18"}));
  ASSERT_EQ(r.code, 0) << r.err;
  const json doc = read_json();
  ASSERT_TRUE(doc.contains("response"));
  const json& st = doc["response"]["settings"];
  EXPECT_EQ(st["tand"], 0.01);
  EXPECT_EQ(st["copper_um"], 18.0);
  EXPECT_EQ(st["points"], 11);
  EXPECT_EQ(st["er"], 4.8);
  // The default sweep 0.1 f0 .. 3 f0, f0 = sqrt(900 * 1100).
  EXPECT_NEAR(st["f_start_mhz"].get<double>(), 0.1 * std::sqrt(900.0 * 1100.0), 1e-9);
  EXPECT_NEAR(st["f_stop_mhz"].get<double>(), 3.0 * std::sqrt(900.0 * 1100.0), 1e-9);
  EXPECT_NEAR(doc["response"]["f0_mhz"].get<double>(), std::sqrt(900.0 * 1100.0), 1e-9);
  EXPECT_TRUE(fs::exists(results_));
  // The board at its connectors by default, with the package's ESL.
  EXPECT_EQ(doc["response"]["model"], "board");
  EXPECT_EQ(st["cap_size"], "0805");
  EXPECT_EQ(st["cs_esl_nh"], 0.8);
  EXPECT_TRUE(st["cs_q"].is_null());

  // Touchstone: one option line for equal 50 ohm ports, then 11 data lines
  // of a frequency and eight numbers.
  std::istringstream in(read_all(s2p));
  std::string line;
  int data = 0;
  bool option_line = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!') continue;
    if (line[0] == '#') {
      option_line = true;
      EXPECT_NE(line.find("R 50"), std::string::npos) << line;
      continue;
    }
    std::istringstream fields(line);
    double v;
    int count = 0;
    while (fields >> v) ++count;
    EXPECT_EQ(count, 9) << line;
    ++data;
  }
  EXPECT_TRUE(option_line);
  EXPECT_EQ(data, 11);
}

// --plot by its extension (PNG, SVG, PDF; any case) at --plot-size, --csv
// one row per sweep point, --report the page naming the files beside it.
TEST_F(DesignCommand, PlotCsvAndReportFiles) {
  const fs::path png = dir_ / "r.PNG", svg = dir_ / "r.svg", pdf = dir_ / "r.pdf",
                 csv = dir_ / "r.csv", html = dir_ / "r.html";
  const Invocation r = design(with(EXAMPLE, {"--plot", png.string(), "--plot-size", "640x400",
                                             "--points", "31", "--csv", csv.string(), "--report",
                                             html.string()}));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string p = read_all(png);
  ASSERT_GT(p.size(), 24u);
  // The PNG's IHDR: width and height, big-endian, at bytes 16..23.
  const auto be32 = [&](std::size_t at) {
    return (unsigned(static_cast<unsigned char>(p[at])) << 24) | (unsigned(static_cast<unsigned char>(p[at + 1])) << 16) |
           (unsigned(static_cast<unsigned char>(p[at + 2])) << 8) | unsigned(static_cast<unsigned char>(p[at + 3]));
  };
  EXPECT_EQ(be32(16), 640u);
  EXPECT_EQ(be32(20), 400u);
  std::istringstream rows(read_all(csv));
  std::string line;
  int count = 0;
  while (std::getline(rows, line)) ++count;
  EXPECT_EQ(count, 1 + 31);
  const std::string page = read_all(html);
  EXPECT_NE(page.find("<section id=\"figures\">"), std::string::npos);
  EXPECT_NE(page.find(results_.string()), std::string::npos);  // the files listed
  EXPECT_NE(page.find(csv.string()), std::string::npos);
  ASSERT_EQ(design(with(EXAMPLE, {"--plot", svg.string(), "--points", "11"})).code, 0);
  EXPECT_NE(read_all(svg).find("width=\"1600px\" height=\"1000px\""), std::string::npos);
  ASSERT_EQ(design(with(EXAMPLE, {"--plot", pdf.string(), "--points", "11"})).code, 0);
  EXPECT_EQ(read_all(pdf).rfind("%PDF-", 0), 0u);
  const std::string blocked = (dir_ / "no" / "r.html").string();
  EXPECT_EQ(design(with(EXAMPLE, {"--report", blocked, "--points", "11"})).code, 4);
}

// --model names the network every figure comes from; the board's part
// options are echoed, the lines model has none.
TEST_F(DesignCommand, ModelNamesTheFigures) {
  ASSERT_EQ(design(with(EXAMPLE, {"--analyse", "--model", "lines", "--points", "11"})).code, 0);
  const json lines = read_json()["response"];
  EXPECT_EQ(lines["model"], "lines");
  EXPECT_FALSE(lines["settings"].contains("cs_esl_nh"));
  EXPECT_TRUE(lines["settings"]["cs_q"].is_null());
  ASSERT_EQ(design(with(EXAMPLE, {"--analyse", "--points", "11", "--cs-esl-nh", "0", "--cs-q",
                                  "100", "--cap-size", "1206"}))
                .code,
            0);
  const json board = read_json()["response"];
  EXPECT_EQ(board["model"], "board");
  EXPECT_EQ(board["settings"]["cs_esl_nh"], 0.0);
  EXPECT_EQ(board["settings"]["cs_q"], 100.0);
  EXPECT_EQ(board["settings"]["cap_size"], "1206");
  EXPECT_NE(board["il_f0_db"], lines["il_f0_db"]);
}

// --touchstone-version 2 keeps each port's resistance; the project's reader
// finds in it the JSON's insertion loss at f0 (810..1000 MHz: f0 = 900 MHz,
// a point of the 450..1350 MHz sweep in 1 MHz steps; 12 digits written).
TEST_F(DesignCommand, TouchstoneVersionTwoReadsBackToTheJsonFigures) {
  const fs::path s2p = dir_ / "v2.s2p";
  const Invocation r = design({"--termination", "1", "--r-source", "75", "--sections", "3",
                               "--response", "C", "--ripple", "0.5", "--f-low", "810",
                               "--f-high", "1000", "--f-start", "450", "--f-stop", "1350",
                               "--points", "901", "--touchstone-version", "2", "--s2p",
                               s2p.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string error;
  const auto sp = analysis::parse_touchstone(read_all(s2p), error);
  ASSERT_TRUE(sp) << error;
  EXPECT_EQ(sp->z1_ohm, 75.0);
  EXPECT_EQ(sp->z2_ohm, 50.0);
  const auto at_f0 = std::find(sp->f_hz.begin(), sp->f_hz.end(), 900e6);
  ASSERT_NE(at_f0, sp->f_hz.end());
  const double il_db = -20.0 * std::log10(std::abs(sp->s[at_f0 - sp->f_hz.begin()](1, 0)));
  EXPECT_NEAR(il_db, read_json()["response"]["il_f0_db"].get<double>(), 1e-6);

  for (const auto& [opts, must] :
       {std::pair<std::vector<std::string>, const char*>{{"--touchstone-version", "3"}, "допустимо 1 или 2"},
        {{"--touchstone-ref", "0,5"}, "1..1000"}}) {
    const Invocation bad = design(with(with(EXAMPLE, {"--s2p", s2p.string()}), opts));
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find(must), std::string::npos) << bad.err;
  }
}

// --coupled-ends: the board model's end regions coupled, named in the
// JSON's settings and in the report's account of the model, moving the
// response; absent without it. Lands that overlap their neighbours' (a
// 0.5 mm board's 60 Ω strips 1.59 mm apart, 1206 lands 1.80 mm wide) leave
// the ends single: the JSON, a warning and the report say so.
TEST_F(DesignCommand, CoupledEndsAreNamedAndMoveTheResponse) {
  const fs::path html = dir_ / "r.html";
  const std::vector<std::string> sweep = {"--analyse", "--points", "401", "--lossless", "--report", html.string()};
  const auto has = [](const std::string& text, const char* part) { return text.find(part) != std::string::npos; };
  ASSERT_EQ(design(with(EXAMPLE, sweep)).code, 0);
  const json single = read_json()["response"];
  EXPECT_FALSE(single["settings"].contains("coupled_ends"));
  EXPECT_FALSE(single["settings"].contains("coupled_ends_applied"));
  EXPECT_TRUE(has(read_all(html), report::texts::MODEL_OF_BOARD));

  const Invocation r = design(with(with(EXAMPLE, sweep), {"--coupled-ends"}));
  ASSERT_EQ(r.code, 0) << r.err;
  const json doc = read_json();
  const json& coupled = doc["response"];
  EXPECT_TRUE(coupled["settings"]["coupled_ends"].get<bool>());
  EXPECT_TRUE(coupled["settings"]["coupled_ends_applied"].get<bool>());
  EXPECT_FALSE(has(r.err, analysis::ENDS_LEFT_SINGLE)) << r.err;
  EXPECT_FALSE(has(doc["warnings"].dump(), analysis::ENDS_LEFT_SINGLE));
  const std::string page = read_all(html);
  EXPECT_TRUE(has(page, report::texts::MODEL_OF_BOARD_COUPLED_ENDS));
  EXPECT_FALSE(has(page, report::texts::MODEL_OF_BOARD));
  ASSERT_TRUE(single["edges_3db_mhz"].is_array() && coupled["edges_3db_mhz"].is_array());
  EXPECT_NE(single["edges_3db_mhz"], coupled["edges_3db_mhz"]);

  const Invocation o = design(with(with(EXAMPLE, sweep), {"--thickness", "0.5", "--z-res", "60", "--cap-size",
                                                          "1206", "--coupled-ends"}));
  ASSERT_EQ(o.code, 0) << o.err;
  const json overlapping = read_json();
  EXPECT_TRUE(overlapping["response"]["settings"]["coupled_ends"].get<bool>());
  EXPECT_FALSE(overlapping["response"]["settings"]["coupled_ends_applied"].get<bool>());
  EXPECT_TRUE(has(overlapping["warnings"].dump(), analysis::ENDS_LEFT_SINGLE));
  EXPECT_TRUE(has(o.err, (std::string("lorvexad: ") + analysis::ENDS_LEFT_SINGLE + "\n").c_str())) << o.err;
  const std::string single_page = read_all(html);
  EXPECT_TRUE(has(single_page, report::texts::MODEL_OF_BOARD));
  EXPECT_TRUE(has(single_page, analysis::ENDS_LEFT_SINGLE));
}

// --plot writes the response picture as a PNG; one that cannot be written
// is exit 4; --show-response is the form's.
TEST_F(DesignCommand, PlotWritesAPng) {
  const fs::path png = dir_ / "response.png";
  const Invocation r =
      design(with(EXAMPLE, {"--plot", png.string(), "--points", "51", "--lossless"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_all(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const json st = read_json()["response"]["settings"];
  EXPECT_TRUE(st["lossless"].get<bool>());
  EXPECT_EQ(st["tand"], 0.0);  // dropped with the conductor loss
  EXPECT_EQ(st["copper_um"], 35.0);  // the thickness stays

  const std::string blocked = (dir_ / "no" / "r.png").string();
  EXPECT_EQ(design(with(EXAMPLE, {"--plot", blocked, "--points", "11"})).code, 4);
  const Invocation form_only = design(with(EXAMPLE, {"--show-response"}));
  EXPECT_EQ(form_only.code, 2);
  EXPECT_NE(form_only.err.find("--show-response"), std::string::npos);
}

// Without an analysis option nothing is analysed; a stop is not analysed
// and writes no Touchstone file.
TEST_F(DesignCommand, AnalysisOnlyWhenAskedAndOnlyForACompletedDesign) {
  ASSERT_EQ(design(EXAMPLE).code, 0);
  EXPECT_FALSE(read_json().contains("response"));
  const fs::path s2p = dir_ / "stop.s2p";
  const Invocation r = design({"--termination", "2", "--sections", "3", "--response", "B",
                               "--f-low", "900", "--f-high", "900.1", "--s2p", s2p.string()});
  EXPECT_EQ(r.code, 3);
  EXPECT_FALSE(fs::exists(s2p));
  EXPECT_FALSE(read_json().contains("response"));
}

TEST_F(DesignCommand, UnwritableTouchstoneExitsFour) {
  const std::string s2p = (dir_ / "no" / "such" / "f.s2p").string();
  const Invocation r = design(with(EXAMPLE, {"--s2p", s2p, "--points", "3"}));
  EXPECT_EQ(r.code, 4);
  EXPECT_NE(r.err.find(s2p), std::string::npos) << r.err;
}

// The board export: the three outputs written for a completed design, the
// classic method's one line on standard error, nothing for a stop, exit 4
// for a place that cannot be written.
TEST_F(DesignCommand, ExportWritesTheBoardFiles) {
  const fs::path gerber = dir_ / "gerber", kicad = dir_ / "f.kicad_mod", svg = dir_ / "f.svg";
  const Invocation r = design(with(EXAMPLE, {"--gerber", gerber.string(), "--kicad",
                                             kicad.string(), "--svg", svg.string(),
                                             "--cap-size", "1206"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("--method accurate"), r.err.rfind("--method accurate"));
  EXPECT_NE(r.err.find("--method accurate"), std::string::npos) << r.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(gerber)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "lorvexad-B_Cu.gbr", "lorvexad-B_Mask.gbr", "lorvexad-Edge_Cuts.gbr",
                       "lorvexad-F_Cu.gbr", "lorvexad-F_Mask.gbr", "lorvexad-F_Paste.gbr",
                       "lorvexad-F_Silkscreen.gbr", "lorvexad-PTH.drl", "lorvexad.gbrjob"}));
  // The design's title on the board, and in the job file.
  EXPECT_NE(read_all(gerber / "lorvexad.gbrjob").find("\"N=3 900-1100 MHz\""), std::string::npos);
  EXPECT_EQ(read_all(kicad).rfind("(footprint \"f\"", 0), 0u) << read_all(kicad).substr(0, 40);
  EXPECT_NE(read_all(svg).find("<svg"), std::string::npos);

  const fs::path stop_dir = dir_ / "stop";
  const Invocation stopped = design({"--termination", "2", "--sections", "3", "--response", "B",
                                     "--f-low", "900", "--f-high", "900.1", "--gerber",
                                     stop_dir.string()});
  EXPECT_EQ(stopped.code, 3);
  EXPECT_FALSE(fs::exists(stop_dir));
  EXPECT_EQ(stopped.err.find("--method accurate"), std::string::npos);

  const std::string blocked = (results_ / "gerber").string();  // below a plain file
  const Invocation unwritable = design(with(EXAMPLE, {"--gerber", blocked}));
  EXPECT_EQ(unwritable.code, 4);
  EXPECT_NE(unwritable.err.find(blocked), std::string::npos) << unwritable.err;
}

// A board the export refuses is a stop like the others: exit 3 and the
// outcome says export_limit with the clash, nothing written. For the
// classic method only when an export is asked for. (A 20 ohm feed on 1.5 mm
// is some 8 mm wide; the 920 MHz band's taps sit under 2 mm.)
TEST_F(DesignCommand, ExportRefusalIsAStopInTheOutcome) {
  const std::vector<std::string> request = {"--termination", "2", "--sections", "3", "--response",
                                            "C", "--ripple", "0.5", "--f-low", "900", "--f-high",
                                            "920", "--r-load", "20"};
  put_old_results();
  const fs::path svg = dir_ / "f.svg";
  const Invocation r = design(with(request, {"--svg", svg.string()}));
  EXPECT_EQ(r.code, 3) << r.err;
  const json doc = read_json();
  EXPECT_EQ(doc["outcome"]["status"], "export_limit");
  EXPECT_NE(doc["outcome"]["message"].get<std::string>().find("земляная шина"), std::string::npos)
      << doc["outcome"];
  EXPECT_FALSE(doc.contains("export"));
  EXPECT_FALSE(fs::exists(svg));
  EXPECT_EQ(read_all(results_), OLD);
  EXPECT_EQ(design(request).code, 0);
  EXPECT_EQ(read_json()["outcome"]["status"], "completed");
}

// The accurate targets as options: a near miss (0.1 dB asked of a layout
// that reaches some 0.15 dB) stops with exit 3, the best layout and its
// figures in the JSON marked not for building, and no results file or
// export; the default targets complete the same request for building.
TEST_F(DesignCommand, NearMissShowsTheBestLayoutNotForBuilding) {
  const std::vector<std::string> request = {"--method", "accurate", "--termination", "2",
                                            "--sections", "3", "--response", "C", "--ripple",
                                            "0.5", "--f-low", "950", "--f-high", "1050"};
  put_old_results();
  const fs::path svg = dir_ / "f.svg";
  const Invocation tight = design(with(request, {"--max-passband-dev-db", "0.1", "--svg", svg.string()}));
  EXPECT_EQ(tight.code, 3) << tight.err;
  json doc = read_json();
  EXPECT_EQ(doc["outcome"]["status"], "targets_not_met");
  EXPECT_FALSE(doc["outcome"]["layout_for_building"].get<bool>());
  EXPECT_EQ(doc["design"]["strip_width_mm"].size(), 3u);
  EXPECT_GT(doc["response"]["passband_dev_db"].get<double>(), 0.1);
  EXPECT_EQ(doc["response"]["targets"]["max_passband_dev_db"], 0.1);
  EXPECT_FALSE(doc["response"]["targets"]["met"].get<bool>());
  EXPECT_EQ(read_all(results_), OLD);
  EXPECT_FALSE(fs::exists(svg));

  const Invocation loose = design(with(request, {"--max-edge-error-pct", "5", "--svg", svg.string()}));
  EXPECT_EQ(loose.code, 0) << loose.err;
  doc = read_json();
  EXPECT_TRUE(doc["outcome"]["layout_for_building"].get<bool>());
  EXPECT_TRUE(doc["response"]["targets"]["met"].get<bool>());
  EXPECT_EQ(doc["response"]["targets"]["max_edge_error_pct"], 5.0);
  EXPECT_LE(doc["response"]["passband_dev_db"].get<double>(), 0.5);
  EXPECT_TRUE(doc["response"]["spurious_bands_mhz"].empty());
  EXPECT_TRUE(fs::exists(svg));
}

// The accurate method on the command line: the classic file's layout with
// Cs to two decimals and the method's last line, the printed (snapped)
// layout in the JSON as well, the method's lossless check as "response".
TEST_F(DesignCommand, AccurateMethodFileAndJson) {
  const std::vector<std::string> request = {"--method", "accurate", "--termination", "2",
                                            "--sections", "3", "--response", "C", "--ripple",
                                            "0.5", "--f-low", "950", "--f-high", "1050"};
  const Invocation r = design(request);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = textui::cp866_to_utf8(read_all(results_));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"( Сосредоточенные емкости\s+\d+\.\d\d пФ\r\n)")))
      << text;
  EXPECT_NE(text.find("\r\n Точный расчет:"), std::string::npos) << text;
  EXPECT_NE(text.find("на стеклотекстолите (Er = 4.8) !"), std::string::npos);
  EXPECT_EQ(r.err.find("--method accurate"), std::string::npos) << r.err;
  const json doc = read_json();
  EXPECT_EQ(doc["method"], "accurate");
  EXPECT_EQ(doc["outcome"]["status"], "completed");
  EXPECT_EQ(doc["warnings"], json::array());
  EXPECT_FALSE(doc["design"].contains("c_self"));
  EXPECT_TRUE(doc["response"]["settings"]["lossless"].get<bool>());
  const auto nums = file_numbers(read_all(results_));
  for (int i = 1; i <= 3; ++i) {
    const double w = doc["design"]["strip_width_mm"][i - 1].get<double>();
    // Snapped to the printed 0.1 mm as k/10: the very double the decimal
    // text reads as, so the JSON's shortest text is the file's "4.1".
    EXPECT_EQ(w, nums.at("W" + std::to_string(i)));
  }
  for (int i = 1; i <= 2; ++i)
    EXPECT_EQ(doc["design"]["strip_gap_mm"][i - 1].get<double>(),
              nums.at("S" + std::to_string(i) + std::to_string(i + 1)));
  EXPECT_EQ(doc["design"]["tap_h1_mm"].get<double>(), nums.at("H1"));
  EXPECT_NEAR(doc["design"]["cs_pf"].get<double>() * 100.0,
              std::round(doc["design"]["cs_pf"].get<double>() * 100.0), 1e-6);

  // A gap the board house cannot etch: exit 3, no file, the limit in the JSON.
  put_old_results();
  const Invocation stop = design(with(request, {"--min-gap", "5"}));
  EXPECT_EQ(stop.code, 3);
  EXPECT_EQ(read_all(results_), OLD);
  EXPECT_EQ(read_json()["outcome"]["status"], "gap_limit");
  EXPECT_NE(stop.err.find("5.00 мм"), std::string::npos) << stop.err;
}

// Standard Cs, the sensitivity table and the yield on the command line (the
// default board model): Cs from the series in the file, the JSON and the
// board drawings, the sections' keys and their model, the yield's figures on
// the file's last line and on standard output.
TEST_F(DesignCommand, StandardCsSensitivityAndYield) {
  const std::string svg = (dir_ / "b.svg").string(), kicad = (dir_ / "b.kicad_mod").string();
  const Invocation r = design({"--method", "accurate", "--termination", "2", "--sections", "3", "--response", "C",
                               "--ripple", "0.5", "--f-low", "950", "--f-high", "1050", "--cs-series", "e12",
                               "--sensitivity", "--yield", "40", "--yield-seed", "7", "--svg", svg, "--kicad", kicad});
  ASSERT_EQ(r.code, 0) << r.err;
  const json doc = read_json();
  EXPECT_EQ(doc["design"]["cs_series"], "E12");
  const double cs = doc["design"]["cs_pf"].get<double>();
  const std::vector<double> e12 = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
  EXPECT_TRUE(std::any_of(e12.begin(), e12.end(), [&](double v) {
    return std::abs(v - cs) < 1e-9 || std::abs(10 * v - cs) < 1e-9;
  })) << cs;
  const std::string text = textui::cp866_to_utf8(read_all(results_));
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.2f пФ", cs);
  EXPECT_NE(text.find(printed), std::string::npos) << text;
  EXPECT_NE(text.find("годных"), std::string::npos) << text;
  std::snprintf(printed, sizeof printed, "Cs = %.2f", cs);
  EXPECT_NE(read_all(svg).find(printed), std::string::npos);
  std::snprintf(printed, sizeof printed, "%.3f pF", cs);
  EXPECT_NE(read_all(kicad).find(printed), std::string::npos);
  EXPECT_EQ(doc["response"]["model"], "board");
  EXPECT_EQ(doc["sensitivity"]["model"], "board");
  EXPECT_EQ(doc["yield"]["model"], "board");
  for (const char* per : {"centre_mhz_per", "bandwidth_mhz_per"}) {
    const json& p = doc["sensitivity"][per];
    for (const char* key : {"er", "h_mm", "etch_mm", "cs_pf", "copper_um", "tap_h1_mm", "tap_hn_mm"})
      EXPECT_TRUE(p[key].is_number()) << per << "." << key;
    EXPECT_EQ(p["width_mm"].size(), 3u);
    EXPECT_EQ(p["gap_mm"].size(), 2u);
  }
  const json& y = doc["yield"];
  EXPECT_EQ(y["samples"], 40);
  const double fraction = y["fraction"].get<double>();
  EXPECT_LE(y["ci95"][0].get<double>(), fraction);
  EXPECT_GE(y["ci95"][1].get<double>(), fraction);
  for (const char* key : {"centre_mhz", "bandwidth_mhz"})
    for (const char* stat : {"mean", "sigma", "p5", "p95"}) EXPECT_TRUE(y[key][stat].is_number()) << key << stat;
  EXPECT_TRUE(y["worst"]["index"].is_number());
  EXPECT_TRUE(y["dominant"]["name"].is_string());
  EXPECT_EQ(y["tolerances"]["seed"], 7);
  EXPECT_DOUBLE_EQ(y["tolerances"]["cs_pf"].get<double>(), std::max(0.1, 0.02 * cs));
  EXPECT_NE(r.out.find("Чувствительность"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Выход годных"), std::string::npos) << r.out;
}

// Cs from a series that holds no value that works: a 0.5 dB band at 2 GHz
// on 3 mm with the user's 5.0 mm length, whose free design (Cs 1.12 pF,
// its taps at the lowest height where the feeds fit) completes and whose E6
// neighbours (1, 0.9, 1.5, 0.8 pF, each with the geometry found again) all
// miss: a smaller Cs asks for narrower strips, whose external Q the taps
// cannot come down to hold, and 1.5 pF is 34 % away. Exit 3, no file, the
// series named on standard error and in the JSON, the layout not for
// building. A free design whose Cs is a value of the series already is kept
// as it is.
TEST_F(DesignCommand, StandardCsStopsWhenNoValueOfTheSeriesWorks) {
  const std::vector<std::string> request = {"--method", "accurate", "--termination", "2", "--sections", "3",
                                            "--response", "C", "--ripple", "0.5", "--f-low", "2000",
                                            "--f-high", "2200", "--thickness", "3"};
  put_old_results();
  const Invocation stop = design(with(request, {"--length", "5.0", "--cs-series", "e6"}));
  EXPECT_EQ(stop.code, 3) << stop.err;
  EXPECT_EQ(read_all(results_), OLD);
  EXPECT_NE(stop.err.find("ряда E6"), std::string::npos) << stop.err;
  const json doc = read_json();
  EXPECT_EQ(doc["outcome"]["status"], "targets_not_met");
  EXPECT_NE(doc["outcome"]["message"].get<std::string>().find("ряда E6"), std::string::npos);
  EXPECT_FALSE(doc["outcome"]["layout_for_building"].get<bool>());
  EXPECT_EQ(doc["design"]["cs_series"], "E6");

  // At 4.0 mm the free design's Cs comes out at 1.2 pF, an E12 value: the
  // same design.
  ASSERT_EQ(design(with(request, {"--length", "4.0"})).code, 0);
  const json free = read_json()["design"];
  ASSERT_EQ(free["cs_pf"], 1.2) << "the free design's Cs moved off the series: choose another length";
  ASSERT_EQ(design(with(request, {"--length", "4.0", "--cs-series", "E12"})).code, 0);
  const json held = read_json()["design"];
  EXPECT_EQ(held["cs_pf"], free["cs_pf"]);
  EXPECT_EQ(held["strip_width_mm"], free["strip_width_mm"]);
  EXPECT_EQ(held["strip_gap_mm"], free["strip_gap_mm"]);
  EXPECT_EQ(held["tap_h1_mm"], free["tap_h1_mm"]);
}

// Under the accurate method --er sets the substrate everywhere: the file's
// substrate line and the offered length, so a length the classic bound
// refuses (1.5 x 19.4 mm on 4.8) is inside the bound on εr 2.2 (eighth
// wave some 27 mm).
TEST_F(DesignCommand, AccurateMethodTakesItsSubstrate) {
  const std::vector<std::string> base = {"--termination", "2", "--sections", "3", "--response",
                                         "C", "--ripple", "0.5", "--f-low", "950", "--f-high",
                                         "1050", "--length", "35"};
  EXPECT_EQ(design(base).code, 2);
  const Invocation r = design(with(base, {"--method", "accurate", "--er", "2.2"}));
  EXPECT_NE(r.code, 2) << r.err;
  if (r.code == 0) {
    EXPECT_NE(textui::cp866_to_utf8(read_all(results_)).find("фильтр на подложке (Er = 2.2) !"),
              std::string::npos);
  }
  EXPECT_EQ(read_json()["inputs"]["length_mm"], 35.0);
}

// What the command line forgives: decimal commas in single numbers and words
// in any case read as their point and lower-case forms.
TEST_F(DesignCommand, DecimalCommaAndWordCaseAreAccepted) {
  const Invocation r = design({"--termination", "2", "--sections", "3", "--response", "c",
                               "--ripple", "0,5", "--f-low", "900,5", "--f-high", "1100",
                               "--thickness", "1,5", "--method", "Classic"});
  ASSERT_EQ(r.code, 0) << r.err;
  const json in = read_json()["inputs"];
  EXPECT_EQ(in["f_low_mhz"], 900.5);
  EXPECT_EQ(in["ripple_db"], 0.5);
  EXPECT_EQ(in["h_mm"], 1.5);
  EXPECT_EQ(in["response"], "C");
}

// --gerber refusals before anything is computed: each says what is in the
// way and what to do, and leaves the folder as it was. A name that cannot be
// swapped is a usage error; a path in the way is a file not written.
TEST_F(DesignCommand, GerberFolderRefusalsSayWhatToDo) {
  const fs::path foreign = dir_ / "board";
  fs::create_directory(foreign);
  std::ofstream(foreign / "notes.txt") << "mine";
  std::ofstream(dir_ / "plain") << "a file";
  struct Case {
    std::string path;
    const char* must;
    int code;
  };
  const Case cases[] = {
      {".", "укажите новую папку, например --gerber gerber", 2},
      {"..", "укажите новую папку", 2},
      {(dir_ / ".").string(), "укажите новую папку", 2},
      {foreign.string() + "/", "в папке есть notes.txt, это не файл набора Gerber", 4},
      {(dir_ / "plain").string(), "это не папка, а файл", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Invocation r = design(with(EXAMPLE, {"--gerber", c.path}));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err.rfind("lorvexad design: --gerber " + c.path + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.must), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(results_));
  }
  EXPECT_EQ(read_all(foreign / "notes.txt"), "mine");
}

// The shared options' refusals, on the command line and on the form alike,
// before anything is computed or the terminal touched.
TEST(SharedOptions, RefusalsNameTheOption) {
  const std::vector<std::string> example = {"design", "--termination", "2", "--sections", "3",
                                            "--response", "B", "--f-low", "900", "--f-high",
                                            "1100", "--no-out"};
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--er", "4.4"}, "--er 4.4"},  // the classic table is for 4.8 only
      {{"--er", "25"}, "1..20"},
      {{"--tand", "0.2"}, "0..0.1"},
      {{"--copper-um", "300"}, "0..200"},
      {{"--points", "1"}, "--points 1"},
      {{"--f-start", "500", "--f-stop", "400"}, "--f-stop 400"},
      {{"--method", "exact"}, "--method exact"},
      {{"--min-gap", "0.2"}, "--min-gap"},  // the accurate method's
      {{"--max-edge-error-pct", "3"}, "--max-edge-error-pct"},  // so are its targets
      {{"--max-edge-error-pct", "25"}, "0.5..20"},
      {{"--max-passband-dev-db", "0.05"}, "0.1..3"},
      {{"--cap-size", "0402"}, "--cap-size 0402"},
      {{"--via-drill", "3"}, "3.00"},  // its ring does not fit in the 2.5 mm ground bar
      {{"--margin", "0"}, "--margin 0"},
      {{"--plot", "r.gif"}, ".png, .svg, .pdf"},  // the accepted extensions named
      {{"--plot", "r.png", "--plot-size", "100x100"}, "320x200"},
      {{"--plot", "r.png", "--plot-size", "wide"}, "--plot-size wide"},
      {{"--plot-size", "800x600"}, "--plot"},  // nothing to size
      {{"--csv", "r.txt"}, ".csv"},
      {{"--report", "r.pdf"}, ".html"},
      {{"--model", "field"}, "--model field"},
      {{"--cs-esl-nh", "6"}, "0..5"},
      {{"--cs-q", "5"}, "10..100000"},
      {{"--margin", "0,9"}, "1..100 мм"},  // the feed pads keep half of it
      // A name whose extension is not the format's, the accepted ones named.
      {{"--s2p", "f.txt"}, "--s2p f.txt: расширение .txt не того формата; допустимо .s2p"},
      {{"--plot", "p.jpg"}, "--plot p.jpg: расширение .jpg не того формата; допустимо .png"},
      {{"--kicad", "f.mod"}, "допустимо .kicad_mod"},
      {{"--svg", "drawing"}, "--svg drawing: у имени нет расширения; допустимо .svg"},
      {{"--s2p", ".s2p"}, "допустимо .s2p"},  // a hidden name with no stem
      {{"--method", "accurate", "--er", "3,5,5"}, "--er 3,5,5: не число"},
      {{"--cs-series", "E24"}, "--cs-series"},  // standard Cs and the yield: accurate only
      {{"--yield", "100"}, "--yield"},
      {{"--method", "accurate", "--cs-series", "E7"}, "--cs-series E7"},
      {{"--method", "accurate", "--yield", "0"}, "1..100000"},
      {{"--method", "accurate", "--yield", "100001"}, "1..100000"},
      {{"--method", "accurate", "--yield", "10", "--yield-dist", "gauss"}, "--yield-dist gauss"},
      {{"--method", "accurate", "--er-tol", "0.1"}, "--yield N"},
      {{"--method", "accurate", "--yield", "10", "--cs-tol-pf", "0.1", "--cs-tol-pct", "2"}, "--cs-tol-pct"},
      {{"--method", "accurate", "--yield", "10", "--h-tol-pct", "-1"}, "--h-tol-pct -1"},
  };
  for (const auto& [opts, must] : cases) {
    SCOPED_TRACE(must);
    const Invocation on_line = run(with(example, opts));
    EXPECT_EQ(on_line.code, 2);
    EXPECT_NE(on_line.err.find(must), std::string::npos) << on_line.err;
    const Invocation on_form = run(opts);
    EXPECT_EQ(on_form.code, 2);
    EXPECT_FALSE(on_form.form_started);
    EXPECT_NE(on_form.err.find(must), std::string::npos) << on_form.err;
  }
  // --er 4.8 is the classic substrate itself; --analyse is for design only.
  EXPECT_TRUE(run({"--er", "4.8"}).form_started);
  // Decimal commas, words in any case, extensions in any case.
  EXPECT_TRUE(run({"--method", "Accurate", "--er", "3,55", "--s2p", "F.S2P"}).form_started);
  EXPECT_TRUE(run({"--method", "CLASSIC", "--tand", "0,01"}).form_started);
  EXPECT_EQ(run({"--analyse"}).code, 2);
}

// The form's options: an unknown one, one of design's own, or one without
// its value is refused before the form (and its terminal) starts.
TEST(FormOptions, RefusedBeforeTheFormStarts) {
  EXPECT_TRUE(run({}).form_started);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--frobnicate"}, {"--sections", "3"}, {"--json", "-"},
        {"stray"}, {"--s2p"}}) {
    SCOPED_TRACE(args[0]);
    const Invocation r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(r.form_started);
    EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
  }
}

TEST(FormOptions, HelpShowsBothWaysAndVersionPrintsIt) {
  const Invocation help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_FALSE(help.form_started);
  EXPECT_NE(help.out.find("lorvexad design"), std::string::npos);
  EXPECT_NE(help.out.find("форма"), std::string::npos);
  const Invocation design_help = run({"design", "--help"});
  EXPECT_EQ(design_help.code, 0);
  for (const char* name : {"--termination", "--sections", "--response", "--ripple", "--f-low",
                           "--f-high", "--r-load", "--r-source", "--z-res", "--thickness",
                           "--length", "--out", "--no-out", "--json", "--progress"})
    EXPECT_NE(design_help.out.find(name), std::string::npos) << name;
  const Invocation version = run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("lorvexad ") + program_version() + "\n");
}

}  // namespace
}  // namespace lorvexad
