#include "app/design_command.h"

#include <charconv>
#include <cstdio>

#include <unistd.h>

#include "accurate/accurate.h"
#include "analysis/board_model.h"
#include "analysis/touchstone.h"
#include "app/accurate_step.h"
#include "app/analysis_step.h"
#include "app/design_json.h"
#include "app/design_outputs.h"
#include "app/export_step.h"
#include "app/fullwave_step.h"
#include "app/fullwave_tune.h"
#include "app/layout_file.h"
#include "app/option_manners.h"
#include "app/option_table.h"
#include "app/run_settings.h"
#include "app/progress_window.h"
#include "app/response_outputs.h"
#include "app/results_file.h"
#include "app/tolerance_step.h"
#include "design/engine.h"
#include "i18n/tr.h"

namespace lorvexad {
namespace {

using i18n::tr;

constexpr std::string_view PREFIX = "lorvexad design: ";

// The gap search's lines, kept for the JSON and, with --progress, written
// to standard error as the form's window shows them.
class CommandLineProgress : public GapProgress {
 public:
  CommandLineProgress(const CliIo& io, bool echo) : io_(io), echo_(echo) {}
  void target(int pair, double c_mut, double c_target) override {
    if (static_cast<int>(trials.size()) < pair) trials.resize(static_cast<std::size_t>(pair));
    if (echo_) io_.err(gap_target_line(c_mut, c_target) + "\n");
  }
  void trial(int pair, double sh) override {
    trials[static_cast<std::size_t>(pair - 1)].push_back(sh);
    if (echo_) io_.err(gap_trial_line(sh) + "\n");
  }
  GapTrials trials;

 private:
  const CliIo& io_;
  bool echo_;
};

// The full-wave runs' progress on standard error: every report as a line
// with --progress, one line rewritten in place on a terminal.
FullwaveProgressSink fullwave_sink(bool lines, const CliIo& io) {
  if (lines) return [&io](const std::string& l) { io.err(l + "\n"); };
  if (::isatty(2) == 1) return [&io](const std::string& l) { io.err("\r" + l + "\x1b[K"); };
  return {};
}

// Lines that stay: after a terminal's rewritten progress line, on a line of
// their own; with --progress, as its lines are.
FullwaveProgressSink lasting_lines(bool lines, const CliIo& io) {
  if (lines) return [&io](const std::string& l) { io.err("lorvexad: " + l + "\n"); };
  if (::isatty(2) == 1) return [&io](const std::string& l) { io.err("\rlorvexad: " + l + "\x1b[K\n"); };
  return {};
}

// Ends the line a terminal's progress rewrote.
void end_progress_line(bool lines, const CliIo& io) {
  if (!lines && ::isatty(2) == 1) io.err("\n");
}

std::string fullwave_touchstone_comment(const DesignState& s, const RunSettings& settings) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "lorvexad %s: %d-section comb-line, %g..%g MHz, openEMS 0.0.35 FDTD, mesh %s\n"
                "port 1 excited: S12 = S21 (reciprocity), S22 = S11",
                program_version(), s.n_sections, s.f_low_mhz, s.f_high_mhz,
                fullwave::mesh_level_name(settings.fullwave.mesh));
  return buf;
}

}  // namespace

namespace {

// --layout-from, --correction-from and --from-run checked and the file read;
// nothing when neither is given. False with the refusal in `message`.
bool read_from_file(const DesignArgs& args, const RunSettings& settings, std::optional<LayoutFile>& file,
                    std::string& message) {
  if (args.layout_from && args.correction_from) {
    message = std::string(PREFIX) + tr("--layout-from и --correction-from вместе невозможны");
    return false;
  }
  if (args.from_run && !args.layout_from && !args.correction_from) {
    message = std::string(PREFIX) +
              i18n::format(tr("%s задается только с --layout-from или --correction-from"), "--from-run");
    return false;
  }
  if (!args.layout_from && !args.correction_from) return true;
  const char* option = args.layout_from ? "--layout-from" : "--correction-from";
  if (settings.fullwave.tune) {
    message = std::string(PREFIX) + i18n::format(tr("%s и --fullwave-tune вместе невозможны"), option);
    return false;
  }
  if (args.layout_from && args.out) {
    message = std::string(PREFIX) + tr("--out не задается с --layout-from: файл результатов пишет "
                                       "только расчет, а топология взята из файла");
    return false;
  }
  if (args.correction_from && settings.method != Method::accurate) {
    message = std::string(PREFIX) + tr("--correction-from задается только с --method accurate");
    return false;
  }
  // --correction-from takes the last run unless told.
  std::optional<int> run;
  if (args.correction_from) run = 0;
  if (args.from_run) {
    const OptionSpec& o = option_spec("--from-run");
    int n = 0;
    const std::string& t = *args.from_run;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || end != t.data() + t.size() || n < o.lo || n > o.hi) {
      message = std::string(PREFIX) + "--from-run " + t + ": " +
                i18n::format(tr("целое число %d..%d"), static_cast<int>(o.lo), static_cast<int>(o.hi));
      return false;
    }
    run = n;
  }
  file = read_layout_file(args.layout_from ? *args.layout_from : *args.correction_from, run, option, message);
  if (!file) return false;
  if (args.correction_from && !file->extracted) {
    message = std::string(PREFIX) + "--correction-from " + file->path + ": " +
              i18n::format(tr("у расчета %d нет извлеченной поправки (extracted)"), file->run);
    file.reset();
    return false;
  }
  return true;
}

}  // namespace

namespace {

// One run of the design command as its stages fill it in, from the checked
// request to the outputs. A stage that ends the run returns its exit code.
struct DesignRun {
  DesignRun(const DesignArgs& given, const RunSettings& given_settings, const CliIo& cli)
      : given_args(given), args(given), settings(given_settings), io(cli), progress(cli, given.progress) {
    // A layout from a file is not designed, so it has no results file.
    if (given.layout_from && !given.out) args.no_out = true;
  }
  const DesignArgs& given_args;
  DesignArgs args;
  RunSettings settings;
  const CliIo& io;
  std::optional<LayoutFile> from_file, layout_file, correction_file;
  DesignState s;
  OutputSet outputs;
  CommandLineProgress progress;
  DesignOutcome outcome;
  ResultsVariant variant;
  std::optional<accurate::AccurateOutcome> accurate_outcome;
  std::optional<TuneOutcome> tune;
  analysis::RequestedBand band;
  bool completed = false;
  nlohmann::ordered_json doc;
  board::FilterLayout layout;
  std::optional<analysis::Response> response;
  std::optional<tolerance::YieldResult> yield;
  ResponseOverlay overlay;
  std::optional<layout_export::BoardGeometry> geometry;
  std::optional<analysis::SParameters> fullwave_net;

  bool accurate_method() const { return settings.method == Method::accurate; }
  board::Substrate substrate() const { return design_substrate(s, settings); }
  // The JSON, when asked for: `code` when it is written, the write's own
  // exit code when it is not. Every output given its content is then
  // written, all or none.
  int finish(int code) {
    if (args.json) outputs.set_text("--json", design_json_text(doc));
    return commit_outputs(outputs, PREFIX, io, code);
  }
  // A warning on standard error and in the JSON's list.
  void warn(const char* text) {
    doc["warnings"].push_back(tr(text));
    io.err(std::string("lorvexad: ") + tr(text) + "\n");
  }
  // A stop after the design: said on standard error and in the JSON's outcome.
  int stop(const std::string& status, const std::string& line, const std::string& message) {
    io.err(std::string(PREFIX) + line + "\n");
    doc["outcome"]["status"] = status;
    doc["outcome"]["message"] = message;
    if (accurate_outcome) doc["outcome"]["layout_for_building"] = false;
    return finish(EXIT_DESIGN_STOPPED);
  }
  int write_failed(int err, const std::string& path) {
    OutputSet::Failure f;
    f.err = err;
    f.path = path;
    io.err(write_failure_message(PREFIX, f));
    return EXIT_WRITE_FAILED;
  }
};

// Options that cannot go together, and a --gerber folder refused by name.
std::optional<int> refuse_conflicts(const DesignRun& run) {
  const DesignArgs& args = run.args;
  if (args.out && args.no_out) {
    run.io.err(std::string(PREFIX) + "--out " + shown_path(*args.out) + " " + tr("и --no-out вместе невозможны") + "\n");
    return EXIT_USAGE;
  }
  if (args.out == "-" && args.json == "-") {
    run.io.err(std::string(PREFIX) +
               tr("--out - и --json - вместе невозможны: оба пишут в стандартный вывод") + "\n");
    return EXIT_USAGE;
  }
  if (run.settings.gerber) {
    if (const auto why = gerber_folder_refusal(*run.settings.gerber)) {
      run.io.err("lorvexad design" + why->message.substr(std::string_view("lorvexad").size()) + "\n");
      return why->bad_name ? EXIT_USAGE : EXIT_WRITE_FAILED;
    }
  }
  return std::nullopt;
}

// The request: a file's layout or correction, the eleven inputs, and every
// output checked (its temporary made) before the computation.
std::optional<int> read_request(DesignRun& run) {
  // A file's correction before the inputs: the length offered is the
  // corrected model's, as in the tune.
  std::string message;
  if (!read_from_file(run.given_args, run.settings, run.from_file, message)) {
    run.io.err(message + "\n");
    return EXIT_USAGE;
  }
  if (run.from_file && run.given_args.layout_from) run.layout_file = run.from_file;
  if (run.from_file && run.given_args.correction_from) {
    run.correction_file = run.from_file;
    run.settings.analysis.correction = *run.correction_file->extracted;
  }
  LengthOffer offer;
  if (run.accurate_method())
    offer = [&settings = run.settings](const DesignState& d) { return accurate_offer_mm(d, settings); };
  if (!inputs_from_args(run.args, run.s, message, offer)) {
    run.io.err(message + "\n");
    return EXIT_USAGE;
  }
  if (const auto why = tune_file_refusal(run.settings.fullwave, run.s.f_low_mhz, run.s.f_high_mhz)) {
    run.io.err(*why + "\n");
    return EXIT_USAGE;
  }
  if (run.from_file) {
    if (const auto why = layout_file_mismatch(*run.from_file, run.s, run.args.length.has_value(), run.settings)) {
      run.io.err(*why + "\n");
      return EXIT_USAGE;
    }
  }
  if (run.layout_file) apply_layout_file(*run.layout_file, run.s);
  run.outputs = design_outputs(run.args, run.settings, run.io);
  if (const int code = check_outputs(run.outputs, PREFIX, run.io); code != EXIT_OK) return code;
  return std::nullopt;
}

// The design: the recorded layout as it is, the full-wave tune, the
// accurate method, or the classic one (and the equal-resistance stop of
// both methods).
void design_stage(DesignRun& run) {
  DesignState& s = run.s;
  const bool accurate = run.accurate_method() && !(s.termination == '1' && s.r_source == s.r_load);
  // The request judges every response, a tuned design's too.
  run.band = analysis::requested_band(s);
  if (run.layout_file) {
    // A completed design without a search.
  } else if (accurate && run.settings.fullwave.tune) {
    RunSettings runs_only = run.settings;
    runs_only.fullwave.openems_dir.reset();  // the kept design's model is written below
    run.tune = fullwave_tune(s, run.args.length.has_value(), runs_only, fullwave_sink(run.args.progress, run.io),
                             lasting_lines(run.args.progress, run.io));
    end_progress_line(run.args.progress, run.io);
    s = run.tune->s;
    run.accurate_outcome = run.tune->accurate;
  } else if (accurate) {
    AccurateProgressLines lines;
    if (run.args.progress) lines = AccurateProgressLines([&io = run.io](const std::string& l) { io.err(l + "\n"); });
    run.accurate_outcome = run_accurate(s, run.settings, &lines);
  } else {
    run.outcome = run_design(s, &run.progress);
  }
  if (run.accurate_outcome) {
    run.outcome = as_design_outcome(*run.accurate_outcome);
    run.variant = accurate_results_variant(*run.accurate_outcome, run.settings);
  }
  run.completed = run.outcome.status == DesignStatus::completed;
  if (!run.completed) {
    run.io.err(run.outcome.message_1 + "\n");
    if (!run.outcome.message_2.empty()) run.io.err(run.outcome.message_2 + "\n");
  }
  run.layout = board::layout_from_design(s);
}

// The JSON of the design, before any analysis.
void start_json(DesignRun& run) {
  nlohmann::ordered_json& doc = run.doc;
  doc = design_json(run.s, run.outcome, run.progress.trials, run.settings.method);
  if (run.accurate_outcome) add_accurate_json(doc, *run.accurate_outcome, run.substrate(), run.band);
  if (run.settings.cs_series) doc["design"]["cs_series"] = tolerance::e_series_name(*run.settings.cs_series);
  else doc["design"]["cs_series"] = nullptr;
  doc["warnings"] = nlohmann::ordered_json::array();
  if (run.layout_file) {
    doc["method"] = run.layout_file->method;
    doc["layout_from"] = layout_file_json(*run.layout_file);
  }
  if (run.correction_file) doc["correction_from"] = correction_file_json(*run.correction_file);
  // A completed classic layout is not what it was asked to be: said on
  // standard error and in the JSON, whatever else is asked for.
  if (run.completed && !run.accurate_method() && !run.layout_file) run.warn(CLASSIC_WARNING);
  if (run.tune) {
    doc["fullwave_tune"] = run.tune->json;
    if (const std::string unmet = tune_unmet_warning(run.tune->json); !unmet.empty()) {
      doc["warnings"].push_back(unmet);
      run.io.err("lorvexad: " + unmet + "\n");
    }
  }
}

// The as-built response, before any file is written: a layout that cannot
// be analysed writes nothing.
std::optional<int> analysis_stage(DesignRun& run) {
  if (!run.completed || !run.settings.analyse) return std::nullopt;
  // A tuned design is analysed on the board model it was designed on.
  analysis::AnalysisSettings as = run.settings.analysis;
  if (run.tune) as.correction = run.tune->correction;
  if (run.layout_file) as.correction = run.layout_file->correction;
  run.response = analysis::analyse(run.layout, run.substrate(), run.band, as);
  if (const std::string& error = run.response->error; !error.empty()) {
    run.doc["response"] = {{"error", error}};
    return run.stop("analysis_error", tr("анализ невозможен: ") + error, tr("Анализ невозможен: ") + error);
  }
  // The accurate method's own check stays beside the as-built response.
  if (run.accurate_outcome) run.doc["check"] = run.doc["response"];
  run.doc["response"] = response_json(*run.response);
  if (analysis::ends_left_single(*run.response)) run.warn(analysis::ENDS_LEFT_SINGLE);
  return std::nullopt;
}

// Sensitivities and the yield of the printed layout, on standard output
// unless a file is written there.
void tolerance_stage(DesignRun& run) {
  if (!run.completed) return;
  const auto put_report = [&run](const std::string& text) {
    if (run.args.out == "-" || run.args.json == "-") run.io.err(text);
    else run.io.out(text);
  };
  const board::Substrate sub = run.substrate();
  const RunSettings& settings = run.settings;
  if (settings.sensitivity) {
    const tolerance::Sensitivity sens = tolerance::sensitivity(run.layout, sub, run.band, settings.analysis);
    run.doc["sensitivity"] = sensitivity_json(sens, settings.analysis.model);
    put_report(sensitivity_table(sens, run.layout, sub, settings.analysis.model));
  }
  if (settings.yield.samples > 0 && run.accurate_outcome) {
    std::function<void(const std::string&)> lines;
    if (run.args.progress) lines = [&io = run.io](const std::string& l) { io.err(l + "\n"); };
    run.yield = run_yield(run.layout, sub, run.band, settings, lines);
    const tolerance::YieldResult& y = *run.yield;
    run.doc["yield"] = yield_json(y, settings, run.layout, sub);
    put_report(yield_report(y, sub, settings.analysis.model));
    if (y.error.empty()) {
      run.variant.last_line += "; " + yield_words(y);
      run.overlay.envelope = &y.envelope;
      run.overlay.figures = tr("Разброс 5-95 % (темные линии): ") + yield_words(y, true);
    }
  }
}

// The board, checked before any file is written (a stop like the others).
std::optional<int> board_stage(DesignRun& run) {
  if (!run.completed || !(run.settings.exports() || run.settings.fullwave.any())) return std::nullopt;
  std::string refusal;
  run.geometry = board_geometry(run.layout, run.substrate(), run.settings, refusal);
  if (run.geometry) return std::nullopt;
  return run.stop(status_name(DesignStatus::export_limit), tr("плата не строится: ") + refusal,
                  tr("Плата не строится: ") + refusal);
}

// The full-wave check of the board: its figures beside the analysis's,
// never the outcome of the design (a failed run ends as a stop, the
// design's files written).
std::optional<int> fullwave_stage(DesignRun& run) {
  const RunSettings& settings = run.settings;
  if (!run.geometry || !settings.fullwave.any()) return std::nullopt;
  FullwaveOutcome fw;
  if (run.tune) {
    fw = run.tune->fullwave;
    RunSettings model_only = settings;
    model_only.fullwave.run = false;
    if (fw.kind == FullwaveOutcome::Kind::ok && settings.fullwave.openems_dir) {
      const FullwaveOutcome w = fullwave_step(*run.geometry, run.s, model_only, {}, &run.band);
      if (w.kind == FullwaveOutcome::Kind::write_failed) fw = w;
    }
  } else {
    fw = fullwave_step(*run.geometry, run.s, settings, fullwave_sink(run.args.progress, run.io));
    if (settings.fullwave.run) end_progress_line(run.args.progress, run.io);
  }
  if (fw.kind == FullwaveOutcome::Kind::write_failed) return run.write_failed(fw.err, fw.path);
  if (fw.kind == FullwaveOutcome::Kind::run_failed) {
    run.io.err(std::string(PREFIX) + fw.message + "\n");
    run.doc["outcome"]["status"] = "fullwave_failed";
    run.doc["outcome"]["message"] = fw.message;
    run.doc["fullwave"] = fw.json;
    return run.finish(EXIT_DESIGN_STOPPED);
  }
  if (!fw.json.is_null()) run.doc["fullwave"] = fw.json;
  run.fullwave_net = fw.net;
  if (run.fullwave_net && settings.fullwave.s2p)
    run.outputs.set_text("--fullwave-s2p",
                         analysis::format_touchstone(*run.fullwave_net, fullwave_touchstone_comment(run.s, settings),
                                                     settings.touchstone));
  return std::nullopt;
}

// The response's pictures, tables and report, and the board's files.
std::optional<int> board_files_stage(DesignRun& run) {
  const RunSettings& settings = run.settings;
  if (run.response) {
    const std::string results = run.completed && !run.args.no_out && run.args.out != "-"
                                    ? run.args.out.value_or(std::string(RESULTS_FILE_NAME))
                                    : std::string();
    const ResponseExtras extras =
        response_extras(*run.response, run.fullwave_net ? &*run.fullwave_net : nullptr,
                        run.yield && run.yield->error.empty() ? run.overlay.envelope : nullptr);
    if (const layout_export::WriteResult w =
            set_response_outputs(run.s, settings, *run.response, results, run.outputs, extras);
        w.err != 0)
      return run.write_failed(w.err, w.path);
  }
  if (run.geometry) {
    if (settings.gerber)
      run.outputs.set_files("--gerber", layout_export::gerber_files(*run.geometry, board_title(run.s)));
    if (settings.kicad)
      run.outputs.set_text("--kicad", layout_export::kicad_footprint_for(*settings.kicad, *run.geometry));
    if (settings.svg) run.outputs.set_text("--svg", layout_export::svg_drawing(*run.geometry));
  }
  return std::nullopt;
}

}  // namespace

int run_design_command(const DesignArgs& given, const RunSettings& given_settings, const CliIo& io) {
  DesignRun run(given, given_settings, io);
  if (const auto code = refuse_conflicts(run)) return *code;
  if (const auto code = read_request(run)) return *code;
  design_stage(run);
  start_json(run);
  if (const auto code = analysis_stage(run)) return *code;
  tolerance_stage(run);
  if (const auto code = board_stage(run)) return *code;
  if (run.completed && !run.args.no_out) run.outputs.set_text("--out", format_results(run.s, run.variant));
  if (run.response && run.settings.s2p)
    run.outputs.set_text("--s2p", analysis::format_touchstone(run.response->net,
                                                              touchstone_comment(run.s, *run.response),
                                                              run.settings.touchstone));
  if (const auto code = fullwave_stage(run)) return *code;
  if (const auto code = board_files_stage(run)) return *code;
  return run.finish(run.completed ? EXIT_OK : EXIT_DESIGN_STOPPED);
}

}  // namespace lorvexad
