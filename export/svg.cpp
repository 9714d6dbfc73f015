// The board drawn in true size: one user unit is one millimetre, the board
// at (0, 0)..(width, height) with y down, a band around it for the
// dimensions of the strips, the gaps, the length and the taps.
#include <string>

#include "export/layout_export.h"
#include "export/number_text.h"
#include "textui/screen.h"
#include "i18n/tr.h"

namespace layout_export {
namespace {

constexpr double BAND_LEFT_MM = 14.0;
constexpr double BAND_RIGHT_MM = 12.0;
constexpr double BAND_TOP_MM = 6.0;
constexpr double BAND_BOTTOM_MM = 10.0;
constexpr double FONT_MM = 0.8;
constexpr const char* BOARD_STYLE = "fill=\"#e8e4c8\" stroke=\"#000000\" stroke-width=\"0.1\"";
const std::string COPPER = "fill=\"#c87533\" ";

std::string num(double v) { return trimmed(v); }
// The dimensions written beside the drawing, rounded as the results file
// rounds its numbers (halves away from zero).
std::string fixed2(double v) { return textui::real_to_text(v, 0, 2); }

struct Drawing {
  double height;  // the board's, for the flip of y
  std::string out;

  double sy(double y) const { return height - y; }

  void rect(const Rect& r, const std::string& attrs) {
    out += "  <rect " + attrs + " x=\"" + num(r.x0_mm) + "\" y=\"" + num(sy(r.y1_mm)) +
           "\" width=\"" + num(r.width_mm()) + "\" height=\"" + num(r.height_mm()) + "\"/>\n";
  }
  void line(double x1, double y1, double x2, double y2) {
    out += "  <line class=\"dim\" stroke=\"#0000c0\" stroke-width=\"0.08\" x1=\"" + num(x1) + "\" y1=\"" + num(sy(y1)) + "\" x2=\"" +
           num(x2) + "\" y2=\"" + num(sy(y2)) + "\"/>\n";
  }
  // Text at board point (x, y); rotated -90 reads upwards.
  void text(double x, double y, const std::string& t, const char* anchor, bool vertical) {
    out += "  <text x=\"" + num(x) + "\" y=\"" + num(sy(y)) + "\" text-anchor=\"" + anchor + "\"";
    if (vertical) out += " transform=\"rotate(-90 " + num(x) + " " + num(sy(y)) + ")\"";
    out += ">" + t + "</text>\n";
  }
  // A vertical dimension at x from y0 to y1 with ticks, its text beside it.
  void vertical_dimension(double x, double y0, double y1, const std::string& t) {
    line(x, y0, x, y1);
    line(x - 0.6, y0, x + 0.6, y0);
    line(x - 0.6, y1, x + 0.6, y1);
    text(x - 0.4, (y0 + y1) / 2.0, t, "middle", true);
  }
};

}  // namespace

std::string svg_drawing(const BoardGeometry& g) {
  const double w = g.outline.width_mm(), h = g.outline.height_mm();
  const int n = static_cast<int>(g.strips.size());
  Drawing d{h, {}};
  std::string& out = d.out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(w + BAND_LEFT_MM + BAND_RIGHT_MM) +
         "mm\" height=\"" + num(h + BAND_TOP_MM + BAND_BOTTOM_MM) + "mm\" viewBox=\"" +
         num(-BAND_LEFT_MM) + " " + num(-BAND_TOP_MM) + " " + num(w + BAND_LEFT_MM + BAND_RIGHT_MM) +
         " " + num(h + BAND_TOP_MM + BAND_BOTTOM_MM) + "\">\n";
  out += "  <title>" + i18n::format(i18n::tr("МПЛ-фильтр, N = %d"), n) + "</title>\n";
  const std::string mm = std::string(" ") + i18n::tr("мм");
  // Presentation attributes rather than a style sheet: every viewer reads them.
  out += "  <g font-family=\"sans-serif\" font-size=\"" + num(FONT_MM) + "\" fill=\"#0000c0\" stroke=\"none\">\n";

  d.rect(g.outline, "class=\"board\" " + std::string(BOARD_STYLE));
  for (int k = 1; k <= n; ++k) {
    const std::size_t i = static_cast<std::size_t>(k - 1);
    d.rect(g.strips[i], COPPER + "class=\"cu strip\" id=\"strip-" + std::to_string(k) + "\"");
    d.rect(g.caps[i].strip_land, COPPER + "class=\"cu land\"");
    d.rect(g.caps[i].ground_land, COPPER + "class=\"cu land ground\"");
    d.rect(g.caps[i].via_tab, COPPER + "class=\"cu tab\"");
  }
  d.rect(g.ground_bar, COPPER + "class=\"cu bar\"");
  d.rect(g.input.copper, COPPER + "class=\"cu feed\" id=\"feed-in\"");
  d.rect(g.output.copper, COPPER + "class=\"cu feed\" id=\"feed-out\"");
  for (const Point& p : g.vias())
    out += "  <circle class=\"via\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"0.05\" cx=\"" + num(p.x_mm) + "\" cy=\"" + num(d.sy(p.y_mm)) +
           "\" r=\"" + num(g.via_drill_mm / 2.0) + "\"/>\n";

  // Widths below the board under each strip, gaps under each gap.
  for (int k = 1; k <= n; ++k) {
    const Rect& s = g.strips[static_cast<std::size_t>(k - 1)];
    d.text(s.cx_mm() + FONT_MM / 3.0, -0.8,
           "W" + std::to_string(k) + " = " + fixed2(g.layout.width_mm[static_cast<std::size_t>(k - 1)]) + mm, "end", true);
    if (k > 1) {
      const Rect& left = s;  // strip k lies left of strip k-1
      const Rect& right = g.strips[static_cast<std::size_t>(k - 2)];
      const double cx = (left.x1_mm + right.x0_mm) / 2.0;
      d.text(cx + FONT_MM / 3.0, -0.8,
             "S" + std::to_string(k - 1) + std::to_string(k) + " = " +
                 fixed2(g.layout.gap_mm[static_cast<std::size_t>(k - 2)]) + mm,
             "end", true);
    }
  }
  // Length and the input tap on the left, the output tap on the right.
  d.vertical_dimension(-3.0, g.bar_edge_y_mm, g.open_end_y_mm, "L = " + fixed2(g.layout.length_mm) + mm);
  d.vertical_dimension(-7.0, g.bar_edge_y_mm, g.input.copper.cy_mm(),
                       "Hn = " + fixed2(g.layout.tap_hn_mm) + mm);
  d.vertical_dimension(w + 5.0, g.bar_edge_y_mm, g.output.copper.cy_mm(),
                       "H1 = " + fixed2(g.layout.tap_h1_mm) + mm);
  d.text(-BAND_LEFT_MM + 1.0, g.input.copper.cy_mm() + 1.2, i18n::tr("Вход"), "start", false);
  d.text(w + BAND_RIGHT_MM - 1.0, g.output.copper.cy_mm() + 1.2, i18n::tr("Выход"), "end", false);

  const std::string caption =
      i18n::format(i18n::tr("Cs = %s пФ (%s), εr = %s, h = %s мм, плата %s × %s мм"),
                   fixed2(g.layout.cs_pf).c_str(), cap_size_name(g.options.cap),
                   trimmed(g.substrate.er).c_str(), trimmed(g.substrate.h_mm).c_str(),
                   fixed2(w).c_str(), fixed2(h).c_str());
  out += "  <text x=\"0\" y=\"" + num(-BAND_TOP_MM / 2.0) + "\">" + caption + "</text>\n";
  out += "  </g>\n</svg>\n";
  return out;
}

}  // namespace layout_export
