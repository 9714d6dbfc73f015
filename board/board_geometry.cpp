#include <algorithm>
#include <cmath>

#include "board/board_geometry.h"

#include <charconv>

#include "design/microstrip.h"
#include "i18n/tr.h"

namespace board {

CapLand cap_land(CapSize size) {
  // IPC-7351 nominal lands, as KiCad's Capacitor_SMD library gives them for
  // C_0603_1608Metric, C_0805_2012Metric and C_1206_3216Metric: pad size
  // (along the part's axis × across) and the distance of the two centres.
  switch (size) {
    case CapSize::c0603: return {0.90, 0.95, 1.55};
    case CapSize::c0805: return {1.00, 1.45, 1.90};
    case CapSize::c1206: return {1.15, 1.80, 2.95};
  }
  return {1.00, 1.45, 1.90};
}

double typical_esl_nh(CapSize size) {
  switch (size) {
    case CapSize::c0603: return 0.6;
    case CapSize::c0805: return 0.8;
    case CapSize::c1206: return 1.0;
  }
  return 0.8;
}

const char* cap_size_name(CapSize size) {
  switch (size) {
    case CapSize::c0603: return "0603";
    case CapSize::c0805: return "0805";
    case CapSize::c1206: return "1206";
  }
  return "0805";
}

std::vector<Point> BoardGeometry::vias() const {
  std::vector<Point> all = bar_vias;
  for (const CapSite& c : caps) all.push_back(c.via);
  return all;
}

std::vector<Rect> BoardGeometry::top_copper() const {
  std::vector<Rect> all = strips;
  all.push_back(ground_bar);
  for (const CapSite& c : caps) {
    all.push_back(c.strip_land);
    all.push_back(c.ground_land);
    all.push_back(c.via_tab);
  }
  all.push_back(input.copper);
  all.push_back(output.copper);
  return all;
}

namespace {

using i18n::format;
using i18n::tr;

const char* const INPUT_FEED = N_("линия входа");
const char* const OUTPUT_FEED = N_("линия выхода");

// Two decimals with a point, whatever the locale.
std::string mm_text(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

Rect shifted(const Rect& r, double dx, double dy) {
  return {r.x0_mm + dx, r.y0_mm + dy, r.x1_mm + dx, r.y1_mm + dy};
}

Rect centred(double cx, double cy, double w, double h) {
  return {cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0};
}

// Distance between two rectangles; 0 when they touch or overlap.
double distance(const Rect& a, const Rect& b) {
  const double dx = std::max({0.0, b.x0_mm - a.x1_mm, a.x0_mm - b.x1_mm});
  const double dy = std::max({0.0, b.y0_mm - a.y1_mm, a.y0_mm - b.y1_mm});
  return std::hypot(dx, dy);
}

}  // namespace

double feed_width_mm(const Substrate& substrate, double r_ohm) {
  double eps_eff = 0.0, w_mm = 0.0;
  lorvexad::synthesize_microstrip(substrate.er, substrate.h_mm, r_ohm, eps_eff, w_mm);
  return w_mm;
}

double min_tap_height_mm(const Substrate& substrate, double r_ohm) {
  return feed_width_mm(substrate, r_ohm) / 2.0 + FEED_TO_BAR_MM;
}

std::optional<std::string> check_options(const BoardOptions& o) {
  if (!std::isfinite(o.via_drill_mm) || !std::isfinite(o.via_pitch_mm) ||
      !std::isfinite(o.margin_mm))
    return std::string(tr("Параметры экспорта должны быть числами"));
  if (o.via_drill_mm <= 0.0) return std::string(tr("Диаметр отверстия переходных должен быть больше 0 мм"));
  const double pad_mm = o.via_drill_mm + 2.0 * VIA_RING_MM;
  if (pad_mm > GROUND_BAR_MM)
    return format(tr("Отверстие %s мм с пояском %s мм не помещается в земляной шине шириной %s мм"),
                  mm_text(o.via_drill_mm).c_str(), mm_text(VIA_RING_MM).c_str(),
                  mm_text(GROUND_BAR_MM).c_str());
  if (o.via_pitch_mm <= o.via_drill_mm)
    return format(tr("Шаг переходных %s мм должен быть больше отверстия %s мм"),
                  mm_text(o.via_pitch_mm).c_str(), mm_text(o.via_drill_mm).c_str());
  if (o.margin_mm <= 0.0) return std::string(tr("Поле вокруг платы должно быть больше 0 мм"));
  return std::nullopt;
}

BoardGeometry build_geometry(const FilterLayout& layout, const Substrate& substrate,
                             const BoardOptions& options) {
  BoardGeometry g;
  g.layout = layout;
  g.substrate = substrate;
  g.options = options;
  g.via_drill_mm = options.via_drill_mm;
  g.via_pad_mm = options.via_drill_mm + 2.0 * VIA_RING_MM;

  const int n = layout.n();
  // No strips, or gaps that do not go with them: no board (and no reads
  // past the vectors).
  if (n < 1 || layout.gap_mm.size() + 1 != layout.width_mm.size()) return g;
  const double length = layout.length_mm;
  const CapLand land = cap_land(options.cap);

  // Local frame first: x = 0 at strip N's left edge, y = 0 at the ground
  // bar's edge. Strip N is leftmost; gap_mm[k-2] lies between strips k-1
  // and k.
  g.strips.assign(static_cast<std::size_t>(n), Rect{});
  double x = 0.0;
  for (int k = n; k >= 1; --k) {
    const double w = layout.width_mm[static_cast<std::size_t>(k - 1)];
    g.strips[static_cast<std::size_t>(k - 1)] = {x, 0.0, x + w, length};
    x += w;
    if (k > 1) x += layout.gap_mm[static_cast<std::size_t>(k - 2)];
  }
  const double x_left = 0.0, x_right = x;
  g.ground_bar = {x_left, -GROUND_BAR_MM, x_right, 0.0};

  // The vias along the bar, centred on it, as many as the pitch allows
  // with the outer rings inside the bar's ends.
  const double bar_len = x_right - x_left;
  const int n_bar_vias =
      std::max(1, static_cast<int>(std::floor((bar_len - g.via_pad_mm) / options.via_pitch_mm + 1e-9)) + 1);
  const double first_x = x_left + (bar_len - (n_bar_vias - 1) * options.via_pitch_mm) / 2.0;
  for (int i = 0; i < n_bar_vias; ++i)
    g.bar_vias.push_back({first_x + i * options.via_pitch_mm, -GROUND_BAR_MM / 2.0});

  // At each open end: the capacitor along the strip's axis, its first land
  // abutting the strip's end, the ground land one land pitch further, then
  // the tab with the ground via.
  const double tab_along = g.via_pad_mm + 2.0 * 0.1;
  for (int k = 1; k <= n; ++k) {
    const Rect& s = g.strips[static_cast<std::size_t>(k - 1)];
    const double cx = s.cx_mm();
    CapSite c;
    c.strip_land = centred(cx, length + land.along_mm / 2.0, land.across_mm, land.along_mm);
    c.ground_land = shifted(c.strip_land, 0.0, land.pitch_mm);
    const double tab_across = std::max(land.across_mm, g.via_pad_mm + 2.0 * 0.1);
    c.via_tab = centred(cx, c.ground_land.y1_mm + tab_along / 2.0, tab_across, tab_along);
    c.via = {cx, c.via_tab.cy_mm()};
    g.caps.push_back(c);
  }

  // The copper that the feeds do not set decides the outline.
  Rect box = g.ground_bar;
  auto grow = [&box](const Rect& r) {
    box.x0_mm = std::min(box.x0_mm, r.x0_mm);
    box.y0_mm = std::min(box.y0_mm, r.y0_mm);
    box.x1_mm = std::max(box.x1_mm, r.x1_mm);
    box.y1_mm = std::max(box.y1_mm, r.y1_mm);
  };
  for (const Rect& s : g.strips) grow(s);
  for (const CapSite& c : g.caps) {
    grow(c.strip_land);
    grow(c.ground_land);
    grow(c.via_tab);
  }

  const double m = options.margin_mm;
  const double dx = m - box.x0_mm, dy = m - box.y0_mm;
  g.outline = {0.0, 0.0, box.width_mm() + 2.0 * m, box.height_mm() + 2.0 * m};
  for (Rect& s : g.strips) s = shifted(s, dx, dy);
  g.ground_bar = shifted(g.ground_bar, dx, dy);
  for (Point& p : g.bar_vias) p = {p.x_mm + dx, p.y_mm + dy};
  for (CapSite& c : g.caps) {
    c.strip_land = shifted(c.strip_land, dx, dy);
    c.ground_land = shifted(c.ground_land, dx, dy);
    c.via_tab = shifted(c.via_tab, dx, dy);
    c.via = {c.via.x_mm + dx, c.via.y_mm + dy};
  }
  g.bar_edge_y_mm = dy;
  g.open_end_y_mm = dy + length;

  // The feeds: a line of the port's resistance on this substrate, centred
  // on the tap, from the strip's outer edge to the board edge.
  const auto feed_width = [&substrate](double r_ohm) { return feed_width_mm(substrate, r_ohm); };
  const Rect& strip_n = g.strips[static_cast<std::size_t>(n - 1)];
  const Rect& strip_1 = g.strips[0];
  g.input.strip = n;
  g.input.tap_mm = layout.tap_hn_mm;
  g.input.r_ohm = layout.r_source_ohm;
  const double w_in = feed_width(layout.r_source_ohm);
  const double y_in = g.bar_edge_y_mm + layout.tap_hn_mm;
  g.input.copper = {0.0, y_in - w_in / 2.0, strip_n.x0_mm, y_in + w_in / 2.0};
  g.output.strip = 1;
  g.output.tap_mm = layout.tap_h1_mm;
  g.output.r_ohm = layout.r_load_ohm;
  const double w_out = feed_width(layout.r_load_ohm);
  const double y_out = g.bar_edge_y_mm + layout.tap_h1_mm;
  g.output.copper = {strip_1.x1_mm, y_out - w_out / 2.0, g.outline.x1_mm, y_out + w_out / 2.0};

  // Solder mask: open over the capacitor lands and over the feeds' ends at
  // the board edge, where a connector's centre pin is soldered.
  for (const CapSite& c : g.caps) {
    g.mask_openings.push_back(c.strip_land);
    g.mask_openings.push_back(c.ground_land);
  }
  Rect in_end = g.input.copper;
  in_end.x1_mm = std::min(in_end.x1_mm, in_end.x0_mm + FEED_END_OPEN_MM);
  Rect out_end = g.output.copper;
  out_end.x0_mm = std::max(out_end.x0_mm, out_end.x1_mm - FEED_END_OPEN_MM);
  g.mask_openings.push_back(in_end);
  g.mask_openings.push_back(out_end);
  return g;
}

namespace {

// Each piece of copper with the strip it belongs to (0 = ground) and its name.
struct Item {
  Rect r;
  int strip;
  bool is_strip;
  std::string name;
  bool is_bar = false;   // the ground bar, which the strips' grounded ends join
  bool is_feed = false;  // a feed line
};

std::vector<Item> items_of(const BoardGeometry& g) {
  std::vector<Item> items;
  const int n = static_cast<int>(g.strips.size());
  for (int k = 1; k <= n; ++k) {
    const std::size_t i = static_cast<std::size_t>(k - 1);
    items.push_back({g.strips[i], k, true, format(tr("полосок %d"), k)});
    items.push_back({g.caps[i].strip_land, k, false, format(tr("площадка Cs полоска %d"), k)});
    items.push_back({g.caps[i].ground_land, 0, false, format(tr("земляная площадка Cs полоска %d"), k)});
    items.push_back({g.caps[i].via_tab, 0, false, format(tr("переходное у Cs полоска %d"), k)});
  }
  items.push_back({g.ground_bar, 0, false, tr("земляная шина"), true});
  items.push_back({g.input.copper, n, false, tr(INPUT_FEED), false, true});
  items.push_back({g.output.copper, 1, false, tr(OUTPUT_FEED), false, true});
  return items;
}

// The first pair that comes nearer than CLEARANCE_MM, among the pairs that
// `counts` admits.
template <class Counts>
std::optional<std::string> first_clash(const std::vector<Item>& items, Counts counts) {
  for (std::size_t a = 0; a < items.size(); ++a) {
    for (std::size_t b = a + 1; b < items.size(); ++b) {
      const Item& p = items[a];
      const Item& q = items[b];
      if (!counts(p, q)) continue;
      if (p.strip == q.strip) continue;           // one piece of copper
      if (p.is_strip && q.is_strip) continue;     // the design's own gap
      if ((p.is_strip && q.is_bar) || (q.is_strip && p.is_bar)) continue;  // the grounded ends
      const bool feed_and_bar = (p.is_bar && q.is_feed) || (q.is_bar && p.is_feed);
      const double clear_mm = feed_and_bar ? FEED_TO_BAR_MM : LAND_CLEARANCE_MM;
      if (distance(p.r, q.r) < clear_mm - 1e-9)
        return format(tr("Медь ближе %s мм: %s и %s"), mm_text(clear_mm).c_str(), p.name.c_str(),
                      q.name.c_str());
    }
  }
  return std::nullopt;
}

bool no_board(const BoardGeometry& g) {
  const Rect& o = g.outline;
  return g.strips.empty() || !std::isfinite(o.x0_mm) || !std::isfinite(o.y0_mm) ||
         !std::isfinite(o.x1_mm) || !std::isfinite(o.y1_mm) || !(o.width_mm() > 0.0) ||
         !(o.height_mm() > 0.0);
}

}  // namespace

std::optional<std::string> check_clearance(const BoardGeometry& g) {
  // A layout the geometry could not be built from (no strips, a gap count
  // that does not match, a dimension that is not a number) is no board.
  if (no_board(g))
    return std::string(tr("Плата не строится: в топологии нет полосков или размеры не числа"));
  return first_clash(items_of(g), [](const Item&, const Item&) { return true; });
}

TapRoom feed_tap_room(const FilterLayout& layout, const Substrate& substrate,
                      const BoardOptions& options, bool input, double step_mm) {
  TapRoom room;
  FilterLayout lay = layout;
  double& tap = input ? lay.tap_hn_mm : lay.tap_h1_mm;
  const std::string feed_name = tr(input ? INPUT_FEED : OUTPUT_FEED);
  const auto mine = [&feed_name](const Item& it) { return it.is_feed && it.name == feed_name; };
  const int steps = static_cast<int>(std::floor(layout.length_mm / step_mm + 1e-9));
  // Heights as k / (1/step) where that is whole, so that 0.1 mm steps give
  // 5.6, not 5.6000000000000005.
  const double per_mm = std::round(1.0 / step_mm);
  const auto height = [&](int i) {
    return std::abs(per_mm * step_mm - 1.0) < 1e-12 ? i / per_mm : i * step_mm;
  };
  // The clash at each height on the step (empty: the feed fits there).
  std::vector<std::string> clash(static_cast<std::size_t>(steps + 1));
  for (int i = 0; i <= steps; ++i) {
    tap = height(i);
    const BoardGeometry g = build_geometry(lay, substrate, options);
    if (no_board(g)) return room;
    const Rect& feed = input ? g.input.copper : g.output.copper;
    room.feed_width_mm = feed.height_mm();
    const auto c = first_clash(items_of(g), [&](const Item& p, const Item& q) { return mine(p) || mine(q); });
    clash[static_cast<std::size_t>(i)] = c.value_or("");
  }
  // The longest run of heights that fit.
  int best_from = -1, best_to = -2;
  for (int i = 0; i <= steps; ++i) {
    if (!clash[static_cast<std::size_t>(i)].empty()) continue;
    int j = i;
    while (j + 1 <= steps && clash[static_cast<std::size_t>(j + 1)].empty()) ++j;
    if (j - i > best_to - best_from) {
      best_from = i;
      best_to = j;
    }
    i = j;
  }
  if (best_from < 0) {
    room.clash_below = room.clash_above = clash.front();
    return room;
  }
  room.lo_mm = height(best_from);
  room.hi_mm = height(best_to);
  if (best_from > 0) room.clash_below = clash[static_cast<std::size_t>(best_from - 1)];
  if (best_to < steps) room.clash_above = clash[static_cast<std::size_t>(best_to + 1)];
  return room;
}

}  // namespace board
