#include "app/dialogue.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "design/engine.h"
#include "textui/cp866.h"

namespace lorvexad {
namespace {

using namespace textui;

constexpr int PROMPT_COL = 2;
constexpr std::uint8_t PROMPT_ATTR = ATTR_NORMAL;
constexpr std::uint8_t FIELD_ATTR = ATTR_BRIGHT;

constexpr std::string_view TITLE = "Расчет полосового МПЛ - фильтра на стеклотекстолите."_cp866;
constexpr std::string_view PROMPT_TERMINATION = "Фильтр нагружен на обоих концах или на одном (2/1) ? "_cp866;
constexpr std::string_view PROMPT_SECTIONS = "Число звеньев в фильтpе?............................ "_cp866;
constexpr std::string_view PROMPT_RESPONSE = "Фильтp Баттеpвоpта или Чебышева (B/C) ?............. "_cp866;
constexpr std::string_view PROMPT_RIPPLE = "Амплитуда осцилляции в полосе пpопускания, [ dB ]?  "_cp866;
constexpr std::string_view PROMPT_F_LOW = "Нижняя частота полосы пpопускания, [ МГц ]? ........ "_cp866;
constexpr std::string_view PROMPT_F_HIGH = "Верхняя частота полосы пpопускания, [ МГц ]? ....... "_cp866;
constexpr std::string_view PROMPT_R_LOAD = "Сопротивление нагрузки, [ Ом ] ?.................... "_cp866;
constexpr std::string_view PROMPT_R_SOURCE = "Сопротивление источника, [ Ом ] ?................... "_cp866;
constexpr std::string_view PROMPT_Z_RES = "Волновое Z pезонатоpов, [ Ом ] ?.................... "_cp866;
constexpr std::string_view PROMPT_H = "Толщина подложки, [ mm ] ?.......................... "_cp866;
constexpr std::string_view PROMPT_LEN = "Длина отpезков , [ mm ] ?........................... "_cp866;
constexpr std::string_view EQUAL_RESISTANCES =
    " При одинаковых R надо считать фильтр, нагруженный с 2 сторон!"_cp866;

void ask_real(Screen& screen, std::string_view prompt, int row, int width,
              int decimals, double lo, double hi, double& value) {
  bool escaped = false;  // passed to every editor, never consulted
  screen.read_real(prompt, row, PROMPT_COL, width, decimals, PROMPT_ATTR, FIELD_ATTR,
                   lo, hi, escaped, value);
}

// The editor checks no range when its bounds are equal, but a band that
// starts at the top frequency must still end there: widen the upper bound by
// one unit in the last place. No text of a field's width reads as a number
// strictly between the two, so only the bound itself is accepted.
double upper_bound_that_checks(double lo, double hi) {
  return lo == hi ? std::nextafter(hi, std::numeric_limits<double>::infinity()) : hi;
}

}  // namespace

FormResult run_form(DesignState& s, Screen& screen, const LengthOffer& offer) {
  screen.set_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
  screen.clear_window();
  screen.echo_choice = true;
  screen.force_upper = true;
  screen.write_centred(TITLE, 1, ATTR_YELLOW);

  s.termination = screen.read_choice(PROMPT_TERMINATION, 2,
                                     PROMPT_COL, PROMPT_ATTR, "12");
  bool escaped = false;
  screen.read_integer(PROMPT_SECTIONS, 3, PROMPT_COL, 2, PROMPT_ATTR, FIELD_ATTR, 2, 8,
                      escaped, s.n_sections);
  s.response = screen.read_choice(PROMPT_RESPONSE, 4, PROMPT_COL,
                                  PROMPT_ATTR, "BC");

  if (s.response == 'C') {
    // The Chebyshev prototype has no value at zero ripple: the smallest
    // positive real as the lower bound refuses 0 and accepts every positive
    // ripple.
    ask_real(screen, PROMPT_RIPPLE, 5, 5, 3, std::numeric_limits<double>::denorm_min(),
             10.0, s.ripple_db);
  }

  ask_real(screen, PROMPT_F_LOW, 6, 8, 2, 30.0, 5000.0, s.f_low_mhz);
  ask_real(screen, PROMPT_F_HIGH, 7, 8, 2, s.f_low_mhz,
           upper_bound_that_checks(s.f_low_mhz, 5000.0), s.f_high_mhz);

  ask_real(screen, PROMPT_R_LOAD, 8, 5, 1, 5.0, 377.0, s.r_load);
  if (s.termination == '1') {
    ask_real(screen, PROMPT_R_SOURCE, 9, 5, 1, 5.0, 377.0, s.r_source);
    if (s.r_source == s.r_load) {
      screen.clear_window();
      screen.write_line(EQUAL_RESISTANCES);
      screen.read_key();  // any key goes on; the key itself is not used
      return FormResult::equal_resistances;
    }
  }

  ask_real(screen, PROMPT_Z_RES, 10, 5, 1, 10.0, 150.0, s.z_res);
  ask_real(screen, PROMPT_H, 11, 5, 2, 0.5, 10.0, s.h_mm);

  prepare_design(s);  // the offer needs f0 and the resonator line
  s.len_mm = offer ? offer(s) : offered_length_mm(s);
  ask_real(screen, PROMPT_LEN, 12, 5, 1, 3.0, length_bound_mm(s.len_mm), s.len_mm);
  return FormResult::complete;
}

}  // namespace lorvexad
