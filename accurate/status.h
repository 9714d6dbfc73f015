// How a design ends. Stands in for design/engine.h's enumeration until the
// engine entry is merged; the enumerators are the same.
#pragma once

namespace lorvexad {
enum class DesignStatus {
  completed,
  strip_stop,
  gap_stop,
  equal_resistances,
  width_limit,
  gap_limit,
  tap_limit,
  targets_not_met,
};
}  // namespace lorvexad
