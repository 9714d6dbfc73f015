/*
 * Holds the options of the three commands as one constant array and answers lookups on it: a row
 * by name, the names a command takes, an option's words and the order of the help headings. Each
 * row has a bit mask of commands, and find_option and option_names filter by it, so one name may
 * have two rows with different bounds while their masks do not overlap. Callers get pointers,
 * references and views into static storage. Headings and help lines stay in Russian here;
 * translate_help translates them once they are registered.
 */
#include "app/option_table.h"

#include <algorithm>
#include <stdexcept>

#include "i18n/tr.h"

namespace lorvexad {
namespace {

using K = ValueKind;

// 1 | 2 = 3, so such a row matches FORM (3 & 1) and DESIGN (3 & 2) but not CROSS_SECTION (3 & 4 is
// 0).
constexpr unsigned SHARED = FORM | DESIGN;

// The help's headings.
constexpr const char* INPUTS = N_("Исходные данные");
constexpr const char* OUTPUTS = N_("Вывод");
constexpr const char* METHOD = N_("Метод и подложка");
constexpr const char* ANALYSIS = N_("Анализ готовой топологии");
constexpr const char* EXPORT = N_("Плата для изготовления");
constexpr const char* TOLERANCE = N_("Стандартные емкости и допуски (accurate)");
constexpr const char* FULLWAVE = N_("Полноволновая проверка (openEMS)");
constexpr const char* SECTION = N_("Сечение и подложка");
constexpr const char* OTHER = N_("Прочее");

// A word option, a file option, a ranged number: the fields after `help`.
OptionSpec words(const char* name, unsigned commands, const char* group, const char* help,
                 const char* accepted) {
  // The fields left out keep their defaults; lo = 1 and hi = 0 make has_range() false, so a word
  // option has no range.
  return {name, K::word, commands, group, help, accepted};
}
OptionSpec file(const char* name, unsigned commands, const char* group, const char* help,
                const char* extensions = "") {
  // Aggregate initialisation goes in member order, so `words` has to be given as "" to reach
  // `extensions`. Without an extension argument the row takes any file name, as --out does.
  return {name, K::file, commands, group, help, "", extensions};
}
OptionSpec ranged(const char* name, ValueKind kind, unsigned commands, const char* group,
                  const char* help, double lo, double hi, const char* unit = "") {
  // The two empty strings skip `words` and `extensions`. Integer options keep their bounds as
  // doubles too, which loses nothing here: the largest, 4294967295 for --yield-seed, is far below
  // 2^53. The unit stays "" for plain numbers such as --er.
  return {name, kind, commands, group, help, "", "", lo, hi, unit};
}

// Row order matters: it is the order of the help within a group, and find_option returns the first
// match. A name may be repeated only with a separate mask, as --er is for SHARED and
// CROSS_SECTION; otherwise the later row could not be found for the command they share. words,
// file and ranged are ordinary functions, so the array may be filled during static initialisation,
// and static initialisers in other source files must not count on it.
const OptionSpec TABLE[] = {
    // `design`: the eleven inputs and its outputs.
    words("--termination", DESIGN, INPUTS, N_("2 - нагрузка с обоих концов, 1 - с одного (обязателен)"),
          "2 1"),
    ranged("--sections", K::integer, DESIGN, INPUTS, N_("N, число звеньев, 2..8 (обязателен)"), 2, 8),
    words("--response", DESIGN, INPUTS, N_("B - Баттерворт, C - Чебышев (обязателен)"), "B C"),
    // Above 0 (0 itself refused) and up to 10.
    ranged("--ripple", K::number, DESIGN, INPUTS,
           N_("DB, неравномерность, больше 0 и до 10 (только C; 1.0)"), 0, 10, "dB"),
    ranged("--f-low", K::number, DESIGN, INPUTS, N_("МГц, нижняя частота полосы, 30..5000 (обязателен)"),
           30, 5000, N_("МГц")),
    ranged("--f-high", K::number, DESIGN, INPUTS,
           N_("МГц, верхняя частота, выше нижней, до 5000 (обязателен)"), 30, 5000, N_("МГц")),
    ranged("--r-load", K::number, DESIGN, INPUTS, N_("Ом, сопротивление нагрузки, 5..377 (50)"), 5, 377,
           N_("Ом")),
    ranged("--r-source", K::number, DESIGN, INPUTS,
           N_("Ом, сопротивление источника, 5..377 (обязателен при 1)"), 5, 377, N_("Ом")),
    ranged("--z-res", K::number, DESIGN, INPUTS, N_("Ом, волновое Z резонаторов, 10..150 (37.5)"), 10,
           150, N_("Ом")),
    ranged("--thickness", K::number, DESIGN, INPUTS, N_("мм, толщина подложки, 0.5..10 (1.5)"), 0.5, 10,
           N_("мм")),
    // Its upper bound follows from the offered length.
    {"--length", K::number, DESIGN, INPUTS,
     N_("мм, длина резонаторов, от 3 до 1.5 предложенной (предложенная: 1/8 волны в линии)")},
    file("--out", DESIGN, OUTPUTS, N_("файл результатов (lorvexad.txt; - для stdout)")),
    {"--no-out", K::flag, DESIGN, OUTPUTS, N_("не записывать файл результатов")},
    file("--json", DESIGN, OUTPUTS, N_("все величины в JSON в файл (- для stdout)")),
    {"--progress", K::flag, DESIGN, OUTPUTS, N_("строки подбора зазоров в stderr")},

    // The form and `design`: the method and the substrate.
    {"-h,--help", K::flag, FORM | DESIGN | CROSS_SECTION, OTHER, N_("показать эту справку и выйти")},
    {"--version", K::flag, FORM, OTHER, N_("показать версию и выйти")},
    words("--method", SHARED, METHOD, N_("classic (по умолчанию) или accurate"), "classic accurate"),
    ranged("--er", K::number, SHARED, METHOD,
           N_("Er подложки, 1..20 (4.8); не 4.8 - только с --method accurate"), 1, 20),
    ranged("--tand", K::number, SHARED, METHOD, N_("tg потерь подложки, 0..0.1 (0.02)"), 0, 0.1),
    ranged("--copper-um", K::number, SHARED, METHOD,
           N_("мкм, толщина меди, 0..200 (35; 0 - идеальные полоски)"), 0, 200, N_("мкм")),
    ranged("--min-gap", K::number, SHARED, METHOD, N_("мм, наименьший зазор для accurate (0.1)"), 0.05,
           10, N_("мм")),
    ranged("--max-edge-error-pct", K::number, SHARED, METHOD,
           N_("%, допуск краев полосы для accurate, 0.5..20 (3)"), 0.5, 20, "%"),
    ranged("--max-passband-dev-db", K::number, SHARED, METHOD,
           N_("дБ, допуск АЧХ в полосе для accurate, 0.1..3 (0.5)"), 0.1, 3, N_("дБ")),

    // The as-built analysis.
    {"--lossless", K::flag, SHARED, ANALYSIS, N_("анализ без потерь (толщина меди остается)")},
    ranged("--f-start", K::number, SHARED, ANALYSIS, N_("МГц, начало развертки (0.1 f0)"), 1e-3, 1e6,
           N_("МГц")),
    ranged("--f-stop", K::number, SHARED, ANALYSIS, N_("МГц, конец развертки (3 f0)"), 1e-3, 1e6, N_("МГц")),
    ranged("--points", K::integer, SHARED, ANALYSIS, N_("число точек развертки (1001)"), 2, 100001),
    words("--model", SHARED, ANALYSIS,
          N_("board (по умолчанию): плата, как она нарисована, на краевых разъемах; lines: одни "
          "связанные линии между отводами"),
          "board lines"),
    ranged("--cs-esl-nh", K::number, SHARED, ANALYSIS,
           N_("нГн, собственная индуктивность Cs, 0..5 (типичная для корпуса: 0603 0.6, 0805 0.8, "
           "1206 1.0)"),
           0, 5, N_("нГн")),
    {"--coupled-ends", K::flag, SHARED, ANALYSIS,
     N_("модель платы: концы полосков за Cs (площадки, земляные площадки, переходные) связаны "
        "с соседними")},
    ranged("--cs-q", K::number, SHARED, ANALYSIS, N_("добротность Cs на f0, 10..100000 (идеальный Cs)"),
           10, 100000),
    file("--s2p", SHARED, ANALYSIS, N_("S-параметры готовой топологии в файл Touchstone"), ".s2p"),
    words("--touchstone-version", SHARED, ANALYSIS,
          N_("1 (по умолчанию) или 2: версия каждого файла Touchstone"), "1 2"),
    ranged("--touchstone-ref", K::number, SHARED, ANALYSIS,
           N_("Ом, 1..1000: одно опорное сопротивление портов в Touchstone 1 (R нагрузки)"), 1, 1000,
           N_("Ом")),
    // The extensions plot::format_for_path reads.
    file("--plot", SHARED, ANALYSIS, N_("АЧХ готовой топологии в файл .png, .svg или .pdf"),
         ".png .svg .pdf"),
    {"--plot-size", K::size, SHARED, ANALYSIS, N_("размер рисунка WxH, 320x200..8000x8000 (1600x1000)")},
    file("--csv", SHARED, ANALYSIS, N_("кривые АЧХ по точкам развертки в файл .csv"), ".csv"),
    file("--report", SHARED, ANALYSIS, N_("отчет о расчете одной страницей HTML (.html)"),
         ".html .htm .xhtml"),
    {"--show-response", K::flag, FORM, ANALYSIS,
     N_("показать АЧХ готовой топологии после расчета, перед эскизом")},
    {"--analyse", K::flag, DESIGN, ANALYSIS,
     N_("рассчитать АЧХ готовой топологии (раздел response в JSON)")},

    // The board for manufacture.
    {"--gerber", K::folder, SHARED, EXPORT, N_("папка для Gerber и файла сверловки")},
    file("--kicad", SHARED, EXPORT, N_("посадочное место KiCad (FILE.kicad_mod)"), ".kicad_mod"),
    file("--svg", SHARED, EXPORT, N_("чертеж в натуральную величину (SVG)"), ".svg"),
    ranged("--via-drill", K::number, SHARED, EXPORT, N_("мм, диаметр сверления переходных (0.4)"), 0.1,
           5, N_("мм")),
    ranged("--via-pitch", K::number, SHARED, EXPORT, N_("мм, шаг переходных (1.0)"), 0.2, 20, N_("мм")),
    words("--cap-size", SHARED, EXPORT, N_("корпус Cs: 0603, 0805 или 1206 (0805)"), "0603 0805 1206"),
    // Its lower bound is twice the copper-to-edge clearance (checked there).
    ranged("--margin", K::number, SHARED, EXPORT, N_("мм, поле платы вокруг меди, 1..100 (5)"), 1, 100,
           N_("мм")),

    // Standard capacitors and tolerances.
    words("--cs-series", SHARED, TOLERANCE, N_("Cs из ряда E6, E12, E24, E48, E96 или none (none)"),
          "E6 E12 E24 E48 E96 none"),
    ranged("--yield", K::integer, SHARED, TOLERANCE,
           N_("выход годных методом Монте-Карло, N плат, 1..100000"), 1, 100000),
    ranged("--yield-seed", K::integer, SHARED, TOLERANCE, N_("начальное число генератора (1)"), 0,
           4294967295.0),
    words("--yield-dist", SHARED, TOLERANCE, N_("normal (3 sigma = допуск) или uniform (normal)"),
          "normal uniform"),
    ranged("--er-tol", K::number, SHARED, TOLERANCE, N_("допуск Er, +- (0.2)"), 0, 5),
    ranged("--h-tol-pct", K::number, SHARED, TOLERANCE, N_("%, допуск толщины подложки, +- (10)"), 0, 50,
           "%"),
    ranged("--etch-tol-mm", K::number, SHARED, TOLERANCE,
           N_("мм, травление: ширины -d, зазоры +d (0.05)"), 0, 1, N_("мм")),
    ranged("--cs-tol-pf", K::number, SHARED, TOLERANCE, N_("пФ, допуск Cs (0.1 пФ или 2 %, что больше)"),
           0, 100, N_("пФ")),
    ranged("--cs-tol-pct", K::number, SHARED, TOLERANCE, N_("%, допуск Cs (вместо правила выше)"), 0, 50,
           "%"),
    ranged("--tap-tol-mm", K::number, SHARED, TOLERANCE, N_("мм, допуск положения отводов (0.2)"), 0, 10,
           N_("мм")),
    ranged("--yield-edge-pct", K::number, SHARED, TOLERANCE,
           N_("%, допуск краев полосы от ширины полосы (10)"), 0, 100, "%"),
    ranged("--yield-loss-db", K::number, SHARED, TOLERANCE, N_("дБ, допуск худшего |S21| в полосе (1)"),
           0, 100, N_("дБ")),
    {"--sensitivity", K::flag, DESIGN, TOLERANCE,
     N_("чувствительность центра и ширины полосы к размерам (таблица, раздел sensitivity в JSON)")},

    // The full-wave check.
    {"--openems", K::folder, SHARED, FULLWAVE,
     N_("папка для модели openEMS платы (board.json, run_openems.py)")},
    {"--fullwave", K::flag, SHARED, FULLWAVE,
     N_("рассчитать плату в openEMS (FDTD; минуты - часы), раздел fullwave в JSON")},
    words("--fullwave-mesh", SHARED, FULLWAVE, N_("сетка: coarse, normal (по умолчанию) или fine"),
          "coarse normal fine"),
    ranged("--fullwave-threads", K::integer, SHARED, FULLWAVE, N_("число потоков openEMS (все ядра)"), 1,
           1024),
    file("--fullwave-s2p", SHARED, FULLWAVE, N_("S-параметры расчета openEMS в файл Touchstone")),
    {"--fullwave-converge", K::flag, SHARED, FULLWAVE,
     N_("два уровня сетки и экстраполяция Ричардсона (включает --fullwave)")},
    {"--fullwave-tune", K::flag, SHARED, FULLWAVE,
     N_("до 3 расчетов openEMS; каждый уточняет модель платы, и accurate проектирует снова (включает --fullwave)")},
    ranged("--fullwave-tune-runs", K::integer, DESIGN, FULLWAVE,
           N_("число расчетов --fullwave-tune, 1..3, расчет из --fullwave-tune-from в их числе (3)"), 1,
           3),
    {"--fullwave-tune-phases", K::flag, DESIGN, FULLWAVE,
     N_("--fullwave-tune подбирает поправку и по фазам S21 и S11 (на несимметричной плате, нагруженной "
        "с одного конца, всегда)")},
    ranged("--fullwave-tune-prior", K::number, DESIGN, FULLWAVE,
           N_("дБ, вес, которым со 2-го расчета --fullwave-tune поправка держится у прежней (0 - нет)"),
           0, 30, N_("дБ")),
    file("--fullwave-tune-from", DESIGN, FULLWAVE,
         N_("первый расчет --fullwave-tune из файла Touchstone (прежний расчет openEMS или измерение этой платы)")),
    file("--layout-from", DESIGN, FULLWAVE,
         N_("не проектировать: топология из JSON прежнего расчета (--json), для анализа, экспорта и openEMS")),
    file("--correction-from", DESIGN, FULLWAVE,
         N_("accurate проектирует на поправке модели платы, извлеченной расчетом --fullwave-tune (JSON)")),
    ranged("--from-run", K::integer, DESIGN, FULLWAVE,
           N_("расчет N раздела fullwave_tune (--layout-from: по умолчанию раздел design; "
              "--correction-from: последний)"), 1, 3),
    words("--fullwave-model", SHARED, FULLWAVE,
          N_("exported (плата как на Gerber, по умолчанию) или idealised (допущения анализа)"),
          "exported idealised"),

    // `cross-section`: one cross-section of coupled strips.
    {"--widths", K::list, CROSS_SECTION, SECTION,
     N_("мм, ширины полосок слева направо через \",\", 1..8 значений (обязателен)")},
    {"--gaps", K::list, CROSS_SECTION, SECTION, N_("мм, зазоры между ними через \",\", ровно N-1 значений")},
    ranged("--thickness", K::number, CROSS_SECTION, SECTION, N_("мм, толщина подложки, 0.05..10 (1.5)"),
           0.05, 10, N_("мм")),
    ranged("--er", K::number, CROSS_SECTION, SECTION, N_("Er подложки, 1..20 (4.8)"), 1, 20),
    // Also at most 1000 h.
    ranged("--copper-um", K::number, CROSS_SECTION, SECTION,
           N_("мкм, толщина меди, 0..200 (35; 0 - полоски нулевой толщины)"), 0, 200, N_("мкм")),
    file("--json", CROSS_SECTION, OUTPUTS, N_("результат в JSON в файл (- для stdout)")),
};

}  // namespace

// The span takes its length from the array, so a new row reaches every loop over it without a
// count to update.
std::span<const OptionSpec> option_table() { return TABLE; }

std::string_view long_name(const OptionSpec& o) {
  const std::string_view n = o.name;
  const std::size_t comma = n.find(',');
  // For "-h,--help" the comma is at index 2 and the view starts at 3, giving "--help"; "--er" has
  // no comma and comes back whole. The short form must therefore come first, with a single comma.
  // The view points into the row's own name, so nothing is copied.
  return comma == std::string_view::npos ? n : n.substr(comma + 1);
}

// The match is exact and case-sensitive, and a short form is not found: "-h" gives null, "--help"
// its row. One shared bit is enough, so with several bits table order decides: "--thickness" with
// DESIGN | CROSS_SECTION gives the design row (0.5..10), not the cross-section's (0.05..10). Pass
// a single command's bit to get that command's bounds.
const OptionSpec* find_option(std::string_view name, unsigned commands) {
  for (const OptionSpec& o : TABLE)
    if ((o.commands & commands) != 0 && long_name(o) == name) return &o;
  return nullptr;
}

std::vector<std::string> option_names(unsigned commands) {
  std::vector<std::string> names;
  // Names are not made unique: for DESIGN | CROSS_SECTION, "--json" comes out twice, while
  // "--help", one row for all the commands, comes once.
  for (const OptionSpec& o : TABLE)
    if ((o.commands & commands) != 0) names.emplace_back(long_name(o));
  return names;
}

const OptionSpec& option_spec(std::string_view name) {
  // The mask leaves out CROSS_SECTION, so "--er" gives the row the form and design share, and a
  // name only cross-section takes, such as "--widths", throws. The reference points into the table
  // and stays valid for the whole run.
  if (const OptionSpec* o = find_option(name, FORM | DESIGN)) return *o;
  throw std::logic_error("no such option in the table: " + std::string(name));
}

std::string words_listed(const OptionSpec& o, const char* or_word) {
  const std::vector<std::string> words = split_words(o.words);
  std::string out;
  // The i == 0 test comes first so that a single word, both first and last, gets no separator.
  // With the default or_word, "0603 0805 1206" becomes "0603, 0805 или 1206" and "classic
  // accurate" becomes "classic или accurate". A row without words gives an empty string.
  for (std::size_t i = 0; i < words.size(); ++i)
    out += (i == 0 ? "" : i + 1 == words.size() ? or_word : ", ") + words[i];
  return out;
}

// `text` must not be null, since a string_view cannot be built from a null pointer; "" gives an
// empty list.
std::vector<std::string> split_words(const char* text) {
  std::vector<std::string> out;
  const std::string_view t = text;
  std::size_t start = 0;
  while (start < t.size()) {
    // After the last word find returns npos, which min turns into the size. Without that, end + 1
    // would wrap to 0 and the loop would start over. For ".png .svg" (size 9) the ends are 4 and
    // 9, and start goes 0, 5, 10, which stops the loop.
    const std::size_t end = std::min(t.find(' ', start), t.size());
    // Doubled, leading or trailing blanks make end equal to start and add no empty word.
    if (end > start) out.emplace_back(t.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// This list decides what is registered as well as what is shown: add_table_options visits only the
// headings returned here, so a row whose heading is missing for its command is dropped from the
// parser without an error. A heading that none of the command's rows use merely adds nothing. A
// new heading constant must be added for each command whose rows carry it.
std::vector<const char*> help_groups(Command command) {
  // The form's help begins with what it does besides the form.
  if (command == FORM) return {OTHER, METHOD, ANALYSIS, EXPORT, TOLERANCE, FULLWAVE};
  if (command == DESIGN)
    return {INPUTS, OUTPUTS, METHOD, ANALYSIS, EXPORT, TOLERANCE, FULLWAVE, OTHER};
  // Any value other than FORM or DESIGN ends here, so a new command needs its own branch above.
  return {SECTION, OUTPUTS, OTHER};
}

}  // namespace lorvexad
