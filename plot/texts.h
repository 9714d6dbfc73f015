// Every text the plots draw (Russian, UTF-8, marked for the catalogue), in
// one place; the chart passes each through i18n::tr where it draws it.
#pragma once

#include "i18n/tr.h"

namespace plot::texts {

inline constexpr const char* FULL_SPAN = N_("АЧХ топологии по расчету поля: весь диапазон развертки");
inline constexpr const char* ZOOM = N_("Полоса пропускания ± ширина полосы");
inline constexpr const char* FREQUENCY = N_("Частота, МГц");
inline constexpr const char* LEVEL = N_("Уровень, дБ");
inline constexpr const char* DELAY_AXIS = N_("Групповое время задержки, нс");
inline constexpr const char* S21 = "|S21|";
inline constexpr const char* S11 = "|S11|";
inline constexpr const char* IDEAL = N_("|S21| идеального прототипа");
inline constexpr const char* BAND = N_("полоса задания");
// %s: the allowed loss in the band, dB.
inline constexpr const char* MASK = N_("маска задания: в полосе не ниже −%s дБ (без потерь)");
// %s: the loss at f0, dB.
inline constexpr const char* MASK_SHIFTED = N_("маска со сдвигом на потери на f0 (%s дБ)");
inline constexpr const char* DELAY = N_("время задержки, нс");
inline constexpr const char* DB = N_("дБ");
inline constexpr const char* NO_DATA = N_("нет данных анализа");

// The one-line summary.
inline constexpr const char* METHOD_CLASSIC = N_("классический метод");
inline constexpr const char* METHOD_ACCURATE = N_("точный метод");
inline constexpr const char* BUTTERWORTH = N_("Баттерворт");
inline constexpr const char* CHEBYSHEV = N_("Чебышев");
inline constexpr const char* MHZ = N_("МГц");
inline constexpr const char* BOARD = N_("плата");
inline constexpr const char* MM = N_("мм");
inline constexpr const char* COPPER = N_("медь");
inline constexpr const char* UM = N_("мкм");
inline constexpr const char* LOSSLESS = N_("без потерь");
inline constexpr const char* MODEL_BOARD = N_("плата на разъемах");
inline constexpr const char* MODEL_BOARD_COUPLED_ENDS = N_("плата на разъемах, концы связаны");
inline constexpr const char* MODEL_LINES = N_("линии между отводами");

}  // namespace plot::texts
