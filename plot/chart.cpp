/*
 * Draws a filter's frequency response as a two-panel chart, the whole sweep and a zoom on the
 * band, and delivers it as PNG, SVG or PDF bytes, as a file, or as screen pixels. chart_input
 * builds the data, add_zoom_sweep can then give the zoom its own sweep (it reads the band already
 * set), and render_chart, write_chart or render_screen_chart takes the result. These all end in
 * draw, which measures summary, legend and footer first and shares what is left between the
 * panels. Each panel maps values to the page through a Frame, clips while tracing, and writes its
 * labels after the clip is lifted.
 */
#include "plot/chart.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/files/replace_file.h"
#include "plot/number_text.h"
#include "plot/painter.h"
#include "plot/texts.h"

namespace plot {

using i18n::tr;

std::optional<Format> format_for_path(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: "out.d/plot" has no extension, while
  // "out.d/plot.PNG" gives png.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (ext == "png") return Format::png;
  if (ext == "svg") return Format::svg;
  if (ext == "pdf") return Format::pdf;
  return std::nullopt;
}

// Splits at the first 'x', or else 'X', or else the multiplication sign, so "1600x1000" gives 1600
// by 1000. `size` is written only on success; after a failure the caller still has its former
// value.
bool parse_plot_size(const std::string& text, PlotSize& size) {
  std::size_t sep = text.find('x');
  std::size_t sep_len = 1;
  if (sep == std::string::npos) sep = text.find('X');
  if (sep == std::string::npos) {
    sep = text.find("×");
    // The sign takes more than one byte in UTF-8, so its byte length is needed to find where the
    // height starts.
    sep_len = std::string("×").size();
  }
  if (sep == std::string::npos) return false;
  // The whole text must be digits: from_chars skips no blanks and takes no plus, and the end check
  // refuses "1000px". A number too large for int fails through ec; a negative one parses but falls
  // to the range check below.
  const auto whole = [](std::string_view t, int& v) {
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() && !t.empty();
  };
  PlotSize s;
  if (!whole(std::string_view(text).substr(0, sep), s.width) ||
      !whole(std::string_view(text).substr(sep + sep_len), s.height))
    return false;
  if (s.width < PLOT_MIN_WIDTH || s.height < PLOT_MIN_HEIGHT || s.width > PLOT_MAX_SIDE ||
      s.height > PLOT_MAX_SIDE)
    return false;
  size = s;
  return true;
}

// Leaves `zoom` unset; until add_zoom_sweep fills it, the zoom panel draws from the wide sweep's
// curves.
ChartInput chart_input(const analysis::Response& r, const analysis::RequestedBand& band,
                       std::string summary) {
  ChartInput in;
  in.curves = curves_of(r.net, band);
  in.band = band;
  in.summary = std::move(summary);
  return in;
}

// One bandwidth of room on each side of the band, but never below half its lower edge. 2400–2500
// MHz gives 2300–2600; the wide band 1000–3000 gives 500–5000, as 1000 - 2000 would be negative.
Span zoom_frequency_span(const analysis::RequestedBand& band) {
  const double bw = band.f_high_mhz - band.f_low_mhz;
  const double lo = std::max(band.f_low_mhz - bw, 0.5 * band.f_low_mhz);
  double hi = band.f_high_mhz + bw;
  // A band of no width would give an empty span, on which the tick step cannot be computed.
  // 2400–2400 becomes 2400–2402.4. The negated test also holds when a value is NaN.
  if (!(hi > lo)) hi = lo + std::max(1e-3, 1e-3 * lo);
  return {lo, hi};
}

void add_zoom_sweep(ChartInput& in, const board::FilterLayout& layout,
                    const analysis::Response& r) {
  const Span f = zoom_frequency_span(in.band);
  // A copy of the first sweep's settings, so that loss, model and the rest agree between the
  // panels; only the range and the number of points differ.
  analysis::AnalysisSettings st = r.settings;
  st.f_start_mhz = f.lo;
  st.f_stop_mhz = f.hi;
  st.points = 401;
  const analysis::Response z = analysis::analyse(layout, r.substrate, in.band, st);
  // When the analysis fails or gives fewer than two points, `zoom` stays as it was and the chart
  // can still be drawn.
  if (z.error.empty() && z.net.f_hz.size() > 1) in.zoom = curves_of(z.net, in.band);
}

std::string summary_line(bool accurate_method, const analysis::RequestedBand& band,
                         const board::Substrate& sub, const analysis::AnalysisSettings& st,
                         bool ends_coupled) {
  std::string s = accurate_method ? tr(texts::METHOD_ACCURATE) : tr(texts::METHOD_CLASSIC);
  s += ", N = " + std::to_string(band.n) + ", ";
  if (band.response == 'B') {
    s += tr(texts::BUTTERWORTH);
  } else {
    s += std::string(tr(texts::CHEBYSHEV)) + " " + fixed_text(band.ripple_db, 2) + " " + tr(texts::DB);
  }
  s += ", " + fixed_text(band.f_low_mhz, 1) + "–" + fixed_text(band.f_high_mhz, 1) + " " +
       tr(texts::MHZ) + "; " + tr(texts::BOARD) + " εr " + fixed_text(sub.er, 2) + ", h " +
       fixed_text(sub.h_mm, 2) + " " + tr(texts::MM) + ", ";
  s += st.lossless ? std::string(tr(texts::LOSSLESS)) : "tg δ " + fixed_text(sub.tand, 3);
  s += ", " + std::string(tr(texts::COPPER)) + " " + fixed_text(sub.copper_um, 0) + " " + tr(texts::UM);
  // The capacitor Q is named only where it counts: not for a lossless analysis, nor for an
  // infinite Q.
  if (!st.lossless && std::isfinite(st.cap_q)) s += ", Q(Cs) " + fixed_text(st.cap_q, 0);
  s += "; ";
  // Coupled ends are mentioned for the board model only; with another model `ends_coupled` has no
  // effect on the text.
  s += st.model != analysis::Model::board ? tr(texts::MODEL_LINES)
       : ends_coupled                      ? tr(texts::MODEL_BOARD_COUPLED_ENDS)
                                           : tr(texts::MODEL_BOARD);
  return s;
}

// The lower limit lies at least 3 dB under the allowed level and 1 dB under the worst |S21| in the
// band. With 0.5 dB ripple, a worst of -2.2 dB gives -3.5, and a worst of -6 dB gives -7.
Span zoom_level_span(const Curves& c, const analysis::RequestedBand& band) {
  const double allowed_db = band.response == 'B' ? 3.0 : band.ripple_db;
  double worst = 0.0;
  for (std::size_t k = 0; k < c.f_mhz.size(); ++k)
    if (c.f_mhz[k] >= band.f_low_mhz && c.f_mhz[k] <= band.f_high_mhz)
      worst = std::min(worst, c.s21_db[k]);
  // The floor of -200 keeps the axis finite when a level in the band is minus infinity. A NaN
  // level never becomes `worst`, because the comparison in std::min fails for it.
  return {std::max(-200.0, std::min(-allowed_db - 3.0, worst - 1.0)), 0.5};
}

namespace {

using namespace paint;

Style file_style(PlotSize size) {
  Style s;
  // The colours are given by position, so their order must follow the fields of the colour struct.
  s.c = {0xffffff, 0x202020, 0xd8d8d8, 0x202020, 0x000000, 0xe3ecfa, 0xfbe3e3,
         0xb03030, 0x1f5fbf, 0xd62728, 0x505050, 0x2ca02c};
  // The font grows with the square root of the area, so that a chart keeps its proportions: 16 px
  // at 1600x1000, 32 px at 3200x2000. The limits keep extreme sizes legible.
  const double scale = std::sqrt(double(size.width) * size.height / (1600.0 * 1000.0));
  s.font_px = std::clamp(16.0 * scale, 8.0, 120.0);
  return s;
}

// A step of 1, 2 or 5 times a power of ten giving at most `most` intervals.
double nice_step(double span, double most) {
  // `span` must be greater than zero, since its logarithm is taken; the callers see to that. A
  // span of 100 with at most 8 intervals gives raw 12.5, power 10 and a step of 20.
  const double raw = span / std::max(1.0, most);
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw * (1.0 - 1e-9)) return m * p;
  return 10.0 * p;
}

// Just enough decimals to tell neighbouring ticks apart: a step of 0.5 needs 1, and 0.05 needs 2
// (1.301 rounded up). The 1e-9 keeps 0.1 at 1 decimal when its logarithm comes out a hair too
// large.
int decimals_for(double step) {
  if (step >= 1.0) return 0;
  return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 9);
}

// The loss at f0 (dB, ≥ 0) of the traces, interpolated; 0 where the sweep
// does not reach f0. Above MASK_SHIFT_FROM_DB the zoom also draws the mask
// moved down by it.
constexpr double MASK_SHIFT_FROM_DB = 0.05;
double loss_at_f0_db(const Curves& c, const analysis::RequestedBand& b) {
  const double v = interpolate(c.f_mhz, c.s21_db, analysis::centre_mhz(b));
  // A level above 0 dB counts as no loss, so the mask is never moved upwards.
  return std::isfinite(v) ? std::max(0.0, -v) : 0.0;
}

struct Ticks {
  std::vector<double> at;
  int decimals = 0;
};

// A tick's number with the typographic minus.
std::string tick_text(double v, int decimals) {
  std::string s = fixed_text(v, decimals);
  if (!s.empty() && s[0] == '-') s.replace(0, 1, "−");
  return s;
}

// Multiples of a nice step within lo..hi, both ends included. For 2300..2600 with at most 6
// intervals the step is 50, `first` is 46, and seven ticks result.
Ticks ticks(double lo, double hi, double most) {
  Ticks t;
  const double step = nice_step(hi - lo, most);
  t.decimals = decimals_for(step);
  const double first = std::ceil(lo / step - 1e-9);
  for (int i = 0; i < 200; ++i) {
    // Each tick is computed from its index instead of by adding steps, so rounding errors do not
    // pile up. The limit of 200 bounds the loop whatever the range.
    const double v = (first + i) * step;
    if (v > hi + 1e-9 * step) break;
    // A tick that is zero but for rounding, or is minus zero, becomes a plain 0.
    t.at.push_back(std::abs(v) < 1e-12 * step ? 0.0 : v);
  }
  return t;
}

// A trace; points outside the frame's frequencies and NaN values break it.
void trace(Painter& p, const Frame& fr, const std::vector<double>& f,
           const std::vector<double>& v, double f_from, double f_to) {
  cairo_t* cr = p.cr();
  bool pen = false;
  for (std::size_t k = 0; k < std::min(f.size(), v.size()); ++k) {
    if (f[k] < f_from || f[k] > f_to || !std::isfinite(v[k])) {
      // Lifting the pen makes the next good point start a new piece, so no line is drawn across
      // the gap.
      pen = false;
      continue;
    }
    const double x = fr.px(f[k]), y = fr.py(v[k]);
    if (pen) cairo_line_to(cr, x, y); else cairo_move_to(cr, x, y);
    pen = true;
  }
  // Uses the colour, width and dash the caller has set, and clears the path for the next trace.
  cairo_stroke(cr);
}

// One legend item; `kind` selects the sample that legend() draws, a filled box or a line in one of
// three styles.
struct LegendEntry {
  std::string label;
  std::uint32_t colour;
  enum Kind { line, dashed, dotted, box } kind;
};

// Grid, ticks and labels of a frame; the y labels on the left.
void axes(Painter& p, const Frame& fr, const Ticks& xt, const Ticks& yt) {
  // Draws the grid lines only. The numbers and the frame come from frame_and_labels, which the
  // panels call after the traces so that the frame lies over them.
  const Style& st = p.style();
  p.stroke_width(std::max(1.0, p.em() / 16.0));
  p.colour(st.c.grid);
  for (double x : xt.at) p.line(fr.px(x), fr.box.y, fr.px(x), fr.box.y + fr.box.h);
  for (double y : yt.at) p.line(fr.box.x, fr.py(y), fr.box.x + fr.box.w, fr.py(y));
}

// Must run outside clip_to's clip, because the numbers and titles stand outside the plot area.
void frame_and_labels(Painter& p, const Frame& fr, const Ticks& xt, const Ticks& yt,
                      const std::string& title) {
  const Style& st = p.style();
  p.stroke_width(std::max(1.0, p.em() / 12.0));
  p.colour(st.c.frame);
  cairo_rectangle(p.cr(), fr.box.x, fr.box.y, fr.box.w, fr.box.h);
  cairo_stroke(p.cr());
  const double lh = p.line_height();
  for (double x : xt.at)
    p.text(fr.px(x), fr.box.y + fr.box.h + 0.25 * lh, tick_text(x, xt.decimals), 0.5, st.c.text);
  for (double y : yt.at)
    p.text(fr.box.x - 0.4 * p.em(), fr.py(y) - lh / 2, tick_text(y, yt.decimals), 1.0, st.c.text);
  p.text(fr.box.x + fr.box.w / 2, fr.box.y + fr.box.h + 1.3 * lh, tr(texts::FREQUENCY), 0.5,
         st.c.text);
  p.set_font(p.em(), true);
  p.text_within(fr.box.x, fr.box.y - 1.2 * lh, title, fr.box.w, st.c.title);
  // Puts the normal font back for the text that follows, such as the delay axis numbers.
  p.set_font(p.em(), false);
}

void shade_band(Painter& p, const Frame& fr, const analysis::RequestedBand& band) {
  // Clamping both edges to the frame cuts a band that sticks out; one wholly outside collapses to
  // x1 == x2 and is not drawn.
  const double x1 = std::clamp(band.f_low_mhz, fr.x_lo, fr.x_hi);
  const double x2 = std::clamp(band.f_high_mhz, fr.x_lo, fr.x_hi);
  if (x2 > x1) p.fill_box({fr.px(x1), fr.box.y, fr.px(x2) - fr.px(x1), fr.box.h}, p.style().c.band);
}

// Saves the cairo state before it clips, so every call needs a matching cairo_restore. That also
// brings back the colour, line width and dash set before the call.
void clip_to(Painter& p, const Frame& fr) {
  cairo_save(p.cr());
  cairo_rectangle(p.cr(), fr.box.x, fr.box.y, fr.box.w, fr.box.h);
  cairo_clip(p.cr());
}

void overlays(Painter& p, const Frame& fr, const std::vector<Overlay>& ovs) {
  for (const Overlay& o : ovs) {
    // An overlay with high_db is a filled area between two traces; without it, low_db is a single
    // line.
    if (!o.high_db.empty()) {
      // The band between the two traces, lightly.
      cairo_t* cr = p.cr();
      const Rgb k = rgb(o.rgb);
      cairo_set_source_rgba(cr, k.r, k.g, k.b, p.style().antialias ? 0.25 : 1.0);
      bool any = false;
      // The outline runs forward along the upper trace and then back along the lower one, and
      // cairo_fill closes it. Values that are not finite are left out, so the outline bridges a
      // gap where trace() would break. The x range is not checked here: the caller's clip cuts off
      // what lies outside the frame.
      for (std::size_t i = 0; i < o.f_mhz.size() && i < o.high_db.size(); ++i)
        if (std::isfinite(o.high_db[i])) {
          if (any) cairo_line_to(cr, fr.px(o.f_mhz[i]), fr.py(o.high_db[i]));
          else cairo_move_to(cr, fr.px(o.f_mhz[i]), fr.py(o.high_db[i]));
          any = true;
        }
      for (std::size_t i = std::min(o.f_mhz.size(), o.low_db.size()); i-- > 0;)
        if (any && std::isfinite(o.low_db[i])) cairo_line_to(cr, fr.px(o.f_mhz[i]), fr.py(o.low_db[i]));
      if (any) cairo_fill(cr);
      continue;
    }
    p.colour(o.rgb);
    p.dash(o.dashed);
    trace(p, fr, o.f_mhz, o.low_db, fr.x_lo, fr.x_hi);
    p.dash(false);
  }
}

// The traces of a panel: the prototype dashed, the overlays, then |S11|
// and |S21| on top of everything.
void traces(Painter& p, const Frame& fr, const Curves& c, const std::vector<Overlay>& ovs) {
  const Style& st = p.style();
  p.stroke_width(p.em() / 9.0);
  p.colour(st.c.ideal);
  p.dash(true);
  trace(p, fr, c.f_mhz, c.ideal_s21_db, fr.x_lo, fr.x_hi);
  p.dash(false);
  // This width holds for the overlay lines as well as |S11| and |S21|; overlays() sets none of its
  // own.
  p.stroke_width(p.em() / 7.0);
  overlays(p, fr, ovs);
  p.colour(st.c.s11);
  trace(p, fr, c.f_mhz, c.s11_db, fr.x_lo, fr.x_hi);
  p.colour(st.c.s21);
  trace(p, fr, c.f_mhz, c.s21_db, fr.x_lo, fr.x_hi);
}

void full_panel(Painter& p, const Frame& fr, const ChartInput& in) {
  const Curves& c = in.curves;
  shade_band(p, fr, in.band);
  const double lh = p.line_height();
  const Ticks xt = ticks(fr.x_lo, fr.x_hi, fr.box.w / (p.em() * 5.0));
  // The ticks stop at 0 dB although the frame reaches above it, so the headroom carries no
  // numbers. From -40 with room for 10 intervals the step is 5, which gives nine ticks.
  Ticks yt = ticks(fr.y_lo, 0.0, fr.box.h / (lh * 1.6));
  axes(p, fr, xt, yt);
  clip_to(p, fr);
  traces(p, fr, c, in.overlays);
  cairo_restore(p.cr());
  frame_and_labels(p, fr, xt, yt, tr(texts::FULL_SPAN));
}

void zoom_panel(Painter& p, const Frame& fr, const ChartInput& in) {
  const Style& st = p.style();
  // legend_entries makes the same choice of curves, so that the loss in its text is the one drawn
  // here.
  const Curves& c = in.zoom ? *in.zoom : in.curves;
  const analysis::RequestedBand& b = in.band;
  const double allowed_db = b.response == 'B' ? 3.0 : b.ripple_db;
  shade_band(p, fr, b);
  // The mask: below −allowed in the band is outside the request.
  const double x1 = std::clamp(b.f_low_mhz, fr.x_lo, fr.x_hi);
  const double x2 = std::clamp(b.f_high_mhz, fr.x_lo, fr.x_hi);
  // Page y grows downwards, so the mask box runs from this line to the bottom of the frame.
  const double ym = fr.py(-allowed_db);
  if (x2 > x1)
    p.fill_box({fr.px(x1), ym, fr.px(x2) - fr.px(x1), fr.box.y + fr.box.h - ym}, st.c.mask);
  const double lh = p.line_height();
  const Ticks xt = ticks(fr.x_lo, fr.x_hi, fr.box.w / (p.em() * 5.0));
  const Ticks yt = ticks(fr.y_lo, fr.y_hi, fr.box.h / (lh * 1.6));
  axes(p, fr, xt, yt);
  clip_to(p, fr);
  p.stroke_width(p.em() / 9.0);
  p.colour(st.c.edge);
  if (x2 > x1) {
    p.line(fr.px(x1), ym, fr.px(x2), ym);
    p.dash(true);
    p.line(fr.px(x1), fr.box.y, fr.px(x1), fr.box.y + fr.box.h);
    p.line(fr.px(x2), fr.box.y, fr.px(x2), fr.box.y + fr.box.h);
    // The mask moved down by the loss at f0, for a lossy curve's shape.
    const double il = loss_at_f0_db(c, b);
    // With 0.5 dB allowed and 2.1 dB lost at f0, the dotted line lies at -2.6 dB. Below the
    // threshold it would all but cover the mask's own edge.
    if (il > MASK_SHIFT_FROM_DB) {
      p.dash(true, true);
      p.line(fr.px(x1), fr.py(-allowed_db - il), fr.px(x2), fr.py(-allowed_db - il));
    }
    p.dash(false);
  }
  traces(p, fr, c, in.overlays);
  cairo_restore(p.cr());

  // The group delay in the band on its own axis at the right: from 0 (or
  // below, where a transmission zero makes it negative) to above its most.
  double most = 0.0, least = 0.0;
  for (std::size_t k = 0; k < c.f_mhz.size(); ++k)
    if (c.f_mhz[k] >= b.f_low_mhz && c.f_mhz[k] <= b.f_high_mhz && std::isfinite(c.group_delay_ns[k])) {
      most = std::max(most, c.group_delay_ns[k]);
      least = std::min(least, c.group_delay_ns[k]);
    }
  frame_and_labels(p, fr, xt, yt, tr(texts::ZOOM));
  if (most > least) {
    // The 15 % is headroom, and the ends are then rounded outwards to whole steps. A largest delay
    // of 4.2 ns with room for 8 intervals gives span 4.83, step 1 and an axis from 0 to 5.
    const double span = (most - least) * 1.15;
    const double step = nice_step(span, fr.box.h / (lh * 1.6));
    // Same box and frequencies as the panel with only the level range replaced, so the delay lines
    // up with the traces at each frequency.
    Frame gd = fr;
    gd.y_lo = least < 0.0 ? std::floor(least * 1.15 / step) * step : 0.0;
    gd.y_hi = most > 0.0 ? std::ceil(most * 1.15 / step) * step : 0.0;
    clip_to(p, gd);
    p.colour(st.c.delay);
    p.stroke_width(p.em() / 8.0);
    // Limited to the band, the range from which the axis was scaled.
    trace(p, gd, c.f_mhz, c.group_delay_ns, b.f_low_mhz, b.f_high_mhz);
    cairo_restore(p.cr());
    const Ticks gt = ticks(gd.y_lo, gd.y_hi, fr.box.h / (lh * 1.6));
    for (double v : gt.at)
      p.text(fr.box.x + fr.box.w + 0.4 * p.em(), gd.py(v) - lh / 2, tick_text(v, gt.decimals), 0.0,
             st.c.delay);
    p.vertical_text(fr.box.x + fr.box.w + 3.6 * p.em(), fr.box.y + fr.box.h / 2, tr(texts::DELAY_AXIS),
                    st.c.delay);
  }
}

std::vector<LegendEntry> legend_entries(const ChartInput& in, const Style& st) {
  const double allowed_db = in.band.response == 'B' ? 3.0 : in.band.ripple_db;
  std::vector<LegendEntry> e = {
      {texts::S21, st.c.s21, LegendEntry::line},
      {texts::S11, st.c.s11, LegendEntry::line},
      {tr(texts::IDEAL), st.c.ideal, LegendEntry::dashed},
  };
  for (const Overlay& o : in.overlays)
    e.push_back({o.label, o.rgb, o.high_db.empty() ? (o.dashed ? LegendEntry::dashed : LegendEntry::line)
                                                   : LegendEntry::box});
  e.push_back({tr(texts::BAND), st.c.band, LegendEntry::box});
  e.push_back({i18n::format(tr(texts::MASK), fixed_text(allowed_db, 2).c_str()), st.c.mask,
               LegendEntry::box});
  const double il = loss_at_f0_db(in.zoom ? *in.zoom : in.curves, in.band);
  // The same threshold as in zoom_panel, so a shift too small to be drawn gets no entry either.
  if (il > MASK_SHIFT_FROM_DB)
    e.push_back({i18n::format(tr(texts::MASK_SHIFTED), fixed_text(il, 2).c_str()),
                 st.c.edge, LegendEntry::dotted});
  e.push_back({tr(texts::DELAY), st.c.delay, LegendEntry::line});
  return e;
}

// The legend in rows from (x, y) within width; returns the height used.
double legend(Painter& p, const std::vector<LegendEntry>& entries, double x0, double y0,
              double width, bool draw) {
  const double lh = p.line_height(), sample = 2.2 * p.em(), gap = 1.2 * p.em();
  double x = x0, y = y0;
  for (const LegendEntry& e : entries) {
    const double w = sample + 0.4 * p.em() + p.text_width(e.label);
    // The first item of a row stays there even when it is wider than the row; moving it would only
    // leave an empty row above.
    if (x > x0 && x + w > x0 + width) {
      x = x0;
      y += lh * 1.2;
    }
    // draw() calls this twice, first to measure and then to paint. Wrapping does not depend on
    // `draw`, so both passes agree as long as entries, width and font are the same.
    if (draw) {
      const double ym = y + lh / 2;
      if (e.kind == LegendEntry::box) {
        p.fill_box({x, y + lh * 0.15, sample, lh * 0.7}, e.colour);
        p.colour(p.style().c.frame);
        p.stroke_width(1.0);
        cairo_rectangle(p.cr(), x, y + lh * 0.15, sample, lh * 0.7);
        cairo_stroke(p.cr());
      } else {
        p.colour(e.colour);
        p.stroke_width(p.em() / 7.0);
        p.dash(e.kind == LegendEntry::dashed || e.kind == LegendEntry::dotted,
               e.kind == LegendEntry::dotted);
        p.line(x, ym, x + sample, ym);
        p.dash(false);
      }
      p.text(x + sample + 0.4 * p.em(), y, e.label, 0.0, p.style().c.text);
    }
    x += w + gap;
  }
  // The last row adds a plain line height: three rows take 2 x 1.2 + 1 = 3.4 line heights.
  return y - y0 + lh;
}

PanelFrame panel_frame(const Frame& f) {
  return {f.box.x, f.box.y, f.box.w, f.box.h, f.x_lo, f.x_hi, f.y_lo, f.y_hi};
}

void draw(cairo_t* cr, const ChartInput& in, const Style& st, double width, double height,
          const std::string& footer, DrawnPanels* drawn) {
  Painter p(cr, st);
  p.fill_box({0, 0, width, height}, st.c.background);
  const double em = p.em(), lh = p.line_height();
  const double margin = 0.8 * em;
  // The summary on top.
  p.set_font(em * 1.1, true);
  p.text_within(margin, margin * 0.6, in.summary, width - 2 * margin, st.c.title);
  // Taken while the summary's larger font is still set, so that the line height is that of the
  // summary; the normal font follows only afterwards.
  const double top = margin * 0.6 + p.line_height() + 0.4 * em;
  p.set_font(em, false);
  const std::vector<LegendEntry> entries = legend_entries(in, st);
  // Measured before the panels are placed, because the number of legend rows decides where the
  // plots must end.
  const double legend_h = legend(p, entries, margin, 0, width - 2 * margin, false);
  const auto footer_lines = static_cast<double>(std::count(footer.begin(), footer.end(), '\n') + 1);
  const double footer_h = footer.empty() ? 0.0 : lh * (footer_lines + 0.1);
  const double bottom = height - margin * 0.6 - footer_h - legend_h;
  if (!footer.empty())
    p.text(margin, height - margin * 0.4 - lh * footer_lines, footer, 0.0, st.c.text);
  // Two points are the least that make a curve. On this way out `drawn` is left untouched.
  if (in.curves.f_mhz.size() < 2) {
    p.text(width / 2, height / 2, tr(texts::NO_DATA), 0.5, st.c.text);
    return;
  }
  // Room around each plot area: labels left, the delay axis right of the
  // zoom, the frequencies and their title below, the panel's title above.
  const double left = 4.2 * em, right_full = 1.2 * em, right_zoom = 5.2 * em;
  const double above = 1.5 * lh, below = 2.6 * lh;
  Box full, zoom;
  // Side by side when the page is wide enough, the full span taking 56 % of the width: 1600x1000
  // qualifies, 1200x1000 is stacked. Stacked panels both leave room for the delay axis, so their
  // plot areas line up.
  if (width >= 1.4 * height) {
    const double split = margin + (width - 2 * margin) * 0.56;
    full = {margin + left, top + above, split - margin - left - right_full, bottom - top - above - below};
    zoom = {split + left, top + above, width - margin - split - left - right_zoom, full.h};
  } else {
    const double h = (bottom - top) / 2.0;
    full = {margin + left, top + above, width - 2 * margin - left - right_zoom, h - above - below};
    zoom = {full.x, top + h + above, full.w, full.h};
  }
  // With less than 20 units either way there is no useful plot; the summary and footer remain,
  // without a legend, and `drawn` is untouched.
  if (full.w < 20 || full.h < 20 || zoom.w < 20 || zoom.h < 20) return;

  const Curves& c = in.curves;
  Frame ff{full, c.f_mhz.front(), c.f_mhz.back(), -40.0, 2.0};
  double lowest = 0.0;
  // `lowest` comes first in the list on purpose to keep: a NaN after it loses each comparison and
  // is passed over.
  for (std::size_t k = 0; k < c.f_mhz.size(); ++k) lowest = std::min({lowest, c.s21_db[k], c.s11_db[k]});
  // Rounded down to a multiple of 10 and held within -120..-40: a lowest level of -87 dB gives
  // -90, one of -33 gives -40, and minus infinity gives -120.
  ff.y_lo = std::clamp(10.0 * std::floor(lowest / 10.0), -120.0, -40.0);
  // A short panel (the screen's) keeps 0 dB a few rows below its top.
  ff.y_hi = std::max(2.0, std::ceil(st.min_top_gap_px * (0.0 - ff.y_lo) / std::max(1.0, full.h)));
  // A sweep whose ends coincide gets 1 MHz of width, since the tick step needs a span above zero.
  if (!(ff.x_hi > ff.x_lo)) ff.x_hi = ff.x_lo + 1.0;
  full_panel(p, ff, in);
  const Span fz = zoom_frequency_span(in.band);
  const Span lz = zoom_level_span(in.zoom ? *in.zoom : in.curves, in.band);
  const Frame fzoom{zoom, fz.lo, fz.hi, lz.lo, lz.hi};
  zoom_panel(p, fzoom, in);
  // Filled in only after both panels are drawn, so a caller that passes it must set its starting
  // value to tell a chart without plots.
  if (drawn) *drawn = {panel_frame(ff), panel_frame(fzoom), true};
  // The level axis title, once per panel.
  p.vertical_text(full.x - 3.9 * em, full.y + full.h / 2, tr(texts::LEVEL), st.c.text);
  p.vertical_text(zoom.x - 3.9 * em, zoom.y + zoom.h / 2, tr(texts::LEVEL), st.c.text);
  legend(p, entries, margin, bottom, width - 2 * margin, true);
}

// Cairo's write callback: it may come many times for one document, and each piece is added to the
// string behind `closure`.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws on the surface and finishes it; false when cairo reports an error.
bool draw_on(cairo_surface_t* surface, const ChartInput& in, const Style& st, double w, double h,
             const std::string& footer, DrawnPanels* drawn) {
  cairo_t* cr = cairo_create(surface);
  draw(cr, in, st, w, h, footer, drawn);
  // Cairo keeps the first error in the context, so one check after drawing covers all the calls
  // before it. It must be read before the context is destroyed; the surface stays with the caller.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  return ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string render_chart(const ChartInput& in, Format format, PlotSize size, DrawnPanels* drawn) {
  const Style st = file_style(size);
  // The SVG and PDF surfaces write into this string through append, so it must outlive them.
  std::string out;
  const double w = size.width, h = size.height;
  cairo_surface_t* s = nullptr;
  switch (format) {
    case Format::png:
      s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
      break;
    case Format::svg:
      s = cairo_svg_surface_create_for_stream(append, &out, w, h);
      cairo_svg_surface_set_document_unit(s, CAIRO_SVG_UNIT_PX);
      break;
    case Format::pdf:
      // PDF pages are in points: 72 to the inch against CSS's 96.
      s = cairo_pdf_surface_create_for_stream(append, &out, w * 0.75, h * 0.75);
      break;
  }
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    if (format == Format::pdf) {
      cairo_t* cr = cairo_create(s);
      // The page is 0.75 pt for each px, 1600 px being 1200 pt. Scaling the context lets draw work
      // in px as for the other formats, so the font size and the frames in `drawn` need no
      // conversion.
      cairo_scale(cr, 0.75, 0.75);
      draw(cr, in, st, w, h, "", drawn);
      ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
      cairo_destroy(cr);
    } else {
      ok = draw_on(s, in, st, w, h, "", drawn);
    }
  }
  if (ok && format == Format::png)
    ok = cairo_surface_write_to_png_stream(s, append, &out) == CAIRO_STATUS_SUCCESS;
  // The SVG and PDF surfaces may write their last bytes only when finished, so this comes before
  // the final status check and before `out` is returned.
  cairo_surface_finish(s);
  ok = ok && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  // An empty string means failure, and a partly written document is never handed out.
  return ok ? out : std::string();
}

// Returns an errno-style code: EINVAL for an extension without a format, EIO when rendering fails,
// otherwise what replace_file_at reports. The chart is complete in memory before the path is
// touched.
int write_chart(const std::string& path, const ChartInput& in, PlotSize size) {
  const std::optional<Format> f = format_for_path(path);
  if (!f) return EINVAL;
  const std::string bytes = render_chart(in, *f, size);
  if (bytes.empty()) return EIO;
  return lorvexad::replace_file_at(path, bytes);
}

// On success `pixels` holds width x height values, row by row from the top, each 0xRRGGBB. On
// failure it is not changed.
bool render_screen_chart(const ChartInput& in, int width, int height, const ScreenColours& colours,
                         const std::string& footer, std::vector<std::uint32_t>& pixels,
                         DrawnPanels* drawn) {
  Style st;
  st.antialias = false;
  st.c = colours;
  st.font_px = 11.0;
  st.min_top_gap_px = 6.0;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && draw_on(s, in, st, width, height, footer, drawn);
  if (ok) {
    // Cairo may hold back drawing; the flush must come before the image memory is read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
      // The stride counts bytes and can exceed four per pixel times the width, so rows are found
      // in bytes before the cast to 32-bit pixels.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < width; ++x)
        pixels[static_cast<std::size_t>(y) * width + x] = row[x] & 0xffffff;
    }
  }
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace plot
