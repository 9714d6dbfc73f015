#include "accurate/standard_cs.h"
#include "i18n/tr.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "analysis/ideal_response.h"
#include "analysis/response.h"
#include "platform/text/number_text.h"

namespace accurate {
AccurateOutcome design_accurate_standard_cs(lorvexad::DesignState& s, const AccurateSettings& settings,
                                            tolerance::ESeries series, AccurateProgress* progress) {
  const lorvexad::DesignState inputs = s;
  AccurateSettings free = settings;
  free.fixed_cs_pf.reset();
  AccurateOutcome out = design_accurate(s, free, progress);
  if (out.status != lorvexad::DesignStatus::completed) return out;
  // A free design whose Cs is a value of the series already is the answer
  // (a search with Cs held starts elsewhere and need not find it again).
  const std::vector<double> nearest_values = tolerance::nearest_standard_pf(series, out.layout.cs_pf, 1);
  if (!nearest_values.empty() && std::abs(nearest_values.front() - out.layout.cs_pf) <= 1e-9 * out.layout.cs_pf)
    return out;

  // Each candidate from the same inputs, Cs held; the first that meets the
  // targets is kept (they come nearest first, so it is the smallest change
  // of the free design that works). When none does, the stop shows the
  // attempt that came nearest by the judge's score (1 on the worse bound),
  // not merely the last one tried.
  const analysis::RequestedBand band = analysis::requested_band(inputs);
  const auto score_of = [&](const AccurateOutcome& o) {
    const double v = analysis::verdict(o.figures, band).score(o.targets);
    return std::isfinite(v) ? v : std::numeric_limits<double>::infinity();
  };
  std::optional<std::pair<lorvexad::DesignState, AccurateOutcome>> best;
  double best_score = std::numeric_limits<double>::infinity();
  std::string tried;
  int steps = out.iterations;
  DesignCost cost = out.cost;
  for (double cs_pf : tolerance::nearest_standard_pf(series, out.layout.cs_pf, STANDARD_CS_CANDIDATES)) {
    // From the free design re-tuned to the held Cs first; from the
    // synthesis when that misses.
    lorvexad::DesignState t;
    AccurateOutcome c;
    for (const bool from_free : {true, false}) {
      t = inputs;
      AccurateSettings held = settings;
      held.fixed_cs_pf = cs_pf;
      if (from_free) held.start = out.layout;
      c = design_accurate(t, held, progress);
      steps += c.iterations;
      cost += c.cost;  // every search of the free design and the candidates together
      if (c.status == lorvexad::DesignStatus::completed) break;
      // Only a layout the method returned whole is a candidate to show
      // (any stop inside the limits; the first kept on a tie, the nearer Cs).
      if (const double sc = score_of(c); !best || sc < best_score) {
        best.emplace(t, c);
        best_score = sc;
      }
    }
    c.iterations = steps;
    c.cost = cost;
    tried += (tried.empty() ? "" : ", ") + lorvexad::number_text(cs_pf);
    if (c.status == lorvexad::DesignStatus::completed) {
      s = t;
      return c;
    }
  }
  if (!best) return out;  // no standard value at all (a Cs outside 0.1 .. 100 pF cannot be)
  s = best->first;
  AccurateOutcome stop = std::move(best->second);
  stop.iterations = steps;
  stop.cost = cost;
  stop.status = lorvexad::DesignStatus::targets_not_met;
  stop.message_1 = i18n::format(i18n::tr("Ни одна емкость ряда %s (%s пФ) не дает заданной АЧХ."),
                                tolerance::e_series_name(series).c_str(), tried.c_str());
  stop.message_2 = i18n::tr("Возьмите более точный ряд (E24, E48, E96) или --cs-series none.");
  return stop;
}

}  // namespace accurate
