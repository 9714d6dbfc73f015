// Every text of the design report (Russian, UTF-8, marked for the catalogue),
// in one place; the report passes each through i18n::tr where it writes it.
#pragma once

#include "i18n/tr.h"

namespace report::texts {

inline constexpr const char* TITLE = N_("Отчет о расчете гребенчатого МПЛ-фильтра");
inline constexpr const char* GENERATOR = "lorvexad";

inline constexpr const char* REQUEST = N_("Задание");
inline constexpr const char* METHOD = N_("Метод и модель");
inline constexpr const char* DIMENSIONS = N_("Размеры");
inline constexpr const char* PARTS = N_("Комплектация");
inline constexpr const char* LAYOUT = N_("Топология");
inline constexpr const char* RESPONSE = N_("Частотная характеристика");
inline constexpr const char* FIGURES = N_("Показатели");
inline constexpr const char* FABRICATION = N_("Изготовление");

inline constexpr const char* QUANTITY = N_("Величина");
inline constexpr const char* VALUE = N_("Значение");
inline constexpr const char* LOADING = N_("Нагрузка");
inline constexpr const char* BOTH_ENDS = N_("с обоих концов");
inline constexpr const char* ONE_END = N_("с одного конца");
inline constexpr const char* SECTIONS = N_("Число звеньев N");
inline constexpr const char* RESPONSE_TYPE = N_("Характеристика");
inline constexpr const char* BUTTERWORTH = N_("Баттерворта");
inline constexpr const char* CHEBYSHEV = N_("Чебышева");
inline constexpr const char* RIPPLE = N_("Неравномерность в полосе, дБ");
inline constexpr const char* F_LOW = N_("Нижняя частота полосы, МГц");
inline constexpr const char* F_HIGH = N_("Верхняя частота полосы, МГц");
inline constexpr const char* R_LOAD = N_("Сопротивление нагрузки, Ом");
inline constexpr const char* R_SOURCE = N_("Сопротивление источника, Ом");
inline constexpr const char* Z_RES = N_("Волновое сопротивление резонаторов, Ом");
inline constexpr const char* THICKNESS = N_("Толщина подложки, мм");
inline constexpr const char* LENGTH = N_("Длина резонаторов, мм");

inline constexpr const char* CLASSIC = N_(
    "Классический метод: прототип нижних частот, уравнения гребенчатого фильтра (Маттей) и "
    "таблица связанных линий на стеклотекстолите. Его топология заказанной АЧХ не дает: "
    "для изготовления — точный метод (--method accurate).");
inline constexpr const char* ACCURATE = N_(
    "Точный метод: топология подобрана так, что ее АЧХ по расчету поля совпадает с "
    "идеальным прототипом в пределах допусков.");
inline constexpr const char* MODEL = N_(
    "Модель АЧХ: емкостные матрицы поперечного сечения полосков из расчета поля "
    "(квазистатика), сеть связанных линий с сосредоточенными емкостями и отводами; "
    "потери в диэлектрике и меди. Не учтены: излучение, неоднородности у концов и "
    "отводов, корпус.");
// The board model's own account (analysis/board_model.h says what it holds).
inline constexpr const char* MODEL_OF_BOARD = N_(
    "Модель АЧХ: емкостные матрицы поперечного сечения полосков из расчета поля "
    "(квазистатика), сеть связанных линий и вокруг нее плата, как ее чертит экспорт: "
    "замыкание через шину и ряд переходных, Cs на площадках с их удлинением открытого "
    "конца и возвратом на землю, Т-переходы отводов и питающие линии до краевых "
    "разъемов; потери в диэлектрике и меди. Не учтены: излучение, связь открытых концов "
    "и площадок соседних полосков, корпус.");
// The same with the end regions coupled (--coupled-ends, analysis/board_ends.h).
inline constexpr const char* MODEL_OF_BOARD_COUPLED_ENDS = N_(
    "Модель АЧХ: емкостные матрицы поперечного сечения полосков из расчета поля "
    "(квазистатика), сеть связанных линий и вокруг нее плата, как ее чертит экспорт: "
    "замыкание через шину и ряд переходных, Cs на площадках с их удлинением открытого "
    "конца и возвратом на землю, Т-переходы отводов и питающие линии до краевых "
    "разъемов; концевые области за открытыми концами всех полосков — одна сеть: площадки "
    "Cs как связанные линии, возвраты на землю и переходные со взаимной индуктивностью; "
    "потери в диэлектрике и меди, кроме концевых областей. Не учтены: излучение, емкость "
    "земляных площадок, связь концевых областей с полосками и самих конденсаторов между "
    "собой, корпус.");
inline constexpr const char* MODEL_SETTINGS = N_("Параметры анализа");
inline constexpr const char* MODEL_BOARD = N_("сеть: плата, как ее чертит экспорт, на краевых разъемах");
inline constexpr const char* MODEL_LINES = N_("сеть: связанные линии между отводами");
inline constexpr const char* LOSSLESS = N_("без потерь");
inline constexpr const char* SWEEP = N_("развертка");
// "%zu точек": the sweep's count of frequencies.
inline const char* points(unsigned long n) { return i18n::trn("%zu точка", "%zu точки", "%zu точек", n); }

inline constexpr const char* DIM_NOTE = N_("с точностью файла результатов");
inline constexpr const char* STRIP_WIDTH = N_("Ширина полоска");
inline constexpr const char* GAP = N_("Зазор");
inline constexpr const char* TAP_H1 = N_("Отвод H1 (выход, полосок 1), мм");
inline constexpr const char* TAP_HN = N_("Отвод Hn (вход, полосок N), мм");
inline constexpr const char* CS = N_("Сосредоточенные емкости Cs, пФ");
inline constexpr const char* MM = N_("мм");
inline constexpr const char* PF = N_("пФ");
inline constexpr const char* OHM = N_("Ом");

inline constexpr const char* PART = N_("Позиция");
inline constexpr const char* COUNT = N_("Кол-во");
inline constexpr const char* CAPACITOR = N_("Конденсатор Cs");
inline constexpr const char* CAP_NOTE = N_("керамика C0G (NP0), на каждый открытый конец");
inline constexpr const char* FEED = N_("Питающая линия");
inline constexpr const char* FEED_IN = N_("вход (порт 1, полосок N)");
inline constexpr const char* FEED_OUT = N_("выход (порт 2, полосок 1)");
inline constexpr const char* WIDTH = N_("ширина");
inline constexpr const char* VIAS = N_("Переходные отверстия на землю");
inline constexpr const char* DRILL = N_("сверло");
inline constexpr const char* BOARD = N_("Плата");
inline constexpr const char* GLASS_EPOXY = N_("стеклотекстолит");
inline constexpr const char* SUBSTRATE = N_("подложка");
inline constexpr const char* NO_BOARD = N_("Плата не строится: ");

inline constexpr const char* EDGES_3DB = N_("Края по −3 дБ, МГц");
inline constexpr const char* EDGES_RIPPLE = N_("Края по −неравномерности, МГц");
inline constexpr const char* IL_F0 = N_("Потери на f0, дБ");
inline constexpr const char* RL_BAND = N_("Худшие возвратные потери в полосе, дБ");
inline constexpr const char* ATT_HALF = N_("Затухание на f0/2, дБ");
inline constexpr const char* ATT_DOUBLE = N_("Затухание на 2·f0, дБ");
inline constexpr const char* ANALYSIS = N_("Анализ");
inline constexpr const char* PROTOTYPE = N_("Прототип");
inline constexpr const char* ERROR_PCT = N_("Ошибка краев, % полосы");
inline constexpr const char* NOT_REACHED = N_("не достигается");
inline constexpr const char* FIGURES_SOURCE = N_("По модели АЧХ (раздел «Метод и модель»), f0 = ");
inline constexpr const char* MHZ = N_("МГц");

inline constexpr const char* STACK = N_("Слои");
inline constexpr const char* TOP_COPPER = N_("Верхний слой меди: полоски, площадки Cs, питающие линии");
inline constexpr const char* DIELECTRIC = N_("Диэлектрик");
inline constexpr const char* BOTTOM_COPPER = N_("Нижний слой меди: сплошная земля");
inline constexpr const char* COPPER_IN_TEXT = N_("медь");
inline constexpr const char* UM = N_("мкм");
inline constexpr const char* PLATED = N_("металлизированные");
inline constexpr const char* MASK = N_(
    "Паяльная маска сверху, окна над площадками конденсаторов и у краев питающих линий: ");
inline constexpr const char* FILES = N_("Файлы этого расчета");
inline constexpr const char* NO_FILES = N_("других файлов нет");

}  // namespace report::texts
