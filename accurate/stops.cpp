#include "accurate/stops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "i18n/tr.h"

namespace accurate {

using i18n::format;
using i18n::tr;
using lorvexad::DesignStatus;

std::string formatted(const char* fmt, double a, double b, double c) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

bool at_a_limit(const Shape& sh, const Bounds& bd, const Eigen::VectorXd& x) {
  for (int i = 0; i < sh.geometric(); ++i)
    if (x[i] <= bd.lo[i] + 1e-6 || (i < sh.nw() && x[i] >= bd.hi[i] - 1e-6)) return true;
  for (int i : {sh.tap1(), sh.tapn()})
    if (x[i] <= bd.lo[i] + 1e-6 || x[i] >= bd.hi[i] - 1e-6) return true;
  return false;
}

void stop_reason(const Request& rq, const Shape& sh, const Bounds& bd, const Eigen::VectorXd& x,
                 const Check& c, AccurateOutcome& out) {
  auto at_lo = [&](int i) { return x[i] <= bd.lo[i] + 1e-6; };
  auto at_hi = [&](int i) { return x[i] >= bd.hi[i] - 1e-6; };
  for (int i = 0; i < sh.ns(); ++i)
    if (at_lo(sh.nw() + i)) {
      out.status = DesignStatus::gap_limit;
      out.message_1 = format(tr("Нужен зазор между полосками меньше допустимого %.2f мм."), rq.min_gap_mm);
      out.message_2 = tr("Сузьте полосу, возьмите подложку толще или уменьшите --min-gap.");
      return;
    }
  for (int i = 0; i < sh.nw(); ++i)
    if (at_lo(i) || at_hi(i)) {
      out.status = DesignStatus::width_limit;
      out.message_1 = at_lo(i) ? std::string(tr("Нужна ширина полоска меньше допустимой 0.1 мм."))
                               : format(tr("Нужна ширина полоска больше %.1f мм."), std::exp(bd.hi[i]));
      out.message_2 = tr("Измените Z резонаторов или толщину подложки.");
      return;
    }
  for (int i : {sh.tap1(), sh.tapn()})
    if (at_lo(i) || at_hi(i)) {
      out.status = DesignStatus::tap_limit;
      // The feed, not the margin, may have set the bound.
      const TapRange& r = i == sh.tap1() ? rq.tap_out : rq.tap_in;
      std::string clash = at_lo(i) ? r.clash_lo : r.clash_hi;
      if (clash.empty() && sh.tap1() == sh.tapn()) clash = at_lo(i) ? rq.tap_in.clash_lo : rq.tap_in.clash_hi;
      if (clash.empty()) {
        out.message_1 = tr("Нужен отвод ближе 0.5 мм к концу резонатора.");
        out.message_2 = tr("Измените сопротивления нагрузки или длину резонаторов.");
      } else {
        out.message_1 = format(at_lo(i) ? tr("Нужен отвод ниже %.1f мм, но там не помещается линия (%s).")
                                        : tr("Нужен отвод выше %.1f мм, но там не помещается линия (%s)."),
                               at_lo(i) ? bd.lo[i] : bd.hi[i], clash.c_str());
        out.message_2 = tr("Измените размер конденсаторов (--cap-size), сопротивления нагрузки или длину "
                           "резонаторов.");
      }
      return;
    }
  out.status = DesignStatus::targets_not_met;
  out.message_1 = format(tr("Цель не достигнута: края полосы %.1f %%, отклонение в полосе %.2f дБ."),
                         std::min(c.edge_error_pct(), 999.0), std::min(c.passband_error_db(), 999.0));
  out.message_2 = tr("Измените полосу, число звеньев или длину резонаторов.");
}


AccurateOutcome feed_stop(const Request& rq) {
  AccurateOutcome out;
  out.status = DesignStatus::export_limit;
  const bool input = rq.tap_in.empty();
  const TapRange& r = input ? rq.tap_in : rq.tap_out;
  out.message_1 = format(input ? tr("Линия входа шириной %.1f мм (%.4g Ом) не помещается на резонаторе "
                                   "длиной %.1f мм: %s.")
                               : tr("Линия выхода шириной %.1f мм (%.4g Ом) не помещается на резонаторе "
                                    "длиной %.1f мм: %s."),
                         r.feed_width_mm, input ? rq.r_port1_ohm : rq.r_port2_ohm, rq.length_mm,
                         r.clash_lo.c_str());
  out.message_2 = tr("Возьмите резонаторы длиннее (--length), подложку тоньше или другой размер "
                     "конденсаторов (--cap-size).");
  out.layout.length_mm = rq.length_mm;
  out.layout.r_source_ohm = rq.r_port1_ohm;
  out.layout.r_load_ohm = rq.r_port2_ohm;
  out.targets = rq.targets;
  return out;
}

void board_stop(const std::string& clash, AccurateOutcome& out) {
  out.status = DesignStatus::export_limit;
  out.message_1 = format(tr("Плата не строится: %s."), clash.c_str());
  out.message_2 = tr("Возьмите другой размер конденсаторов (--cap-size), Z резонаторов или толщину "
                     "подложки.");
}

}  // namespace accurate
