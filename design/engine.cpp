#include "design/engine.h"

#include <cmath>
#include <cstdio>

#include "design/combline.h"
#include "design/microstrip.h"
#include "design/prototype.h"
#include "i18n/tr.h"

namespace lorvexad {
namespace {

using i18n::format;
using i18n::tr;

DesignOutcome stop(DesignStatus status, std::string first, std::string second) {
  DesignOutcome out;
  out.status = status;
  out.message_1 = std::move(first);
  out.message_2 = std::move(second);
  return out;
}

DesignOutcome strip_without_width(int strip) {
  DesignOutcome out = stop(DesignStatus::strip_stop,
                           format(tr(" Полосок W(%d) не реализуем: слишком сильная связь между "
                                     "резонаторами."),
                                  strip),
                           tr(" Сузьте полосу пропускания или укоротите резонаторы!"));
  out.strip = strip;
  return out;
}

DesignOutcome gap_not_found(int pair, GapDirection direction) {
  DesignOutcome out =
      direction == GapDirection::towards_wide
          ? stop(DesignStatus::gap_stop,
                 format(tr(" Зазор S(%d%d) не найден: нужна связь слабее, чем дает таблица при "
                           "S/h = 8."),
                        pair, pair + 1),
                 tr(" Расширьте полосу пропускания!"))
          : stop(DesignStatus::gap_stop,
                 format(tr(" Зазор S(%d%d) не найден: нужна связь сильнее, чем дает таблица."),
                        pair, pair + 1),
                 tr(" Сузьте полосу пропускания!"));
  out.pair = pair;
  out.direction = direction;
  return out;
}

// A dimension for a message: one decimal as the results file prints it, two
// significant digits below 0.1 mm, where one decimal would read 0.0.
std::string mm_text(double mm) {
  char buf[64];
  std::snprintf(buf, sizeof buf, mm >= 0.1 ? "%.1f" : "%.2g", mm);
  return buf;
}

DesignOutcome limit_stop(DesignStatus status, const char* name, double limit_mm,
                         double found_mm, std::string first, std::string second) {
  DesignOutcome out = stop(status, std::move(first), std::move(second));
  out.limit_name = name;
  out.limit_mm = limit_mm;
  out.found_mm = found_mm;
  return out;
}

// The first dimension of a laid-out design that a board cannot carry:
// widths, then gaps, then the taps (H1 on strip 1, Hn on strip N).
DesignOutcome check_limits(const DesignState& s) {
  const int n = s.n_sections;
  const double max_width_mm = MAX_WIDTH_PER_H * s.h_mm;
  for (int i = 1; i <= n; ++i) {
    const double w = s.strip_width[i];
    const std::string width = mm_text(w);
    DesignOutcome out;
    if (!(w >= MIN_WIDTH_MM)) {
      out = limit_stop(DesignStatus::width_limit, "min_width_mm", MIN_WIDTH_MM, w,
                       format(tr(" Полосок W(%d) = %s мм уже 0.05 мм: такой полосок не вытравить."),
                              i, width.c_str()),
                       tr(" Сузьте полосу пропускания или уменьшите волновое Z резонаторов!"));
    } else if (w > max_width_mm) {
      out = limit_stop(DesignStatus::width_limit, "max_width_mm", max_width_mm, w,
                       format(tr(" Полосок W(%d) = %s мм шире 40 h = %s мм: это уже не линия."), i,
                              width.c_str(), mm_text(max_width_mm).c_str()),
                       tr(" Сузьте полосу пропускания или увеличьте волновое Z резонаторов!"));
    } else {
      continue;
    }
    out.strip = i;
    return out;
  }
  for (int i = 1; i <= n - 1; ++i) {
    const double gap = s.strip_gap[i];
    if (gap >= MIN_GAP_MM) continue;
    DesignOutcome out = limit_stop(
        DesignStatus::gap_limit, "min_gap_mm", MIN_GAP_MM, gap,
        format(tr(" Зазор S(%d%d) = %s мм уже 0.05 мм: такой зазор не вытравить."), i, i + 1,
               mm_text(gap).c_str()),
        tr(" Сузьте полосу пропускания или увеличьте толщину подложки!"));
    out.pair = i;
    return out;
  }
  const struct { const char* name; double h_mm; int strip; } taps[] = {
      {"H1", s.tap_h1, 1}, {"Hn", s.tap_hn, n}};
  for (const auto& tap : taps) {
    if (tap.h_mm < s.len_mm) continue;
    DesignOutcome out = limit_stop(
        DesignStatus::tap_limit, "length_mm", s.len_mm, tap.h_mm,
        format(tr(" Отвод %s = %s мм не ниже длины резонатора %s мм."), tap.name,
               mm_text(tap.h_mm).c_str(), mm_text(s.len_mm).c_str()),
        tr(" Удлините резонаторы или сузьте полосу пропускания!"));
    out.strip = tap.strip;
    return out;
  }
  return {};
}

}  // namespace

void choose_prototype(DesignState& s) {
  const int n = s.n_sections;
  const bool both_ends = s.termination == '2';
  if (s.response == 'B') {
    if (both_ends) proto_butterworth_doubly(n, s.g);
    else proto_butterworth_singly(n, s.g);
  } else {
    if (both_ends) proto_chebyshev_doubly(n, s.ripple_db, s.g);
    else proto_chebyshev_singly(n, s.ripple_db, s.g);
  }
}

void compute_band(DesignState& s) {
  s.bw_frac = 2.0 * (s.f_high_mhz - s.f_low_mhz) / (s.f_high_mhz + s.f_low_mhz);
  s.f0_ghz = (s.f_low_mhz + s.f_high_mhz) / 2000.0;
}

void replace_source_end(DesignState& s) {
  s.g[static_cast<std::size_t>(s.n_sections + 1)] = s.r_source / s.r_load;
}

void compute_resonator_line(DesignState& s) {
  double width_mm = 0.0;  // the resonator strip's width is not needed here
  synthesize_microstrip(ER_SUBSTRATE, s.h_mm, s.z_res, s.eeff_res, width_mm);
}

double offered_length_mm(const DesignState& s) {
  return 300.0 / s.f0_ghz / std::sqrt(s.eeff_res) / 8.0;
}

const char* status_name(DesignStatus status) {
  switch (status) {
    case DesignStatus::completed: return "completed";
    case DesignStatus::strip_stop: return "strip_stop";
    case DesignStatus::gap_stop: return "gap_stop";
    case DesignStatus::equal_resistances: return "equal_resistances";
    case DesignStatus::width_limit: return "width_limit";
    case DesignStatus::gap_limit: return "gap_limit";
    case DesignStatus::tap_limit: return "tap_limit";
    case DesignStatus::targets_not_met: return "targets_not_met";
    case DesignStatus::export_limit: return "export_limit";
  }
  return "completed";
}

void prepare_design(DesignState& s) {
  choose_prototype(s);
  compute_band(s);
  if (s.termination == '1' && s.r_source != s.r_load) replace_source_end(s);
  compute_resonator_line(s);
}

DesignOutcome run_design(DesignState& s, GapProgress* progress) {
  if (s.termination == '1' && s.r_source == s.r_load)
    return stop(DesignStatus::equal_resistances,
                tr(" При одинаковых R надо считать фильтр, нагруженный с 2 сторон!"), "");
  compute_combline(s);
  int bad_strip = 0;
  if (!compute_strip_widths(s, bad_strip)) return strip_without_width(bad_strip);
  const GapSearchResult gaps = search_gaps(s, progress);
  if (!gaps.ok) {
    DesignOutcome out = gap_not_found(gaps.pair, gaps.direction);
    out.trials = gaps.trials;
    return out;
  }
  compute_tap_heights(s);
  DesignOutcome out = check_limits(s);
  out.trials = gaps.trials;
  return out;
}

}  // namespace lorvexad
