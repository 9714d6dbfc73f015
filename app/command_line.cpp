/*
 * Turns argv into one of five runs: the help, the version, the cross-section command, a single
 * design or the form. run_command_line hands cross-section its arguments first; otherwise
 * parse_command_line fills a CommandLine with the texts as typed, settings_from_options checks the
 * shared ones, and the mode picks the run. target_of ties an option's name to the field it fills.
 * The parsing functions only compose a refusal; run_command_line prints it and returns EXIT_USAGE.
 * Output goes through CliIo, whose stdio form remembers the first failed write, so that a lost
 * help text does not end in EXIT_OK.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <CLI/CLI.hpp>

#include "app/cross_section_command.h"
#include "app/design_command.h"
#include "app/design_outputs.h"
#include "app/option_manners.h"
#include "app/option_parser.h"
#include "app/run_settings.h"
#include "fullwave/runner.h"
#include "i18n/tr.h"

#ifndef LORVEXAD_VERSION
// Used when the build defines no version. It has to be a string literal, since it is joined to the
// literals beside it below.
#define LORVEXAD_VERSION "0.0"
#endif

namespace lorvexad {
namespace {

// Where each option of the table goes: the shared options, the full-wave
// ones and design's own.
OptionTarget target_of(std::string_view name, CommandLine& cl, bool& help, bool& version) {
  SharedOptions& o = cl.shared;
  FullwaveArgs& w = o.fullwave;
  DesignArgs& d = cl.design;
  using T = std::optional<std::string>*;
  // Options with a value, kept as typed. The pointers lead into cl, so cl has to stay in place
  // until the parse is over.
  const std::pair<const char*, T> texts[] = {
      {"--termination", &d.termination}, {"--sections", &d.sections},
      {"--response", &d.response},       {"--ripple", &d.ripple},
      {"--f-low", &d.f_low},             {"--f-high", &d.f_high},
      {"--r-load", &d.r_load},           {"--r-source", &d.r_source},
      {"--z-res", &d.z_res},             {"--thickness", &d.thickness},
      {"--length", &d.length},           {"--out", &d.out},
      {"--json", &d.json},               {"--method", &o.method},
      {"--er", &o.er},                   {"--tand", &o.tand},
      {"--copper-um", &o.copper_um},     {"--min-gap", &o.min_gap},
      {"--max-edge-error-pct", &o.max_edge_error},
      {"--max-passband-dev-db", &o.max_passband_dev},
      {"--f-start", &o.f_start},         {"--f-stop", &o.f_stop},
      {"--points", &o.points},           {"--model", &o.model},
      {"--cs-esl-nh", &o.cs_esl_nh},     {"--cs-q", &o.cs_q},
      {"--s2p", &o.s2p},                 {"--touchstone-version", &o.touchstone_version},
      {"--touchstone-ref", &o.touchstone_ref},
      {"--plot", &o.plot},               {"--plot-size", &o.plot_size},
      {"--csv", &o.csv},                 {"--report", &o.report},
      {"--gerber", &o.gerber},           {"--kicad", &o.kicad},
      {"--svg", &o.svg},                 {"--via-drill", &o.via_drill},
      {"--via-pitch", &o.via_pitch},     {"--cap-size", &o.cap_size},
      {"--margin", &o.margin},           {"--cs-series", &o.cs_series},
      {"--yield", &o.yield},             {"--yield-seed", &o.yield_seed},
      {"--yield-dist", &o.yield_dist},   {"--er-tol", &o.er_tol},
      {"--h-tol-pct", &o.h_tol_pct},     {"--etch-tol-mm", &o.etch_tol_mm},
      {"--cs-tol-pf", &o.cs_tol_pf},     {"--cs-tol-pct", &o.cs_tol_pct},
      {"--tap-tol-mm", &o.tap_tol_mm},   {"--yield-edge-pct", &o.yield_edge_pct},
      {"--yield-loss-db", &o.yield_loss_db},
      {"--openems", &w.openems},         {"--fullwave-mesh", &w.mesh},
      {"--fullwave-threads", &w.threads}, {"--fullwave-s2p", &w.s2p},
      {"--fullwave-model", &w.model},    {"--fullwave-tune-from", &w.tune_from},
      {"--fullwave-tune-runs", &w.tune_runs}, {"--fullwave-tune-prior", &w.tune_prior},
      {"--layout-from", &d.layout_from}, {"--correction-from", &d.correction_from},
      {"--from-run", &d.from_run},
  };
  // Options without a value. help and version are the caller's variables, because the program and
  // its design command each keep a pair of their own.
  const std::pair<const char*, bool*> flags[] = {
      {"--help", &help},
      {"--version", &version},
      {"--no-out", &d.no_out},
      {"--progress", &d.progress},
      {"--lossless", &o.lossless},
      {"--coupled-ends", &o.coupled_ends},
      {"--show-response", &o.show_response},
      {"--analyse", &o.analyse},
      {"--sensitivity", &o.sensitivity},
      {"--fullwave", &w.run},
      {"--fullwave-converge", &w.converge},
      {"--fullwave-tune", &w.tune},      {"--fullwave-tune-phases", &w.tune_phases},
  };
  for (const auto& [n, to] : texts)
    if (name == n) return {to, nullptr};
  for (const auto& [n, to] : flags)
    if (name == n) return {nullptr, to};
  // Both pointers null: no field belongs to this name. A new option needs a row in one of the two
  // lists above to have somewhere to go.
  return {};
}

// The exit codes in this text and the next repeat the EXIT_ constants of the header (0, 2, 3, 4)
// and have to change with them.
const char* const TOP_FOOTER = N_(
    "\nДва способа запуска:\n"
    "  lorvexad                  форма на весь экран терминала (80x25, UTF-8): одиннадцать\n"
    "                            вопросов, файл результатов lorvexad.txt и эскиз фильтра\n"
    "  lorvexad design ...       один расчет по параметрам командной строки, без терминала;\n"
    "                            подробнее: lorvexad design --help\n"
    "\nЧисла - с точкой или с запятой (--er 3,55 - то же, что 3.55); слова - в любом\n"
    "регистре (--method Accurate). В списках cross-section (--widths, --gaps) запятая\n"
    "разделяет значения, а десятичная - только точка: --widths 2,5 - две полоски.\n"
    "\nКоды выхода design: 0 расчет выполнен, 2 ошибка в параметрах, 3 расчет остановлен,\n"
    "4 файл не записан.\n");

const char* const DESIGN_FOOTER = N_(
    "\nЧисла - с точкой или с запятой (--f-low 900,5 - то же, что 900.5); слова - в любом\n"
    "регистре (--method Accurate, --response c).\n"
    "\nПример:\n"
    "  lorvexad design --termination 2 --sections 3 --response C --ripple 0.5 \\\n"
    "                  --f-low 900 --f-high 1100 --json -\n"
    "\nПолноволновая проверка (openEMS 0.0.35, пакеты openems и python3-openems):\n"
    "  --openems DIR пишет модель платы как на Gerber; запуск вручную:\n"
    "  /usr/bin/python3 DIR/run_openems.py --threads 4 --progress (Touchstone в DIR).\n"
    "  --fullwave считает ее сам: плата 1-2 ГГц на 5 потоках - 8-10 минут (coarse),\n"
    "  15-20 минут (normal), большие платы ниже 1 ГГц и сетка fine - до часов;\n"
    "  --fullwave-converge - два уровня сетки подряд, --fullwave-tune - до трех\n"
    "  расчетов: каждый уточняет модель платы (связи, емкости концов, отводы),\n"
    "  и accurate проектирует снова. Ctrl-C останавливает openEMS и убирает его\n"
    "  папку. Модель: медь листами, переходные - металл по сверлению, Cs как\n"
    "  R || C между площадками, порты на краях платы, граница Мура; без ESL Cs\n"
    "  (--cs-esl-nh 0), корпуса, маски и разъемов. Подробнее: docs/FULLWAVE.md.\n"
    "\nКоды выхода: 0 расчет выполнен, 2 ошибка в параметрах (ничего не записано),\n"
    "3 расчет остановлен (сообщение в stderr, файл результатов не записан;\n"
    "также неудачный расчет openEMS), 4 файл не записан.\n");

// Kept untranslated here: the parser is built with it as it stands, and the translated text takes
// its place only when the program's own help is to be shown.
const char* const PROGRAM_SUMMARY = N_(
    "расчет полосового гребенчатого МПЛ-фильтра: классический метод - на\n"
    "стеклотекстолите (Er = 4.8), точный (--method accurate) - на подложке с Er из --er.");
const char* const COMMANDS = N_("Команды");

// The first argument that no option took, and what to say about it; a
// misspelled option gets the nearest of `names`.
std::string unknown_argument(const std::vector<std::string>& rest, bool in_design,
                             const std::vector<std::string>& names) {
  // rest must hold at least one argument; only the first is reported. For the lookup the text from
  // '=' on is cut, so --er=3.5 is sought as --er. Without a '=' find gives npos, and substr keeps
  // the whole argument.
  const std::string& arg = rest.front();
  const std::string_view name = std::string_view(arg).substr(0, arg.find('='));
  // The name is right but the command is missing: an option that design has and the form lacks.
  // This comes before the general refusal, which would call it unknown.
  if (!in_design && find_option(name, DESIGN) && !find_option(name, FORM))
    return "lorvexad: " + i18n::format(i18n::tr("параметр %s задается только с командой design"),
                                       arg.c_str());
  // rfind with position 0 tests how the argument begins, so --show-response=1 is caught as well as
  // the bare name. The user is pointed to the options that do this job under design.
  if (in_design && (arg == "--show-response" || arg.rfind("--show-response=", 0) == 0))
    return std::string("lorvexad design: ") +
           i18n::tr("параметр --show-response - для формы; здесь --analyse или --plot");
  if (!arg.empty() && arg[0] == '-') {
    std::string m = std::string(in_design ? "lorvexad design" : "lorvexad") +
                    ": " + i18n::format(i18n::tr("неизвестный параметр %s"), arg.c_str());
    // nearest_name may find nothing close enough; the message then ends without a suggestion.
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
  // out_error may be unset, as it is by default in CliIo; that counts as no error.
  const int err = io.out_error ? io.out_error() : 0;
  if (err == 0) return EXIT_OK;
  io.err(std::string("lorvexad: ") + i18n::tr("стандартный вывод не записан: ") + std::strerror(err) +
         " " + i18n::format(i18n::tr("(ошибка %d)"), err) + "\n");
  return EXIT_WRITE_FAILED;
}

}  // namespace

const char* program_version() { return LORVEXAD_VERSION; }

// The scan for "--" comes first, then both parsers are set up and run, and the results are read in
// a fixed order: help, version, leftover arguments, mode. On false cl.mode has not been set, so a
// caller can't tell from it which command was meant.
bool parse_command_line(int argc, const char* const* argv, CommandLine& cl,
                        std::string& message) {
  // "--" would end the options; no argument is taken after it.
  bool design_seen = false;
  // Looks at argv before CLI11 does, for which "--" has a meaning of its own. An option's value is
  // not spared: --out -- is refused too. design_seen only chooses the name in the message, so
  // "design --" is answered as design and "-- design" as the program.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "design" && !design_seen) design_seen = true;
    if (arg == "--") {
      message = std::string(design_seen ? "lorvexad design" : "lorvexad") +
                ": " + i18n::tr("после -- ничего не принимается");
      return false;
    }
  }
  CLI::App app{std::string("lorvexad " LORVEXAD_VERSION " - ") + PROGRAM_SUMMARY, "lorvexad"};
  russian_labels(app);
  // Called without a name, this removes the help flag CLI11 adds by itself. --help is then an
  // option of the table like the others, and its flag is read after the parse.
  app.set_help_flag();
  // Unknown arguments are collected in remaining() instead of ending the parse with an exception,
  // so unknown_argument can word the refusal.
  app.allow_extras();
  app.footer(TOP_FOOTER);
  // Two pairs, so that --help given to the program and --help given to design are told apart after
  // the parse.
  bool help = false, version = false, design_help = false, design_version = false;
  add_table_options(app, FORM, [&](std::string_view name) {
    return target_of(name, cl, help, version);
  });

  // Listed here; run_command_line hands it its arguments before this parse.
  app.add_subcommand(CROSS_SECTION_COMMAND, CROSS_SECTION_SUMMARY)->group(COMMANDS);
  CLI::App* design = app.add_subcommand("design", N_("один расчет по параметрам, без терминала"));
  design->group(COMMANDS);
  design->set_help_flag();
  design->allow_extras();
  design->footer(DESIGN_FOOTER);
  add_table_options(*design, DESIGN, [&](std::string_view name) {
    return target_of(name, cl, design_help, design_version);
  });
  russian_labels(*design);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // "--sections: 1 required TEXT missing": an option given without its value.
    const std::string what = e.what();
    // The option's name is what stands before the first colon; the rest of the library's English
    // text is dropped.
    const std::string name = what.substr(0, what.find(':'));
    message = std::string(design->parsed() ? "lorvexad design" : "lorvexad") + ": " +
              i18n::format(i18n::tr("параметру %s нужно значение"), name.c_str());
    return false;
  } catch (const CLI::ParseError& e) {
    // ArgumentMismatch is a ParseError as well, so its handler has to stand before this one, or it
    // would never be reached.
    message = std::string("lorvexad: ") +
              i18n::format(i18n::tr("ошибка в командной строке (%s)"), e.what());
    return false;
  }

  const bool in_design = design->parsed();
  // Help is settled before version and before the leftovers: an unknown argument beside --help
  // does not keep the text from being shown. An option without its value does, because the parse
  // has already failed by then.
  if (in_design ? design_help : help) {
    cl.mode = Mode::help;
    CLI::App& shown = in_design ? *design : app;
    translate_help(shown);
    if (!in_design)
      app.description(std::string("lorvexad " LORVEXAD_VERSION " - ") + i18n::tr(PROGRAM_SUMMARY));
    // The argument puts the program's name before the command's own in the usage line, which then
    // reads "lorvexad design".
    cl.help_text = in_design ? design->help("lorvexad") : app.help();
    return true;
  }
  if (version && !in_design) {
    cl.mode = Mode::version;
    return true;
  }
  // design's leftovers are compared with design's names alone, so the suggestion is an option that
  // this command takes.
  if (in_design && !design->remaining().empty()) {
    message = unknown_argument(design->remaining(), true, option_names(DESIGN));
    return false;
  }
  if (!app.remaining().empty()) {
    // Here the names of both are searched: a misspelled design option typed without the word
    // design still gets its nearest name.
    message = unknown_argument(app.remaining(), false, option_names(FORM | DESIGN));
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
        // fwrite and fflush need not set errno when they fail. Clearing it first keeps an older
        // error from being reported, and a 0 left after a failure is replaced by EIO, since 0
        // would read as success.
        errno = 0;
        // Each text is flushed at once, so a failure shows at the write that caused it; the flush
        // is skipped when fwrite already fell short. The test of stdout_errno lets a later failure
        // leave the first one in place.
        if ((std::fwrite(t.data(), 1, t.size(), stdout) != t.size() || std::fflush(stdout) != 0) &&
            stdout_errno == 0)
          stdout_errno = errno != 0 ? errno : EIO;
      },
      [](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); },
      [] {
        // A last flush, under the same rules as a write, before the kept error is returned.
        errno = 0;
        if (std::fflush(stdout) != 0 && stdout_errno == 0) stdout_errno = errno != 0 ? errno : EIO;
        return stdout_errno;
      },
  };
}

int run_command_line(int argc, const char* const* argv, const CliIo& io,
                     const std::function<int(const RunSettings&)>& run_form_program) {
  // The locale is read on the first text shown (the form and --version
  // show none, and read nothing), and before any thread of a computation
  // starts: reading it may set LANGUAGE.
  if (argc > 1 && std::string_view(argv[1]) == CROSS_SECTION_COMMAND) {
    i18n::init();
    // One argument is dropped from the front, so the command's own name becomes its argv[0], the
    // place a parser passes over as the program's name.
    const int code = run_cross_section_command(argc - 1, argv + 1, io);
    // Its text on standard output (the help, the figures) must have gone out.
    return code == EXIT_OK ? stdout_written(io) : code;
  }
  CommandLine cl;
  std::string message;
  RunSettings settings;
  // The option values are checked only for a design or the form, so a bad value beside --help or
  // --version is not refused here.
  const bool parsed = parse_command_line(argc, argv, cl, message);
  if (parsed && (cl.mode == Mode::design || cl.mode == Mode::form) &&
      !settings_from_options(cl.shared, cl.mode == Mode::form, settings, message)) {
    // The settings' messages begin with the program's name, and " design" is inserted after its 8
    // characters: "lorvexad: ..." becomes "lorvexad design: ...". A message shorter than the name
    // would make insert throw.
    if (cl.mode == Mode::design) message.insert(std::string("lorvexad").size(), " design");
    io.err(message + "\n");
    return EXIT_USAGE;
  }
  if (!parsed) {
    io.err(message + "\n");
    // Which help to recommend is read from the start of the message, because a failed parse leaves
    // the mode at its default.
    io.err(std::string(i18n::tr("Справка: ")) +
           (message.rfind("lorvexad design", 0) == 0 ? "lorvexad design --help\n" : "lorvexad --help\n"));
    return EXIT_USAGE;
  }
  // The full-wave engine needs python3-openems before anything is designed.
  if ((cl.mode == Mode::design || cl.mode == Mode::form) && settings.fullwave.run) {
    // The answer is the reason in words, and empty when nothing is missing. It is asked for only
    // with a full-wave run, so other designs don't depend on openEMS.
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
      // Design texts may be shown from here on, so the locale is read before the computation
      // begins.
      i18n::init();
      return run_design_command(cl.design, settings, io);
    case Mode::form:
      break;
  }
  {
    // The files the options name, checked before the terminal is touched
    // (the check's temporaries go again); each cycle then writes them whole.
    OutputSet outputs;
    add_shared_outputs(outputs, settings);
    // A file that can't be written ends the program here with the check's code, before the form
    // has taken any input.
    if (const int code = check_outputs(outputs, "lorvexad: ", io); code != EXIT_OK) return code;
  }
  return run_form_program(settings);
}

}  // namespace lorvexad
