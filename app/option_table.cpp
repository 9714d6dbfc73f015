#include "app/option_table.h"

#include <algorithm>
#include <stdexcept>

namespace lorvexad {
namespace {

using K = ValueKind;

constexpr unsigned SHARED = FORM | DESIGN;

// The help's headings.
constexpr const char* INPUTS = "Исходные данные";
constexpr const char* OUTPUTS = "Вывод";
constexpr const char* METHOD = "Метод и подложка";
constexpr const char* ANALYSIS = "Анализ готовой топологии";
constexpr const char* EXPORT = "Плата для изготовления";
constexpr const char* TOLERANCE = "Стандартные емкости и допуски (accurate)";
constexpr const char* FULLWAVE = "Полноволновая проверка (openEMS)";
constexpr const char* SECTION = "Сечение и подложка";
constexpr const char* OTHER = "Прочее";

// A word option, a file option, a ranged number: the fields after `help`.
OptionSpec words(const char* name, unsigned commands, const char* group, const char* help,
                 const char* accepted) {
  return {name, K::word, commands, group, help, accepted};
}
OptionSpec file(const char* name, unsigned commands, const char* group, const char* help,
                const char* extensions = "") {
  return {name, K::file, commands, group, help, "", extensions};
}
OptionSpec ranged(const char* name, ValueKind kind, unsigned commands, const char* group,
                  const char* help, double lo, double hi, const char* unit = "") {
  return {name, kind, commands, group, help, "", "", lo, hi, unit};
}

const OptionSpec TABLE[] = {
    // `design`: the eleven inputs and its outputs.
    words("--termination", DESIGN, INPUTS, "2 - нагрузка с обоих концов, 1 - с одного (обязателен)",
          "2 1"),
    ranged("--sections", K::integer, DESIGN, INPUTS, "N, число звеньев, 2..8 (обязателен)", 2, 8),
    words("--response", DESIGN, INPUTS, "B - Баттерворт, C - Чебышев (обязателен)", "B C"),
    // Above 0 (0 itself refused) and up to 10.
    ranged("--ripple", K::number, DESIGN, INPUTS,
           "DB, неравномерность, больше 0 и до 10 (только C; 1.0)", 0, 10, "dB"),
    ranged("--f-low", K::number, DESIGN, INPUTS, "МГц, нижняя частота полосы, 30..5000 (обязателен)",
           30, 5000, "МГц"),
    ranged("--f-high", K::number, DESIGN, INPUTS,
           "МГц, верхняя частота, выше нижней, до 5000 (обязателен)", 30, 5000, "МГц"),
    ranged("--r-load", K::number, DESIGN, INPUTS, "Ом, сопротивление нагрузки, 5..377 (50)", 5, 377,
           "Ом"),
    ranged("--r-source", K::number, DESIGN, INPUTS,
           "Ом, сопротивление источника, 5..377 (обязателен при 1)", 5, 377, "Ом"),
    ranged("--z-res", K::number, DESIGN, INPUTS, "Ом, волновое Z резонаторов, 10..150 (37.5)", 10,
           150, "Ом"),
    ranged("--thickness", K::number, DESIGN, INPUTS, "мм, толщина подложки, 0.5..10 (1.5)", 0.5, 10,
           "мм"),
    // Its upper bound follows from the offered length.
    {"--length", K::number, DESIGN, INPUTS,
     "мм, длина резонаторов, от 3 до 1.5 предложенной (предложенная: 1/8 волны в линии)"},
    file("--out", DESIGN, OUTPUTS, "файл результатов (lorvexad.txt; - для stdout)"),
    {"--no-out", K::flag, DESIGN, OUTPUTS, "не записывать файл результатов"},
    file("--json", DESIGN, OUTPUTS, "все величины в JSON в файл (- для stdout)"),
    {"--progress", K::flag, DESIGN, OUTPUTS, "строки подбора зазоров в stderr"},

    // The form and `design`: the method and the substrate.
    {"-h,--help", K::flag, FORM | DESIGN | CROSS_SECTION, OTHER, "показать эту справку и выйти"},
    {"--version", K::flag, FORM, OTHER, "показать версию и выйти"},
    words("--method", SHARED, METHOD, "classic (по умолчанию) или accurate", "classic accurate"),
    ranged("--er", K::number, SHARED, METHOD,
           "Er подложки, 1..20 (4.8); не 4.8 - только с --method accurate", 1, 20),
    ranged("--tand", K::number, SHARED, METHOD, "tg потерь подложки, 0..0.1 (0.02)", 0, 0.1),
    ranged("--copper-um", K::number, SHARED, METHOD,
           "мкм, толщина меди, 0..200 (35; 0 - идеальные полоски)", 0, 200, "мкм"),
    ranged("--min-gap", K::number, SHARED, METHOD, "мм, наименьший зазор для accurate (0.1)", 0.05,
           10, "мм"),
    ranged("--max-edge-error-pct", K::number, SHARED, METHOD,
           "%, допуск краев полосы для accurate, 0.5..20 (3)", 0.5, 20, "%"),
    ranged("--max-passband-dev-db", K::number, SHARED, METHOD,
           "дБ, допуск АЧХ в полосе для accurate, 0.1..3 (0.5)", 0.1, 3, "дБ"),

    // The as-built analysis.
    {"--lossless", K::flag, SHARED, ANALYSIS, "анализ без потерь (толщина меди остается)"},
    ranged("--f-start", K::number, SHARED, ANALYSIS, "МГц, начало развертки (0.1 f0)", 1e-3, 1e6,
           "МГц"),
    ranged("--f-stop", K::number, SHARED, ANALYSIS, "МГц, конец развертки (3 f0)", 1e-3, 1e6, "МГц"),
    ranged("--points", K::integer, SHARED, ANALYSIS, "число точек развертки (1001)", 2, 100001),
    words("--model", SHARED, ANALYSIS,
          "board (по умолчанию): плата, как она нарисована, на краевых разъемах; lines: одни "
          "связанные линии между отводами",
          "board lines"),
    ranged("--cs-esl-nh", K::number, SHARED, ANALYSIS,
           "нГн, собственная индуктивность Cs, 0..5 (типичная для корпуса: 0603 0.6, 0805 0.8, "
           "1206 1.0)",
           0, 5, "нГн"),
    ranged("--cs-q", K::number, SHARED, ANALYSIS, "добротность Cs на f0, 10..100000 (идеальный Cs)",
           10, 100000),
    file("--s2p", SHARED, ANALYSIS, "S-параметры готовой топологии в файл Touchstone", ".s2p"),
    words("--touchstone-version", SHARED, ANALYSIS,
          "1 (по умолчанию) или 2: версия каждого файла Touchstone", "1 2"),
    ranged("--touchstone-ref", K::number, SHARED, ANALYSIS,
           "Ом, 1..1000: одно опорное сопротивление портов в Touchstone 1 (R нагрузки)", 1, 1000,
           "Ом"),
    // The extensions plot::format_for_path reads.
    file("--plot", SHARED, ANALYSIS, "АЧХ готовой топологии в файл .png, .svg или .pdf",
         ".png .svg .pdf"),
    {"--plot-size", K::size, SHARED, ANALYSIS, "размер рисунка WxH, 320x200..8000x8000 (1600x1000)"},
    file("--csv", SHARED, ANALYSIS, "кривые АЧХ по точкам развертки в файл .csv", ".csv"),
    file("--report", SHARED, ANALYSIS, "отчет о расчете одной страницей HTML (.html)",
         ".html .htm .xhtml"),
    {"--show-response", K::flag, FORM, ANALYSIS,
     "показать АЧХ готовой топологии после расчета, перед эскизом"},
    {"--analyse", K::flag, DESIGN, ANALYSIS,
     "рассчитать АЧХ готовой топологии (раздел response в JSON)"},

    // The board for manufacture.
    {"--gerber", K::folder, SHARED, EXPORT, "папка для Gerber и файла сверловки"},
    file("--kicad", SHARED, EXPORT, "посадочное место KiCad (FILE.kicad_mod)", ".kicad_mod"),
    file("--svg", SHARED, EXPORT, "чертеж в натуральную величину (SVG)", ".svg"),
    ranged("--via-drill", K::number, SHARED, EXPORT, "мм, диаметр сверления переходных (0.4)", 0.1,
           5, "мм"),
    ranged("--via-pitch", K::number, SHARED, EXPORT, "мм, шаг переходных (1.0)", 0.2, 20, "мм"),
    words("--cap-size", SHARED, EXPORT, "корпус Cs: 0603, 0805 или 1206 (0805)", "0603 0805 1206"),
    // Its lower bound is twice the copper-to-edge clearance (checked there).
    ranged("--margin", K::number, SHARED, EXPORT, "мм, поле платы вокруг меди, 1..100 (5)", 1, 100,
           "мм"),

    // Standard capacitors and tolerances.
    words("--cs-series", SHARED, TOLERANCE, "Cs из ряда E6, E12, E24, E48, E96 или none (none)",
          "E6 E12 E24 E48 E96 none"),
    ranged("--yield", K::integer, SHARED, TOLERANCE,
           "выход годных методом Монте-Карло, N плат, 1..100000", 1, 100000),
    ranged("--yield-seed", K::integer, SHARED, TOLERANCE, "начальное число генератора (1)", 0,
           4294967295.0),
    words("--yield-dist", SHARED, TOLERANCE, "normal (3 sigma = допуск) или uniform (normal)",
          "normal uniform"),
    ranged("--er-tol", K::number, SHARED, TOLERANCE, "допуск Er, +- (0.2)", 0, 5),
    ranged("--h-tol-pct", K::number, SHARED, TOLERANCE, "%, допуск толщины подложки, +- (10)", 0, 50,
           "%"),
    ranged("--etch-tol-mm", K::number, SHARED, TOLERANCE,
           "мм, травление: ширины -d, зазоры +d (0.05)", 0, 1, "мм"),
    ranged("--cs-tol-pf", K::number, SHARED, TOLERANCE, "пФ, допуск Cs (0.1 пФ или 2 %, что больше)",
           0, 100, "пФ"),
    ranged("--cs-tol-pct", K::number, SHARED, TOLERANCE, "%, допуск Cs (вместо правила выше)", 0, 50,
           "%"),
    ranged("--tap-tol-mm", K::number, SHARED, TOLERANCE, "мм, допуск положения отводов (0.2)", 0, 10,
           "мм"),
    ranged("--yield-edge-pct", K::number, SHARED, TOLERANCE,
           "%, допуск краев полосы от ширины полосы (10)", 0, 100, "%"),
    ranged("--yield-loss-db", K::number, SHARED, TOLERANCE, "дБ, допуск худшего |S21| в полосе (1)",
           0, 100, "дБ"),
    {"--sensitivity", K::flag, DESIGN, TOLERANCE,
     "чувствительность центра и ширины полосы к размерам (таблица, раздел sensitivity в JSON)"},

    // The full-wave check.
    {"--openems", K::folder, SHARED, FULLWAVE,
     "папка для модели openEMS платы (board.json, run_openems.py)"},
    {"--fullwave", K::flag, SHARED, FULLWAVE,
     "рассчитать плату в openEMS (FDTD; минуты - часы), раздел fullwave в JSON"},
    words("--fullwave-mesh", SHARED, FULLWAVE, "сетка: coarse, normal (по умолчанию) или fine",
          "coarse normal fine"),
    ranged("--fullwave-threads", K::integer, SHARED, FULLWAVE, "число потоков openEMS (все ядра)", 1,
           1024),
    file("--fullwave-s2p", SHARED, FULLWAVE, "S-параметры расчета openEMS в файл Touchstone"),
    {"--fullwave-converge", K::flag, SHARED, FULLWAVE,
     "два уровня сетки и экстраполяция Ричардсона (включает --fullwave)"},
    {"--fullwave-tune", K::flag, SHARED, FULLWAVE,
     "до 3 расчетов openEMS, и accurate проектирует снова по их сдвигу (включает --fullwave)"},
    words("--fullwave-model", SHARED, FULLWAVE,
          "exported (плата как на Gerber, по умолчанию) или idealised (допущения анализа)",
          "exported idealised"),

    // `cross-section`: one cross-section of coupled strips.
    {"--widths", K::list, CROSS_SECTION, SECTION,
     "мм, ширины полосок слева направо через \",\", 1..8 значений (обязателен)"},
    {"--gaps", K::list, CROSS_SECTION, SECTION, "мм, зазоры между ними через \",\", ровно N-1 значений"},
    ranged("--thickness", K::number, CROSS_SECTION, SECTION, "мм, толщина подложки, 0.05..10 (1.5)",
           0.05, 10, "мм"),
    ranged("--er", K::number, CROSS_SECTION, SECTION, "Er подложки, 1..20 (4.8)", 1, 20),
    // Also at most 1000 h.
    ranged("--copper-um", K::number, CROSS_SECTION, SECTION,
           "мкм, толщина меди, 0..200 (35; 0 - полоски нулевой толщины)", 0, 200, "мкм"),
    file("--json", CROSS_SECTION, OUTPUTS, "результат в JSON в файл (- для stdout)"),
};

}  // namespace

std::span<const OptionSpec> option_table() { return TABLE; }

std::string_view long_name(const OptionSpec& o) {
  const std::string_view n = o.name;
  const std::size_t comma = n.find(',');
  return comma == std::string_view::npos ? n : n.substr(comma + 1);
}

const OptionSpec* find_option(std::string_view name, unsigned commands) {
  for (const OptionSpec& o : TABLE)
    if ((o.commands & commands) != 0 && long_name(o) == name) return &o;
  return nullptr;
}

std::vector<std::string> option_names(unsigned commands) {
  std::vector<std::string> names;
  for (const OptionSpec& o : TABLE)
    if ((o.commands & commands) != 0) names.emplace_back(long_name(o));
  return names;
}

const OptionSpec& option_spec(std::string_view name) {
  if (const OptionSpec* o = find_option(name, FORM | DESIGN)) return *o;
  throw std::logic_error("no such option in the table: " + std::string(name));
}

std::string words_listed(const OptionSpec& o) {
  const std::vector<std::string> words = split_words(o.words);
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i)
    out += (i == 0 ? "" : i + 1 == words.size() ? " или " : ", ") + words[i];
  return out;
}

std::vector<std::string> split_words(const char* text) {
  std::vector<std::string> out;
  const std::string_view t = text;
  std::size_t start = 0;
  while (start < t.size()) {
    const std::size_t end = std::min(t.find(' ', start), t.size());
    if (end > start) out.emplace_back(t.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<const char*> help_groups(Command command) {
  // The form's help begins with what it does besides the form.
  if (command == FORM) return {OTHER, METHOD, ANALYSIS, EXPORT, TOLERANCE, FULLWAVE};
  if (command == DESIGN)
    return {INPUTS, OUTPUTS, METHOD, ANALYSIS, EXPORT, TOLERANCE, FULLWAVE, OTHER};
  return {SECTION, OUTPUTS, OTHER};
}

}  // namespace lorvexad
