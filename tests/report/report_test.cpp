// The design report of the worked example (N = 3, 0.5 dB, 900–1100 MHz):
// every section by its id, the dimensions as the results file prints them
// (W(1) 3.7, W(2) 1.9, S(12) 3.2, H1 7.9 mm, Cs 4.3 pF: the worked example's
// file), nothing fetched from outside, and markup an XML parser (xmllint)
// accepts.
#include "report/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "design/engine.h"
#include "tests/support/design_inputs.h"

namespace {

namespace fs = std::filesystem;

report::ReportInput worked_example() {
  report::ReportInput in;
  lorvexad::DesignOutcome out;
  in.design = test_support::classic_design(test_support::worked_example(), &out);
  EXPECT_EQ(out.status, lorvexad::DesignStatus::completed);
  const lorvexad::DesignState& s = in.design;
  const board::FilterLayout layout = board::layout_from_design(s);
  const board::Substrate sub;
  analysis::AnalysisSettings st;
  st.points = 201;
  const analysis::RequestedBand band = analysis::requested_band(s);
  in.response = analysis::analyse(layout, sub, band, st, analysis::coarse_mesh());
  EXPECT_TRUE(in.response.error.empty());
  in.chart = plot::chart_input(in.response, band, plot::summary_line(false, band, sub, st));
  in.geometry = layout_export::build_geometry(layout, sub, layout_export::ExportOptions{});
  in.files = {"lorvexad.txt", "out/<a&b>.s2p"};
  return in;
}

// The text of a table cell's row: label then value.
bool has_row(const std::string& page, const std::string& label, const std::string& value) {
  return page.find("<td>" + label + "</td><td class=\"n\">" + value + "</td>") != std::string::npos;
}

TEST(Report, SectionsDimensionsPartsAndNothingFromOutside) {
  report::ReportInput in = worked_example();
  in.extra.push_back({"yield", "Выход годных", "<p>95 %</p>"});
  const std::string page = report::report_html(in);
  ASSERT_FALSE(page.empty());
  std::size_t last = 0;
  for (const char* id : report::SECTION_IDS) {
    const std::size_t at = page.find("<section id=\"" + std::string(id) + "\">");
    ASSERT_NE(at, std::string::npos) << id;
    EXPECT_GT(at, last) << id;  // in order
    last = at;
  }
  // The added section after the figures, before the fabrication notes.
  const std::size_t yield = page.find("<section id=\"yield\">");
  EXPECT_GT(yield, page.find("<section id=\"figures\">"));
  EXPECT_LT(yield, page.find("<section id=\"fabrication\">"));

  EXPECT_TRUE(has_row(page, "Ширина полоска W(1), мм", "3.7"));
  EXPECT_TRUE(has_row(page, "Ширина полоска W(2), мм", "1.9"));
  EXPECT_TRUE(has_row(page, "Зазор S(12), мм", "3.2"));
  EXPECT_TRUE(has_row(page, "Отвод H1 (выход, полосок 1), мм", "7.9"));
  EXPECT_TRUE(has_row(page, "Сосредоточенные емкости Cs, пФ", "4.3"));
  EXPECT_NE(page.find("4.3 пФ, 0805"), std::string::npos);
  // Two drawings inline: the board and the plots; a file name escaped.
  EXPECT_NE(page.find("<svg"), page.rfind("<svg"));
  EXPECT_NE(page.find("out/&lt;a&amp;b&gt;.s2p"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // Every src and href inside the page (a fragment), every id once: the
  // drawings' own ids are prefixed apart.
  const auto values_of = [&](const std::string& attr) {
    std::vector<std::string> out;
    const std::string key = " " + attr + "=\"";
    for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
      const std::size_t from = at + key.size();
      out.push_back(page.substr(from, page.find('"', from) - from));
    }
    return out;
  };
  for (const char* attr : {"src", "href", "xlink:href"})
    for (const std::string& v : values_of(attr)) EXPECT_EQ(v.rfind('#', 0), 0u) << attr << " " << v;
  std::map<std::string, int> ids;
  for (const std::string& v : values_of("id")) ++ids[v];
  EXPECT_GT(ids.size(), 20u);  // the sections and the drawings' glyphs
  for (const auto& [name, count] : ids) EXPECT_EQ(count, 1) << name;

  const fs::path file = fs::temp_directory_path() / "lorvexad_report_test.html";
  ASSERT_EQ(report::write_report(file.string(), in), 0);
  EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);
  fs::remove(file);
}

TEST(Report, ABoardThatCannotBeBuiltSaysWhyInItsPlace) {
  report::ReportInput in = worked_example();
  in.geometry.reset();
  in.geometry_refusal = "площадки Cs ближе 0.2 мм";
  const std::string page = report::report_html(in);
  EXPECT_NE(page.find("Плата не строится: площадки Cs ближе 0.2 мм"), std::string::npos);
  EXPECT_EQ(page.find("<svg"), page.rfind("<svg"));  // the plots alone
  for (const char* id : report::SECTION_IDS)
    EXPECT_NE(page.find("id=\"" + std::string(id) + "\""), std::string::npos) << id;
}

}  // namespace

namespace {

// The method-and-model section says what the model the figures come from
// holds: the board model the board's mounting, the lines model only the
// coupled lines between the taps (which leaves the ends and taps out).
TEST(Report, TheModelParagraphIsTheAnalysedModels) {
  report::ReportInput in = worked_example();
  ASSERT_EQ(in.response.settings.model, analysis::Model::board);
  const std::string board_page = report::report_html(in);
  in.response.settings.model = analysis::Model::lines;
  const std::string lines_page = report::report_html(in);
  EXPECT_NE(board_page.find("Т-переходы отводов"), std::string::npos);
  EXPECT_EQ(board_page.find("неоднородности у концов"), std::string::npos);
  EXPECT_NE(lines_page.find("неоднородности у концов"), std::string::npos);
  EXPECT_EQ(lines_page.find("Т-переходы отводов"), std::string::npos);
}

}  // namespace
