// What the options do after a completed cycle of the form: the response
// page between the design and the sketch, the files, and failures; and what
// other analyses add to the response's files.
#include "app/form_outputs.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "analysis/board_model.h"
#include "app/analysis_step.h"
#include "app/design_outputs.h"
#include "app/response_outputs.h"

#include "design/engine.h"
#include "tests/support/design_inputs.h"
#include "tests/support/files.h"
#include "textui/cp866.h"
#include "../support/scripted_console.h"

namespace lorvexad {
namespace {

namespace fs = std::filesystem;

// The worked example, laid out: Chebyshev 0.5 dB, N = 3, 900..1100 MHz.
DesignState completed_design() {
  DesignOutcome out;
  const DesignState s = test_support::classic_design(test_support::worked_example(), &out);
  EXPECT_EQ(out.status, DesignStatus::completed);
  return s;
}

std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

class FormOutputs : public testing::Test {
 protected:
  test_support::TempDir tmp_{"lorvexad-form"};
  const fs::path dir_ = tmp_.path();
  textui::ScriptedConsole keys;
  textui::Screen screen{keys};
};

TEST_F(FormOutputs, NothingAskedNothingDone) {
  DesignState s = completed_design();
  bool exported = false;
  int pages = 0;
  const AfterDesignOutcome out = form_after_design(
      s, screen, RunSettings{}, exported,
      [&](const analysis::Response&, const analysis::RequestedBand&, textui::Screen&,
         const std::vector<plot::Overlay>&) {
        ++pages;
        return std::optional<int>{};
      });
  EXPECT_FALSE(out.exit_code);
  EXPECT_EQ(pages, 0);
  EXPECT_FALSE(exported);
}

// --show-response with --plot, --csv, --report and --svg: the files, then
// the page for this design's band; the page's exit code ends the cycle.
TEST_F(FormOutputs, ResponsePageAndFiles) {
  DesignState s = completed_design();
  RunSettings settings;
  settings.show_response = settings.analyse = true;
  settings.analysis.points = 21;
  settings.plot = (dir_ / "r.png").string();
  settings.csv = (dir_ / "r.csv").string();
  settings.report = (dir_ / "r.html").string();
  settings.svg = (dir_ / "f.svg").string();
  bool exported = false;
  int pages = 0;
  auto page = [&](const analysis::Response& r, const analysis::RequestedBand& band,
                  textui::Screen&, const std::vector<plot::Overlay>&) {
    ++pages;
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(band.f_low_mhz, 900.0);
    EXPECT_EQ(band.f_high_mhz, 1100.0);
    EXPECT_EQ(band.n, 3);
    EXPECT_EQ(r.net.f_hz.size(), 21u);
    return std::optional<int>{};
  };
  EXPECT_FALSE(form_after_design(s, screen, settings, exported, page).exit_code);
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(exported);
  for (const char* name : {"r.png", "r.csv", "r.html", "f.svg"})
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;

  const AfterDesignOutcome ended = form_after_design(
      s, screen, settings, exported,
      [](const analysis::Response&, const analysis::RequestedBand&, textui::Screen&,
         const std::vector<plot::Overlay>&) {
        return std::optional<int>{1};
      });
  EXPECT_EQ(ended.exit_code, 1);
}

// A file that cannot be written: its errno and the report naming it.
// --coupled-ends where the lands overlap their neighbours' (a 0.5 mm
// board's 60 Ω strips 1.59 mm apart, 1206 lands 1.80 mm wide): the screen
// says the ends were taken single; where they do not, it says nothing.
TEST_F(FormOutputs, CoupledEndsLeftSingleAreSaid) {
  test_support::Inputs in = test_support::worked_example();
  in.h_mm = 0.5;
  in.z_res = 60.0;
  DesignOutcome done;
  for (const auto& [cap, said] : {std::pair{board::CapSize::c1206, true}, std::pair{board::CapSize::c0805, false}}) {
    DesignState s = test_support::classic_design(in, &done);
    ASSERT_EQ(done.status, DesignStatus::completed);
    RunSettings settings;
    settings.analyse = true;
    settings.analysis.points = 21;
    settings.analysis.coupled_ends = true;
    settings.analysis.board.cap = cap;
    textui::Screen page{keys};
    bool exported = false;
    ASSERT_FALSE(form_after_design(s, page, settings, exported, {}).exit_code);
    std::string shown;
    for (int row = 0; row < 25; ++row) shown += textui::cp866_to_utf8(page.row_text(row)) + "\n";
    EXPECT_EQ(shown.find("--coupled-ends не применен") != std::string::npos, said) << shown;
  }
}

TEST_F(FormOutputs, UnwritableFileEndsWithItsErrno) {
  DesignState s = completed_design();
  RunSettings settings;
  settings.analyse = true;
  settings.analysis.points = 5;
  settings.s2p = (dir_ / "missing" / "f.s2p").string();
  bool exported = false;
  const AfterDesignOutcome out = form_after_design(s, screen, settings, exported, {});
  ASSERT_TRUE(out.exit_code);
  EXPECT_EQ(*out.exit_code, ENOENT);
  EXPECT_EQ(textui::cp866_to_utf8(out.report),
            "Runtime error 2: No such file or directory (" + *settings.s2p + ")");
  settings.s2p.reset();
  settings.report = (dir_ / "missing" / "r.html").string();
  const AfterDesignOutcome no_report = form_after_design(s, screen, settings, exported, {});
  ASSERT_TRUE(no_report.exit_code);
  EXPECT_EQ(*no_report.exit_code, ENOENT);
  EXPECT_NE(textui::cp866_to_utf8(no_report.report).find("r.html"), std::string::npos);
}

// What other analyses add to the response's files: a CSV column after the
// analysis's, a report section after the figures, a trace on the plots.
TEST_F(FormOutputs, OtherAnalysesAddColumnsSectionsAndTraces) {
  DesignState s = completed_design();
  RunSettings settings;
  settings.analysis.points = 11;
  settings.csv = (dir_ / "r.csv").string();
  settings.report = (dir_ / "r.html").string();
  settings.plot = (dir_ / "r.svg").string();
  const analysis::Response r = analysis::analyse(board::layout_from_design(s), design_substrate(s, settings),
                                                 analysis::requested_band(s), settings.analysis,
                                                 analysis::coarse_mesh());
  ASSERT_TRUE(r.error.empty());

  ResponseExtras extras;
  extras.columns.push_back({"fullwave_s21_db", std::vector<double>(11, -1.5), 4});
  extras.sections.push_back({"fullwave", "Полноволновая проверка", "<p>openEMS</p>"});
  extras.overlays.push_back({"полноволновый расчет", {100.0, 3000.0}, {-1.0, -1.0}, {}, 0x9467bd});
  extras.files.push_back("fullwave/");
  OutputSet outputs;
  add_shared_outputs(outputs, settings);
  ASSERT_EQ(outputs.open().err, 0);
  const layout_export::WriteResult w =
      set_response_outputs(s, settings, r, "lorvexad.txt", outputs, extras);
  ASSERT_EQ(w.err, 0) << w.path;
  ASSERT_EQ(outputs.commit().err, 0);

  const std::string csv = read_text(*settings.csv);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "f_mhz,s21_db,s11_db,s21_deg,s11_deg,group_delay_ns,ideal_s21_db,fullwave_s21_db");
  EXPECT_NE(csv.find(",-1.5000\n"), std::string::npos);
  const std::string page = read_text(*settings.report);
  const std::size_t section = page.find("<section id=\"fullwave\">");
  ASSERT_NE(section, std::string::npos);
  EXPECT_GT(section, page.find("<section id=\"figures\">"));
  EXPECT_NE(page.find("<code>fullwave/</code>"), std::string::npos);
  EXPECT_NE(page.find("<code>lorvexad.txt</code>"), std::string::npos);
  EXPECT_TRUE(fs::exists(*settings.plot));
}


// The full-wave sweep and the yield's envelope as the files' extras: the
// CSV's columns are their curves interpolated linearly at the analysis's
// frequencies (a curve flat at -2 dB and one rising linearly in f read back
// exactly), named as the CSV's header lists them.
TEST(ResponseExtrasOf, FullwaveAndYieldAtTheSweep) {
  analysis::Response r;
  r.net.f_hz = {100e6, 150e6, 200e6};
  analysis::SParameters fw;
  tolerance::ResponseEnvelope env;
  for (double f : {50e6, 250e6}) {
    Eigen::Matrix2cd m;
    m << std::pow(10.0, -20.0 / 20.0), 0.0, std::pow(10.0, -2.0 / 20.0), 0.0;
    fw.f_hz.push_back(f);
    fw.s.push_back(m);
    env.f_hz.push_back(f);
    env.s21_p5_db.push_back(-f / 1e7);  // -5 dB at 50 MHz, -25 dB at 250 MHz
    env.s21_p95_db.push_back(-1.0);
  }
  const ResponseExtras e = response_extras(r, &fw, &env);
  ASSERT_EQ(e.columns.size(), 4u);
  EXPECT_EQ(e.columns[0].name, "fullwave_s21_db");
  EXPECT_EQ(e.columns[1].name, "fullwave_s11_db");
  EXPECT_EQ(e.columns[2].name, "yield_s21_p5_db");
  EXPECT_EQ(e.columns[3].name, "yield_s21_p95_db");
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(e.columns[0].values[k], -2.0, 1e-9);
    EXPECT_NEAR(e.columns[1].values[k], -20.0, 1e-9);
    EXPECT_NEAR(e.columns[2].values[k], -r.net.f_hz[k] / 1e7, 1e-9);
  }
  // |S21| and |S11| of the full wave as lines (a band between a curve and
  // itself would fill nothing), the yield's band; each with a screen colour.
  ASSERT_EQ(e.overlays.size(), 3u);
  EXPECT_TRUE(e.overlays[0].high_db.empty());
  EXPECT_TRUE(e.overlays[1].high_db.empty());
  EXPECT_FALSE(e.overlays[2].high_db.empty());
  EXPECT_EQ(e.overlays[0].screen_colour, RESPONSE_FULLWAVE_S21);
  EXPECT_EQ(e.overlays[1].screen_colour, RESPONSE_FULLWAVE_S11);
  EXPECT_EQ(e.overlays[2].screen_colour, RESPONSE_YIELD);
  EXPECT_TRUE(response_extras(r, nullptr, nullptr).columns.empty());
}

}  // namespace
}  // namespace lorvexad
