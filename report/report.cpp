#include "report/report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "analysis/board_model.h"
#include "platform/files/replace_file.h"
#include "plot/number_text.h"
#include "report/texts.h"
#include "textui/screen.h"

namespace report {

std::string escape_text(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

using plot::fixed_text;
namespace t = texts;
using i18n::tr;

const char* const STYLE =
    "body{font-family:'DejaVu Sans',sans-serif;margin:1.5em auto;max-width:72em;color:#202020;"
    "padding:0 1em}"
    "h1{font-size:1.5em}h2{font-size:1.2em;border-bottom:1px solid #b0b0b0;margin-top:1.6em}"
    "table{border-collapse:collapse;margin:0.5em 0}"
    "td,th{border:1px solid #c0c0c0;padding:0.2em 0.6em;text-align:left}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "th{background:#eef2f8}"
    ".figure svg{width:100%;height:auto;display:block;border:1px solid #e0e0e0}"
    ".layout svg{max-width:48em}"
    "p.note{color:#505050}";

// The results file's way of rounding (halves away from zero).
std::string printed(double v, int decimals) { return textui::real_to_text(v, 0, decimals); }

std::string row(const std::string& label, const std::string& value) {
  return "<tr><td>" + escape_text(label) + "</td><td class=\"n\">" + escape_text(value) +
         "</td></tr>\n";
}

std::string section(const char* id, const std::string& title, const std::string& body) {
  return "<section id=\"" + std::string(id) + "\">\n<h2>" + escape_text(title) + "</h2>\n" + body +
         "</section>\n";
}

// An SVG document as an element of the page: without its XML declaration,
// its ids (and the references to them) prefixed so that two drawings on one
// page keep theirs apart.
std::string inline_svg(std::string svg, const std::string& prefix) {
  if (svg.rfind("<?xml", 0) == 0) svg.erase(0, svg.find("?>") + 2);
  const std::pair<std::string, std::string> swaps[] = {
      {"id=\"", "id=\"" + prefix + "-"},
      {"href=\"#", "href=\"#" + prefix + "-"},
      {"url(#", "url(#" + prefix + "-"},
  };
  for (const auto& [from, to] : swaps) {
    for (std::size_t at = svg.find(from); at != std::string::npos;
         at = svg.find(from, at + to.size()))
      svg.replace(at, from.size(), to);
  }
  return svg;
}

std::string request_section(const lorvexad::DesignState& s) {
  std::string b = "<table>\n<tr><th>" + escape_text(tr(t::QUANTITY)) + "</th><th>" +
                  escape_text(tr(t::VALUE)) + "</th></tr>\n";
  b += row(tr(t::LOADING), s.termination == '1' ? tr(t::ONE_END) : tr(t::BOTH_ENDS));
  b += row(tr(t::SECTIONS), std::to_string(s.n_sections));
  b += row(tr(t::RESPONSE_TYPE), s.response == 'B' ? tr(t::BUTTERWORTH) : tr(t::CHEBYSHEV));
  if (s.response == 'C') b += row(tr(t::RIPPLE), printed(s.ripple_db, 2));
  b += row(tr(t::F_LOW), printed(s.f_low_mhz, 2));
  b += row(tr(t::F_HIGH), printed(s.f_high_mhz, 2));
  b += row(tr(t::R_LOAD), printed(s.r_load, 2));
  if (s.termination == '1') b += row(tr(t::R_SOURCE), printed(s.r_source, 2));
  b += row(tr(t::Z_RES), printed(s.z_res, 2));
  b += row(tr(t::THICKNESS), printed(s.h_mm, 2));
  b += row(tr(t::LENGTH), printed(s.len_mm, 1));
  return b + "</table>\n";
}

std::string method_section(const ReportInput& in) {
  const analysis::Response& r = in.response;
  std::string b = "<p>" + escape_text(in.accurate_method ? tr(t::ACCURATE) : tr(t::CLASSIC)) + "</p>\n";
  const char* model = r.settings.model != analysis::Model::board ? t::MODEL
                      : r.ends_coupled                           ? t::MODEL_OF_BOARD_COUPLED_ENDS
                                                                 : t::MODEL_OF_BOARD;
  b += "<p>" + escape_text(tr(model)) + "</p>\n";
  // Asked for and not taken: the board model said so.
  if (analysis::ends_left_single(r))
    b += "<p class=\"note\">" + escape_text(tr(analysis::ENDS_LEFT_SINGLE)) + "</p>\n";
  b += "<p>" + escape_text(tr(t::MODEL_SETTINGS)) + ": εr " +
       fixed_text(r.substrate.er, 2) + ", h " + fixed_text(r.substrate.h_mm, 2) + " " + tr(t::MM) +
       ", " + (r.settings.lossless ? std::string(tr(t::LOSSLESS))
                                    : "tg δ " + fixed_text(r.substrate.tand, 3)) +
       ", " + escape_text(tr(t::COPPER_IN_TEXT)) + " " + fixed_text(r.substrate.copper_um, 0) + " " + tr(t::UM);
  b += "; " + std::string(r.settings.model == analysis::Model::board ? tr(t::MODEL_BOARD) : tr(t::MODEL_LINES));
  if (!r.net.f_hz.empty())
    b += "; " + std::string(tr(t::SWEEP)) + " " + fixed_text(r.net.f_hz.front() * 1e-6, 1) + "–" +
         fixed_text(r.net.f_hz.back() * 1e-6, 1) + " " + tr(t::MHZ) + ", " +
         i18n::format(t::points(r.net.f_hz.size()), r.net.f_hz.size());
  return b + ".</p>\n";
}

std::string dimensions_section(const ReportInput& in) {
  const lorvexad::DesignState& s = in.design;
  const int n = std::clamp<int>(s.n_sections, 0, lorvexad::LINE_ARRAY_SIZE - 1);
  std::string b = "<p class=\"note\">" + escape_text(tr(t::DIM_NOTE)) + "</p>\n<table>\n";
  b += row(tr(t::LENGTH), printed(s.len_mm, 1));
  for (int i = 1; i <= n; ++i)
    b += row(std::string(tr(t::STRIP_WIDTH)) + " W(" + std::to_string(i) + "), " + tr(t::MM),
             printed(s.strip_width[static_cast<std::size_t>(i)], 1));
  for (int i = 1; i < n; ++i)
    b += row(std::string(tr(t::GAP)) + " S(" + std::to_string(i) + std::to_string(i + 1) + "), " + tr(t::MM),
             printed(s.strip_gap[static_cast<std::size_t>(i)], 1));
  b += row(tr(t::TAP_H1), printed(s.tap_h1, 1));
  b += row(tr(t::TAP_HN), printed(s.tap_hn, 1));
  b += row(tr(t::CS), printed(s.cs_pf, in.cs_decimals));
  return b + "</table>\n";
}

std::string material(const board::Substrate& sub) {
  return (sub.er == lorvexad::ER_SUBSTRATE ? std::string(tr(t::GLASS_EPOXY)) : std::string(tr(t::SUBSTRATE))) +
         " εr " + fixed_text(sub.er, 2) + ", h " + fixed_text(sub.h_mm, 2) + " " + tr(t::MM);
}

std::string parts_section(const ReportInput& in) {
  if (!in.geometry)
    return "<p>" + escape_text(tr(t::NO_BOARD) + in.geometry_refusal) + "</p>\n";
  const layout_export::BoardGeometry& g = *in.geometry;
  std::string b = "<table>\n<tr><th>" + escape_text(tr(t::PART)) + "</th><th>" + escape_text(tr(t::VALUE)) +
                  "</th><th>" + escape_text(tr(t::COUNT)) + "</th></tr>\n";
  const auto line = [&](const std::string& part, const std::string& value, int count) {
    b += "<tr><td>" + escape_text(part) + "</td><td>" + escape_text(value) + "</td><td class=\"n\">" +
         std::to_string(count) + "</td></tr>\n";
  };
  line(tr(t::CAPACITOR), printed(in.design.cs_pf, in.cs_decimals) + " " + tr(t::PF) + ", " +
                         layout_export::cap_size_name(g.options.cap) + ", " + tr(t::CAP_NOTE),
       static_cast<int>(g.caps.size()));
  for (const layout_export::Feed* f : {&g.input, &g.output})
    line(std::string(tr(t::FEED)) + ": " + (f == &g.input ? tr(t::FEED_IN) : tr(t::FEED_OUT)),
         std::string(tr(t::WIDTH)) + " " + fixed_text(f->copper.height_mm(), 2) + " " + tr(t::MM) + ", " +
             fixed_text(f->r_ohm, 1) + " " + tr(t::OHM),
         1);
  line(tr(t::VIAS), std::string(tr(t::DRILL)) + " " + fixed_text(g.via_drill_mm, 2) + " " + tr(t::MM),
       static_cast<int>(g.vias().size()));
  line(tr(t::BOARD),
       fixed_text(g.outline.width_mm(), 1) + " × " + fixed_text(g.outline.height_mm(), 1) + " " +
           tr(t::MM) + ", " + material(g.substrate),
       1);
  return b + "</table>\n";
}

std::string edges_text(const analysis::Edges& e) {
  if (!e) return tr(t::NOT_REACHED);
  return fixed_text(e->first, 1) + " – " + fixed_text(e->second, 1);
}

std::string db_text(double v) { return std::isfinite(v) ? fixed_text(v, 2) : "—"; }

std::string figures_section(const ReportInput& in) {
  const analysis::ResponseFigures& f = in.response.figures;
  std::string b = "<p class=\"note\">" + escape_text(tr(t::FIGURES_SOURCE)) + fixed_text(f.f0_mhz, 2) +
                  " " + tr(t::MHZ) + ".</p>\n<table>\n<tr><th>" + escape_text(tr(t::QUANTITY)) +
                  "</th><th>" + escape_text(tr(t::ANALYSIS)) + "</th><th>" + escape_text(tr(t::PROTOTYPE)) +
                  "</th><th>" + escape_text(tr(t::ERROR_PCT)) + "</th></tr>\n";
  const auto line = [&](const char* label, const std::string& a, const std::string& p,
                        const std::string& e) {
    b += "<tr><td>" + escape_text(label) + "</td><td class=\"n\">" + escape_text(a) +
         "</td><td class=\"n\">" + escape_text(p) + "</td><td class=\"n\">" + escape_text(e) +
         "</td></tr>\n";
  };
  const auto errors = [](const analysis::Edges& e) {
    return e ? fixed_text(e->first, 1) + " / " + fixed_text(e->second, 1) : std::string("—");
  };
  line(tr(t::EDGES_3DB), edges_text(f.edges_3db_mhz), edges_text(f.ideal_edges_3db_mhz),
       errors(f.edge_errors_3db_pct));
  if (in.design.response == 'C')
    line(tr(t::EDGES_RIPPLE), edges_text(f.edges_ripple_mhz), edges_text(f.ideal_edges_ripple_mhz),
         errors(f.edge_errors_ripple_pct));
  line(tr(t::IL_F0), db_text(f.il_f0_db), "0.00", "");
  line(tr(t::RL_BAND), db_text(f.rl_min_band_db), "", "");
  line(tr(t::ATT_HALF), db_text(f.att_half_f0_db), db_text(f.ideal_att_half_f0_db), "");
  line(tr(t::ATT_DOUBLE), db_text(f.att_2f0_db), db_text(f.ideal_att_2f0_db), "");
  return b + "</table>\n";
}

std::string fabrication_section(const ReportInput& in) {
  const board::Substrate& sub = in.geometry ? in.geometry->substrate : in.response.substrate;
  std::string b = "<h3>" + escape_text(tr(t::STACK)) + "</h3>\n<ol>\n";
  b += "<li>" + escape_text(tr(t::TOP_COPPER)) + ", " + fixed_text(sub.copper_um, 0) + " " + tr(t::UM) +
       "</li>\n";
  b += "<li>" + escape_text(tr(t::DIELECTRIC)) + ": " + escape_text(material(sub)) + ", tg δ " +
       fixed_text(sub.tand, 3) + "</li>\n";
  b += "<li>" + escape_text(tr(t::BOTTOM_COPPER)) + ", " + fixed_text(sub.copper_um, 0) + " " + tr(t::UM) +
       "</li>\n</ol>\n";
  if (in.geometry) {
    const layout_export::BoardGeometry& g = *in.geometry;
    b += "<p>" + escape_text(tr(t::VIAS)) + ": " + std::to_string(g.vias().size()) + ", " + tr(t::PLATED) +
         ", " + tr(t::DRILL) + " " + fixed_text(g.via_drill_mm, 2) + " " + tr(t::MM) + ".</p>\n";
    b += "<p>" + escape_text(tr(t::MASK)) + std::to_string(g.mask_openings.size()) + ".</p>\n";
  }
  b += "<h3>" + escape_text(tr(t::FILES)) + "</h3>\n";
  if (in.files.empty()) return b + "<p>" + escape_text(tr(t::NO_FILES)) + "</p>\n";
  b += "<ul>\n";
  for (const std::string& f : in.files) b += "<li><code>" + escape_text(f) + "</code></li>\n";
  return b + "</ul>\n";
}

}  // namespace

std::string report_html(const ReportInput& in) {
  const std::string chart = plot::render_chart(in.chart, plot::Format::svg, plot::PlotSize{});
  if (chart.empty()) return "";
  const std::string lang = i18n::english() ? "en" : "ru";
  std::string page =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"" + lang + "\" xml:lang=\"" + lang +
      "\">\n<head>\n"
      "<meta charset=\"UTF-8\"/>\n<title>" +
      escape_text(tr(t::TITLE)) + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n<h1>" +
      escape_text(tr(t::TITLE)) + "</h1>\n<p>" + escape_text(in.chart.summary) + "</p>\n";
  page += section("request", tr(t::REQUEST), request_section(in.design));
  page += section("method", tr(t::METHOD), method_section(in));
  page += section("dimensions", tr(t::DIMENSIONS), dimensions_section(in));
  page += section("parts", tr(t::PARTS), parts_section(in));
  page += section("layout", tr(t::LAYOUT),
                  in.geometry ? "<div class=\"figure layout\">" +
                                    inline_svg(layout_export::svg_drawing(*in.geometry), "layout") +
                                    "</div>\n"
                              : "<p>" + escape_text(tr(t::NO_BOARD) + in.geometry_refusal) + "</p>\n");
  page += section("response", tr(t::RESPONSE),
                  "<div class=\"figure\">" + inline_svg(chart, "plot") + "</div>\n");
  page += section("figures", tr(t::FIGURES), figures_section(in));
  for (const Section& s : in.extra) page += section(s.id.c_str(), s.title, s.body);
  page += section("fabrication", tr(t::FABRICATION), fabrication_section(in));
  page += "<p class=\"note\">" + std::string(t::GENERATOR) + "</p>\n</body>\n</html>\n";
  return page;
}

int write_report(const std::string& path, const ReportInput& in) {
  const std::string page = report_html(in);
  if (page.empty()) return EIO;
  return lorvexad::replace_file_at(path, page);
}

}  // namespace report
