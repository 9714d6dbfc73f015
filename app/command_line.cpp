#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <CLI/CLI.hpp>

#include "app/cross_section_command.h"
#include "app/design_command.h"
#include "app/design_outputs.h"
#include "app/option_manners.h"
#include "app/run_settings.h"
#include "fullwave/runner.h"
#include "i18n/tr.h"

#ifndef LORVEXAD_VERSION
#define LORVEXAD_VERSION "0.0"
#endif

namespace lorvexad {
namespace {

constexpr const char* INPUTS = "Исходные данные";
constexpr const char* OUTPUTS = "Вывод";
constexpr const char* OTHER = "Прочее";

// The options that only `design` takes: the eleven inputs and its outputs.
const char* const DESIGN_ONLY_NAMES[] = {
    "--termination", "--sections", "--response", "--ripple",    "--f-low",  "--f-high",
    "--r-load",      "--r-source", "--z-res",    "--thickness", "--length", "--out",
    "--no-out",      "--json",     "--progress", "--analyse",  "--sensitivity",
};

constexpr const char* METHOD = "Метод и подложка";
constexpr const char* ANALYSIS = "Анализ готовой топологии";
constexpr const char* EXPORT = "Плата для изготовления";
constexpr const char* TOLERANCE = "Стандартные емкости и допуски (accurate)";

void text_option(CLI::App& app, const char* name, std::optional<std::string>& to,
                 const char* what, const char* group) {
  app.add_option_function<std::string>(
         name, [&to](const std::string& v) { to = v; }, what)
      ->group(group)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// The options both ways of running take; registered on the program and on
// `design`, into the same record.
void add_shared_options(CLI::App& app, SharedOptions& o) {
  text_option(app, "--method", o.method, "classic (по умолчанию) или accurate", METHOD);
  text_option(app, "--er", o.er,
              "Er подложки, 1..20 (4.8); не 4.8 - только с --method accurate",
              METHOD);
  text_option(app, "--tand", o.tand, "tg потерь подложки, 0..0.1 (0.02)", METHOD);
  text_option(app, "--copper-um", o.copper_um, "мкм, толщина меди, 0..200 (35; 0 - идеальные полоски)", METHOD);
  text_option(app, "--min-gap", o.min_gap, "мм, наименьший зазор для accurate (0.1)", METHOD);
  text_option(app, "--max-edge-error-pct", o.max_edge_error,
              "%, допуск краев полосы для accurate, 0.5..20 (3)", METHOD);
  text_option(app, "--max-passband-dev-db", o.max_passband_dev,
              "дБ, допуск АЧХ в полосе для accurate, 0.1..3 (0.5)", METHOD);
  app.add_flag("--lossless", o.lossless, "анализ без потерь (толщина меди остается)")->group(ANALYSIS);
  text_option(app, "--f-start", o.f_start, "МГц, начало развертки (0.1 f0)", ANALYSIS);
  text_option(app, "--f-stop", o.f_stop, "МГц, конец развертки (3 f0)", ANALYSIS);
  text_option(app, "--points", o.points, "число точек развертки (1001)", ANALYSIS);
  text_option(app, "--model", o.model,
              "board (по умолчанию): плата, как она нарисована, на краевых разъемах; lines: одни "
              "связанные линии между отводами", ANALYSIS);
  text_option(app, "--cs-esl-nh", o.cs_esl_nh,
              "нГн, собственная индуктивность Cs, 0..5 (типичная для корпуса: 0603 0.6, 0805 0.8, "
              "1206 1.0)", ANALYSIS);
  text_option(app, "--cs-q", o.cs_q, "добротность Cs на f0, 10..100000 (идеальный Cs)", ANALYSIS);
  text_option(app, "--s2p", o.s2p, "S-параметры готовой топологии в файл Touchstone", ANALYSIS);
  text_option(app, "--touchstone-version", o.touchstone_version,
              "1 (по умолчанию) или 2: версия каждого файла Touchstone", ANALYSIS);
  text_option(app, "--touchstone-ref", o.touchstone_ref,
              "Ом, 1..1000: одно опорное сопротивление портов в Touchstone 1 (R нагрузки)",
              ANALYSIS);
  text_option(app, "--plot", o.plot, "АЧХ готовой топологии в файл .png, .svg или .pdf", ANALYSIS);
  text_option(app, "--plot-size", o.plot_size, "размер рисунка WxH, 320x200..8000x8000 (1600x1000)", ANALYSIS);
  text_option(app, "--csv", o.csv, "кривые АЧХ по точкам развертки в файл .csv", ANALYSIS);
  text_option(app, "--report", o.report, "отчет о расчете одной страницей HTML (.html)", ANALYSIS);
  text_option(app, "--gerber", o.gerber, "папка для Gerber и файла сверловки", EXPORT);
  text_option(app, "--kicad", o.kicad, "посадочное место KiCad (FILE.kicad_mod)", EXPORT);
  text_option(app, "--svg", o.svg, "чертеж в натуральную величину (SVG)", EXPORT);
  text_option(app, "--via-drill", o.via_drill, "мм, диаметр сверления переходных (0.4)", EXPORT);
  text_option(app, "--via-pitch", o.via_pitch, "мм, шаг переходных (1.0)", EXPORT);
  text_option(app, "--cap-size", o.cap_size, "корпус Cs: 0603, 0805 или 1206 (0805)", EXPORT);
  text_option(app, "--margin", o.margin, "мм, поле платы вокруг меди, 1..100 (5)", EXPORT);
  text_option(app, "--cs-series", o.cs_series, "Cs из ряда E6, E12, E24, E48, E96 или none (none)", TOLERANCE);
  text_option(app, "--yield", o.yield, "выход годных методом Монте-Карло, N плат, 1..100000", TOLERANCE);
  text_option(app, "--yield-seed", o.yield_seed, "начальное число генератора (1)", TOLERANCE);
  text_option(app, "--yield-dist", o.yield_dist, "normal (3 sigma = допуск) или uniform (normal)", TOLERANCE);
  text_option(app, "--er-tol", o.er_tol, "допуск Er, +- (0.2)", TOLERANCE);
  text_option(app, "--h-tol-pct", o.h_tol_pct, "%, допуск толщины подложки, +- (10)", TOLERANCE);
  text_option(app, "--etch-tol-mm", o.etch_tol_mm, "мм, травление: ширины -d, зазоры +d (0.05)", TOLERANCE);
  text_option(app, "--cs-tol-pf", o.cs_tol_pf, "пФ, допуск Cs (0.1 пФ или 2 %, что больше)", TOLERANCE);
  text_option(app, "--cs-tol-pct", o.cs_tol_pct, "%, допуск Cs (вместо правила выше)", TOLERANCE);
  text_option(app, "--tap-tol-mm", o.tap_tol_mm, "мм, допуск положения отводов (0.2)", TOLERANCE);
  text_option(app, "--yield-edge-pct", o.yield_edge_pct, "%, допуск краев полосы от ширины полосы (10)", TOLERANCE);
  text_option(app, "--yield-loss-db", o.yield_loss_db, "дБ, допуск худшего |S21| в полосе (1)", TOLERANCE);
  add_fullwave_options(app, o.fullwave);
}

void russian_labels(CLI::App& app) {
  auto f = app.get_formatter();
  f->label("Usage", "Запуск");
  f->label("OPTIONS", "ПАРАМЕТРЫ");
  f->label("SUBCOMMAND", "КОМАНДА");
  f->label("SUBCOMMANDS", "КОМАНДА");
  f->label("REQUIRED", "(обязателен)");
  f->label("TEXT", "");
  f->column_width(26);
}

const char* const TOP_FOOTER =
    "\nДва способа запуска:\n"
    "  lorvexad                  форма на весь экран терминала (80x25, UTF-8): одиннадцать\n"
    "                            вопросов, файл результатов lorvexad.txt и эскиз фильтра\n"
    "  lorvexad design ...       один расчет по параметрам командной строки, без терминала;\n"
    "                            подробнее: lorvexad design --help\n"
    "\nЧисла - с точкой или с запятой (--er 3,55 - то же, что 3.55); слова - в любом\n"
    "регистре (--method Accurate).\n"
    "\nКоды выхода design: 0 расчет выполнен, 2 ошибка в параметрах, 3 расчет остановлен,\n"
    "4 файл не записан.\n";

const char* const DESIGN_FOOTER =
    "\nЧисла - с точкой или с запятой (--f-low 900,5 - то же, что 900.5); слова - в любом\n"
    "регистре (--method Accurate, --response c).\n"
    "\nПример:\n"
    "  lorvexad design --termination 2 --sections 3 --response C --ripple 0.5 \\\n"
    "                  --f-low 900 --f-high 1100 --json -\n"
    "\nПолноволновая проверка (openEMS 0.0.35, пакеты openems и python3-openems):\n"
    "  --openems DIR пишет модель платы как на Gerber; запуск вручную:\n"
    "  /usr/bin/python3 DIR/run_openems.py --threads 4 --progress (Touchstone в DIR).\n"
    "  --fullwave считает ее сам: от минут (coarse) до часов (normal, fine);\n"
    "  --fullwave-converge - два уровня сетки подряд. Модель: медь листами,\n"
    "  переходные - металл по сверлению, Cs как R || C между площадками, порты\n"
    "  на краях платы, граница Мура; без ESL Cs (--cs-esl-nh 0), корпуса, маски\n"
    "  и разъемов. Подробнее: docs/FULLWAVE.md.\n"
    "\nКоды выхода: 0 расчет выполнен, 2 ошибка в параметрах (ничего не записано),\n"
    "3 расчет остановлен (сообщение в stderr, файл результатов не записан;\n"
    "также неудачный расчет openEMS), 4 файл не записан.\n";

// Every long option name `app` takes ("--f-low", ...).
std::vector<std::string> option_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app.get_options())
    for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
  return names;
}

// The first argument that no option took, and what to say about it; a
// misspelled option gets the nearest of `names`.
std::string unknown_argument(const std::vector<std::string>& rest, bool in_design,
                             const std::vector<std::string>& names) {
  const std::string& arg = rest.front();
  if (!in_design) {
    for (const char* name : DESIGN_ONLY_NAMES) {
      if (arg == name || arg.rfind(std::string(name) + "=", 0) == 0)
        return "lorvexad: " + i18n::format(i18n::tr("параметр %s задается только с командой design"),
                                           arg.c_str());
    }
  }
  if (in_design && (arg == "--show-response" || arg.rfind("--show-response=", 0) == 0))
    return std::string("lorvexad design: ") +
           i18n::tr("параметр --show-response - для формы; здесь --analyse или --plot");
  if (!arg.empty() && arg[0] == '-') {
    std::string m = std::string(in_design ? "lorvexad design" : "lorvexad") +
                    ": " + i18n::format(i18n::tr("неизвестный параметр %s"), arg.c_str());
    if (const auto near = nearest_name(arg, names))
      m += "; " + i18n::format(i18n::tr("может быть, %s?"), near->c_str());
    return m;
  }
  return std::string(in_design ? "lorvexad design" : "lorvexad") +
         ": " + i18n::format(i18n::tr("лишний аргумент %s"), arg.c_str());
}

// EXIT_OK once standard output has taken everything written to it, else
// EXIT_WRITE_FAILED with the system's reason.
int stdout_written(const CliIo& io) {
  const int err = io.out_error ? io.out_error() : 0;
  if (err == 0) return EXIT_OK;
  io.err(std::string("lorvexad: ") + i18n::tr("стандартный вывод не записан: ") + std::strerror(err) +
         " " + i18n::format(i18n::tr("(ошибка %d)"), err) + "\n");
  return EXIT_WRITE_FAILED;
}

}  // namespace

const char* program_version() { return LORVEXAD_VERSION; }

bool parse_command_line(int argc, const char* const* argv, CommandLine& cl,
                        std::string& message) {
  // "--" would end the options; no argument is taken after it.
  bool design_seen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "design" && !design_seen) design_seen = true;
    if (arg == "--") {
      message = std::string(design_seen ? "lorvexad design" : "lorvexad") +
                ": " + i18n::tr("после -- ничего не принимается");
      return false;
    }
  }
  CLI::App app{"lorvexad " LORVEXAD_VERSION
               " - расчет полосового гребенчатого МПЛ-фильтра: классический метод - на\n"
               "стеклотекстолите (Er = 4.8), точный (--method accurate) - на подложке с Er из --er.",
               "lorvexad"};
  russian_labels(app);
  app.set_help_flag();
  app.allow_extras();
  app.footer(TOP_FOOTER);
  bool help = false, version = false;
  app.add_flag("-h,--help", help, "показать эту справку и выйти")->group(OTHER);
  app.add_flag("--version", version, "показать версию и выйти")->group(OTHER);
  add_shared_options(app, cl.shared);
  app.add_flag("--show-response", cl.shared.show_response,
               "показать АЧХ готовой топологии после расчета, перед эскизом")
      ->group(ANALYSIS);

  // Listed here; run_command_line hands it its arguments before this parse.
  app.add_subcommand(CROSS_SECTION_COMMAND, CROSS_SECTION_SUMMARY)->group("Команды");
  CLI::App* design = app.add_subcommand("design", "один расчет по параметрам, без терминала");
  design->group("Команды");
  design->set_help_flag();
  design->allow_extras();
  design->footer(DESIGN_FOOTER);
  bool design_help = false;
  DesignArgs& d = cl.design;
  auto text = [&](const char* name, std::optional<std::string>& to, const char* what,
                  const char* group) { text_option(*design, name, to, what, group); };
  text("--termination", d.termination, "2 - нагрузка с обоих концов, 1 - с одного (обязателен)", INPUTS);
  text("--sections", d.sections, "N, число звеньев, 2..8 (обязателен)", INPUTS);
  text("--response", d.response, "B - Баттерворт, C - Чебышев (обязателен)", INPUTS);
  text("--ripple", d.ripple, "DB, неравномерность, больше 0 и до 10 (только C; 1.0)", INPUTS);
  text("--f-low", d.f_low, "МГц, нижняя частота полосы, 30..5000 (обязателен)", INPUTS);
  text("--f-high", d.f_high, "МГц, верхняя частота, выше нижней, до 5000 (обязателен)", INPUTS);
  text("--r-load", d.r_load, "Ом, сопротивление нагрузки, 5..377 (50)", INPUTS);
  text("--r-source", d.r_source, "Ом, сопротивление источника, 5..377 (обязателен при 1)", INPUTS);
  text("--z-res", d.z_res, "Ом, волновое Z резонаторов, 10..150 (37.5)", INPUTS);
  text("--thickness", d.thickness, "мм, толщина подложки, 0.5..10 (1.5)", INPUTS);
  text("--length", d.length,
       "мм, длина резонаторов, от 3 до 1.5 предложенной (предложенная: 1/8 волны в линии)", INPUTS);
  text("--out", d.out, "файл результатов (lorvexad.txt; - для stdout)", OUTPUTS);
  design->add_flag("--no-out", d.no_out, "не записывать файл результатов")->group(OUTPUTS);
  text("--json", d.json, "все величины в JSON в файл (- для stdout)", OUTPUTS);
  design->add_flag("--progress", d.progress, "строки подбора зазоров в stderr")->group(OUTPUTS);
  add_shared_options(*design, cl.shared);
  design->add_flag("--analyse", cl.shared.analyse,
                   "рассчитать АЧХ готовой топологии (раздел response в JSON)")
      ->group(ANALYSIS);
  design->add_flag("--sensitivity", cl.shared.sensitivity,
                   "чувствительность центра и ширины полосы к размерам (таблица, раздел sensitivity в JSON)")
      ->group(TOLERANCE);
  design->add_flag("-h,--help", design_help, "показать эту справку и выйти")->group(OTHER);
  russian_labels(*design);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // "--sections: 1 required TEXT missing": an option given without its value.
    const std::string what = e.what();
    const std::string name = what.substr(0, what.find(':'));
    message = std::string(design->parsed() ? "lorvexad design" : "lorvexad") + ": " +
              i18n::format(i18n::tr("параметру %s нужно значение"), name.c_str());
    return false;
  } catch (const CLI::ParseError& e) {
    message = std::string("lorvexad: ") +
              i18n::format(i18n::tr("ошибка в командной строке (%s)"), e.what());
    return false;
  }

  const bool in_design = design->parsed();
  if (in_design ? design_help : help) {
    cl.mode = Mode::help;
    cl.help_text = in_design ? design->help("lorvexad") : app.help();
    return true;
  }
  if (version && !in_design) {
    cl.mode = Mode::version;
    return true;
  }
  if (in_design && !design->remaining().empty()) {
    message = unknown_argument(design->remaining(), true, option_names(*design));
    return false;
  }
  if (!app.remaining().empty()) {
    std::vector<std::string> names = option_names(app);
    names.insert(names.end(), std::begin(DESIGN_ONLY_NAMES), std::end(DESIGN_ONLY_NAMES));
    message = unknown_argument(app.remaining(), false, names);
    return false;
  }
  cl.mode = in_design ? Mode::design : Mode::form;
  return true;
}

CliIo stdio_io() {
  // The first failed write to standard output (a full device, a closed
  // descriptor, a pipe nobody reads), kept for out_error.
  static int stdout_errno = 0;
  return CliIo{
      [](std::string_view t) {
        errno = 0;
        if ((std::fwrite(t.data(), 1, t.size(), stdout) != t.size() || std::fflush(stdout) != 0) &&
            stdout_errno == 0)
          stdout_errno = errno != 0 ? errno : EIO;
      },
      [](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); },
      [] {
        errno = 0;
        if (std::fflush(stdout) != 0 && stdout_errno == 0) stdout_errno = errno != 0 ? errno : EIO;
        return stdout_errno;
      },
  };
}

int run_command_line(int argc, const char* const* argv, const CliIo& io,
                     const std::function<int(const RunSettings&)>& run_form_program) {
  i18n::init();
  if (argc > 1 && std::string_view(argv[1]) == CROSS_SECTION_COMMAND) {
    const int code = run_cross_section_command(argc - 1, argv + 1, io);
    // Its text on standard output (the help, the figures) must have gone out.
    return code == EXIT_OK ? stdout_written(io) : code;
  }
  CommandLine cl;
  std::string message;
  RunSettings settings;
  const bool parsed = parse_command_line(argc, argv, cl, message);
  if (parsed && (cl.mode == Mode::design || cl.mode == Mode::form) &&
      !settings_from_options(cl.shared, cl.mode == Mode::form, settings, message)) {
    if (cl.mode == Mode::design) message.insert(std::string("lorvexad").size(), " design");
    io.err(message + "\n");
    return EXIT_USAGE;
  }
  if (!parsed) {
    io.err(message + "\n");
    io.err(std::string(i18n::tr("Справка: ")) +
           (message.rfind("lorvexad design", 0) == 0 ? "lorvexad design --help\n" : "lorvexad --help\n"));
    return EXIT_USAGE;
  }
  // The full-wave engine needs python3-openems before anything is designed.
  if ((cl.mode == Mode::design || cl.mode == Mode::form) && settings.fullwave.run) {
    if (const std::string why = fullwave::openems_missing(); !why.empty()) {
      io.err(std::string(cl.mode == Mode::design ? "lorvexad design" : "lorvexad") +
             ": " + i18n::tr("полноволновый расчет невозможен: ") + why + "\n");
      return EXIT_USAGE;
    }
  }
  switch (cl.mode) {
    case Mode::help:
      io.out(cl.help_text);
      return stdout_written(io);
    case Mode::version:
      io.out(std::string("lorvexad ") + program_version() + "\n");
      return stdout_written(io);
    case Mode::design:
      return run_design_command(cl.design, settings, io);
    case Mode::form:
      break;
  }
  {
    // The files the options name, checked before the terminal is touched
    // (the check's temporaries go again); each cycle then writes them whole.
    OutputSet outputs;
    add_shared_outputs(outputs, settings);
    if (const int code = check_outputs(outputs, "lorvexad: ", io); code != EXIT_OK) return code;
  }
  return run_form_program(settings);
}

}  // namespace lorvexad
