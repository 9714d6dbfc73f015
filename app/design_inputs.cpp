#include "app/design_inputs.h"

#include <charconv>
#include <vector>

#include "app/option_manners.h"
#include "app/option_table.h"
#include "design/engine.h"
#include "i18n/tr.h"
#include "platform/text/number_text.h"
#include "textui/screen.h"

namespace lorvexad {
namespace {

using i18n::tr;

constexpr std::string_view PREFIX = "lorvexad design: ";

std::string out_of_range(std::string_view option, const std::string& value, double lo,
                         double hi, const char* unit) {
  return out_of_range_message(PREFIX, option, value, lo, hi, unit);
}

bool read_real(const std::optional<std::string>& text, std::string_view option, double lo,
               double hi, const char* unit, double& value, std::string& message) {
  return read_option_real(PREFIX, option, *text, lo, hi, unit, value, message);
}

// The same within the option's range and unit from the option table.
bool read_real(const std::optional<std::string>& text, const char* option, double& value,
               std::string& message) {
  const OptionSpec& o = option_spec(option);
  return read_real(text, option, o.lo, o.hi, o.unit, value, message);
}

std::string missing(std::string_view option) {
  return std::string(PREFIX) + i18n::format(tr("не задан обязательный параметр %s"), std::string(option).c_str());
}

}  // namespace

double offered_length_as_shown(double offer_mm) {
  constexpr std::size_t FIELD_WIDTH = 5;
  const std::string shown = textui::real_to_text(offer_mm, 0, 1).substr(0, FIELD_WIDTH);
  double v = offer_mm;
  textui::parse_real(shown, v);
  return v;
}

namespace {

// Every required option given; otherwise all those missing, named in one
// message.
bool all_given(const DesignArgs& a, std::string& message) {
  const std::pair<const std::optional<std::string>*, const char*> required[] = {
      {&a.termination, "--termination"}, {&a.sections, "--sections"},
      {&a.response, "--response"},       {&a.f_low, "--f-low"},
      {&a.f_high, "--f-high"},
  };
  std::vector<std::string> absent;
  for (const auto& [value, name] : required)
    if (!*value) absent.emplace_back(name);
  if (a.termination == "1" && !a.r_source) absent.emplace_back(tr("--r-source (при --termination 1)"));
  if (absent.size() == 1) {
    message = missing(absent.front());
    return false;
  }
  if (!absent.empty()) {
    message = std::string(PREFIX) + tr("не заданы обязательные параметры");
    for (std::size_t i = 0; i < absent.size(); ++i) message += (i ? ", " : " ") + absent[i];
    return false;
  }
  return true;
}

// The termination, the sections, the response and its ripple.
bool read_kind(const DesignArgs& a, DesignState& s, std::string& message) {
  if (*a.termination != "2" && *a.termination != "1") {
    message = std::string(PREFIX) + "--termination " + *a.termination +
              ": " + tr("допустимо 2 (нагрузка с обоих концов) или 1 (с одного)");
    return false;
  }
  s.termination = static_cast<unsigned char>((*a.termination)[0]);

  int n = 0;
  const std::string& nt = *a.sections;
  const auto [end, ec] = std::from_chars(nt.data(), nt.data() + nt.size(), n);
  if (ec != std::errc() || end != nt.data() + nt.size()) {
    message = std::string(PREFIX) + "--sections " + nt + ": " + tr("не целое число");
    return false;
  }
  if (const OptionSpec& o = option_spec("--sections"); n < o.lo || n > o.hi) {
    message = out_of_range("--sections", nt, o.lo, o.hi, o.unit);
    return false;
  }
  s.n_sections = static_cast<std::int16_t>(n);

  const std::string& rt = *a.response;
  if (rt != "B" && rt != "b" && rt != "C" && rt != "c") {
    message = std::string(PREFIX) + "--response " + rt +
              ": " + tr("допустимо B (Баттерворт) или C (Чебышев)");
    return false;
  }
  s.response = (rt == "B" || rt == "b") ? 'B' : 'C';

  if (s.response == 'C') {
    if (a.ripple) {
      double v = 0.0;
      if (!parse_option_real(*a.ripple, v) && !textui::real_beyond_double(*a.ripple)) {
        message = std::string(PREFIX) + "--ripple " + *a.ripple + ": " + tr("не число");
        return false;
      }
      // Every positive ripple up to 10 dB, as the form takes it.
      if (textui::real_beyond_double(*a.ripple) || !(v > 0.0) || v > 10.0) {
        message = std::string(PREFIX) + "--ripple " + *a.ripple +
                  ": " + tr("вне допустимого диапазона: больше 0 и не больше 10 дБ");
        return false;
      }
      s.ripple_db = v;
    }
  } else if (a.ripple) {
    message = std::string(PREFIX) + "--ripple " + *a.ripple +
              ": " + tr("задается только для фильтра Чебышева (--response C)");
    return false;
  }
  return true;
}

// The band, the resistances, the resonators' impedance and the substrate.
bool read_band_and_lines(const DesignArgs& a, DesignState& s, std::string& message) {
  if (!read_real(a.f_low, "--f-low", s.f_low_mhz, message)) return false;
  if (!read_real(a.f_high, "--f-high", s.f_high_mhz, message)) return false;
  // A band and not a single frequency: the form takes fh = fl and stops
  // later on a gap or a tap; the command line says what is wrong.
  if (!(s.f_high_mhz > s.f_low_mhz)) {
    message = std::string(PREFIX) + "--f-high " + *a.f_high + ": " +
              i18n::format(tr("полоса пропускания пуста — верхняя частота должна быть выше "
                              "нижней (--f-low %s МГц)"),
                           a.f_low->c_str());
    return false;
  }
  if (a.r_load && !read_real(a.r_load, "--r-load", s.r_load, message))
    return false;
  if (s.termination == '1') {
    if (!read_real(a.r_source, "--r-source", s.r_source, message))
      return false;
  } else if (a.r_source) {
    message = std::string(PREFIX) + "--r-source " + *a.r_source +
              ": " + tr("задается только при нагрузке с одного конца (--termination 1)");
    return false;
  }
  if (a.z_res && !read_real(a.z_res, "--z-res", s.z_res, message))
    return false;
  if (a.thickness && !read_real(a.thickness, "--thickness", s.h_mm, message))
    return false;
  return true;
}

}  // namespace

bool inputs_from_args(const DesignArgs& a, DesignState& s, std::string& message,
                      const LengthOffer& offer) {
  if (!all_given(a, message) || !read_kind(a, s, message) || !read_band_and_lines(a, s, message)) return false;
  prepare_design(s);
  const double offer_mm = offer ? offer(s) : offered_length_mm(s);
  if (a.length) {
    if (!read_real(a.length, "--length", 3.0, length_bound_mm(offer_mm), N_("мм"), s.len_mm, message)) {
      // Out of range rather than not a number: the bound comes from the offer.
      double v_length = 0.0;
      if (textui::real_beyond_double(*a.length) || parse_option_real(*a.length, v_length))
        message += i18n::format(tr(" (до 1.5 предложенной длины %s мм)"), number_text(offer_mm).c_str());
      return false;
    }
  } else {
    s.len_mm = offered_length_as_shown(offer_mm);
  }
  return true;
}

}  // namespace lorvexad
