#include "design/engine.h"

#include <cmath>

#include "design/combline.h"
#include "design/microstrip.h"
#include "design/prototype.h"

namespace lorvexad {
namespace {


DesignOutcome stop(DesignStatus status, std::string first, std::string second) {
  DesignOutcome out;
  out.status = status;
  out.message_1 = std::move(first);
  out.message_2 = std::move(second);
  return out;
}

DesignOutcome strip_without_width(int strip) {
  DesignOutcome out = stop(DesignStatus::strip_stop,
                           " Полосок W(" + std::to_string(strip) +
                               ") не реализуем: слишком сильная связь между резонаторами.",
                           " Сузьте полосу пропускания или укоротите резонаторы!");
  out.strip = strip;
  return out;
}

DesignOutcome gap_not_found(int pair, GapDirection direction) {
  std::string first = " Зазор S(" + std::to_string(pair) + std::to_string(pair + 1);
  DesignOutcome out =
      direction == GapDirection::towards_wide
          ? stop(DesignStatus::gap_stop,
                 first + ") не найден: нужна связь слабее, чем дает таблица при S/h = 8.",
                 " Расширьте полосу пропускания!")
          : stop(DesignStatus::gap_stop,
                 first + ") не найден: нужна связь сильнее, чем дает таблица.",
                 " Сузьте полосу пропускания!");
  out.pair = pair;
  out.direction = direction;
  return out;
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
  }
  return "completed";
}

DesignOutcome run_design(DesignState& s, GapProgress* progress) {
  choose_prototype(s);
  compute_band(s);
  if (s.termination == '1') {
    if (s.r_source == s.r_load)
      return stop(DesignStatus::equal_resistances,
                  " При одинаковых R надо считать фильтр, нагруженный с 2 сторон!", "");
    replace_source_end(s);
  }
  compute_resonator_line(s);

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
  DesignOutcome out;
  out.trials = gaps.trials;
  return out;
}

}  // namespace lorvexad
