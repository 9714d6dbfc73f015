// The board as a KiCad 6 footprint (s-expression format version 20211014):
// pads 1 (input feed), 2 (output feed) and 3 (every ground pad and via), the
// strips and their capacitor lands as filled copper shapes.
#include <cstdio>
#include <string>

#include "export/layout_export.h"

namespace layout_export {
namespace {

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  // KiCad keeps nanometres; trailing zeros only lengthen the file.
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// KiCad's y axis points down; the footprint's origin is the board's centre.
struct Frame {
  double cx, cy;
  std::string at(double x, double y) const { return num(x - cx) + " " + num(cy - y); }
};

void poly(std::string& out, const Frame& f, const Rect& r, const char* layer) {
  out += "  (fp_poly (pts (xy " + f.at(r.x0_mm, r.y0_mm) + ") (xy " + f.at(r.x1_mm, r.y0_mm) +
         ") (xy " + f.at(r.x1_mm, r.y1_mm) + ") (xy " + f.at(r.x0_mm, r.y1_mm) + "))";
  out += std::string(" (layer \"") + layer + "\") (width 0) (fill solid))\n";
}

void rect_pad(std::string& out, const Frame& f, const char* number, const Rect& r,
              const char* layers) {
  out += std::string("  (pad \"") + number + "\" smd rect (at " + f.at(r.cx_mm(), r.cy_mm()) +
         ") (size " + num(r.width_mm()) + " " + num(r.height_mm()) + ") (layers " + layers + "))\n";
}

}  // namespace

std::string kicad_footprint(const BoardGeometry& g, const std::string& name) {
  const Frame f{g.outline.cx_mm(), g.outline.cy_mm()};
  const int n = static_cast<int>(g.strips.size());
  char descr[256];
  std::snprintf(descr, sizeof descr,
                "Comb-line band-pass filter in microstrip, %d strips of L = %.4f mm, "
                "Cs = %.3f pF (%s), substrate er = %.3g, h = %.3g mm",
                n, g.layout.length_mm, g.layout.cs_pf, cap_size_name(g.options.cap),
                g.substrate.er, g.substrate.h_mm);

  std::string out = "(footprint \"" + name + "\" (version 20211014) (generator lorvexad)\n";
  out += "  (layer \"F.Cu\")\n";
  out += std::string("  (descr \"") + descr + "\")\n";
  out += "  (tags \"filter combline microstrip\")\n";
  out += "  (attr smd)\n";
  const double half_h = g.outline.height_mm() / 2.0;
  out += "  (fp_text reference \"REF**\" (at 0 " + num(-half_h - 1.5) +
         ") (layer \"F.SilkS\")\n    (effects (font (size 1 1) (thickness 0.15))))\n";
  out += "  (fp_text value \"" + name + "\" (at 0 " + num(half_h + 1.5) +
         ") (layer \"F.Fab\")\n    (effects (font (size 1 1) (thickness 0.15))))\n";
  out += "  (fp_rect (start " + f.at(g.outline.x0_mm, g.outline.y1_mm) + ") (end " +
         f.at(g.outline.x1_mm, g.outline.y0_mm) +
         ") (layer \"F.Fab\") (width 0.1) (fill none))\n";

  // The resonators and the lands they end in belong to no port.
  for (std::size_t i = 0; i < g.strips.size(); ++i) {
    poly(out, f, g.strips[i], "F.Cu");
    poly(out, f, g.caps[i].strip_land, "F.Cu");
    poly(out, f, g.caps[i].strip_land, "F.Mask");
    poly(out, f, g.caps[i].strip_land, "F.Paste");
  }
  // The connectors' ends of the feeds are bare copper.
  for (std::size_t i = g.mask_openings.size() - 2; i < g.mask_openings.size(); ++i)
    poly(out, f, g.mask_openings[i], "F.Mask");

  rect_pad(out, f, "1", g.input.copper, "\"F.Cu\"");
  rect_pad(out, f, "2", g.output.copper, "\"F.Cu\"");
  rect_pad(out, f, "3", g.ground_bar, "\"F.Cu\"");
  for (const CapSite& c : g.caps) {
    rect_pad(out, f, "3", c.ground_land, "\"F.Cu\" \"F.Paste\" \"F.Mask\"");
    rect_pad(out, f, "3", c.via_tab, "\"F.Cu\"");
  }
  rect_pad(out, f, "3", g.outline, "\"B.Cu\"");  // the ground plane
  for (const Point& p : g.vias()) {
    out += "  (pad \"3\" thru_hole circle (at " + f.at(p.x_mm, p.y_mm) + ") (size " +
           num(g.via_pad_mm) + " " + num(g.via_pad_mm) + ") (drill " + num(g.via_drill_mm) +
           ") (layers \"*.Cu\"))\n";
  }
  out += ")\n";
  return out;
}

}  // namespace layout_export
