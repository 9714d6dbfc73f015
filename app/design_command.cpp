#include "app/design_command.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "accurate/accurate.h"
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
#include "platform/text/number_text.h"
#include "textui/screen.h"

namespace lorvexad {
namespace {

using i18n::tr;

constexpr std::string_view PREFIX = "lorvexad design: ";

std::string out_of_range(std::string_view option, const std::string& value, double lo,
                         double hi, const char* unit) {
  std::string m(PREFIX);
  m += option;
  m += " ";
  m += value;
  m += ": ";
  m += i18n::format(tr("вне допустимого диапазона %s..%s"), number_text(lo).c_str(),
                    number_text(hi).c_str());
  if (*unit != '\0') {
    m += " ";
    m += tr(unit);
  }
  return m;
}

// A real as the form's fields read it (sign, digits, point, exponent; no
// inf, nan or hex), within lo..hi.
bool read_real(const std::optional<std::string>& text, std::string_view option, double lo,
               double hi, const char* unit, double& value, std::string& message) {
  double v = 0.0;
  if (!parse_option_real(*text, v) && !textui::real_beyond_double(*text)) {
    message = std::string(PREFIX) + std::string(option) + " " + *text + ": " + tr("не число");
    return false;
  }
  if (textui::real_beyond_double(*text) || v < lo || v > hi) {
    message = out_of_range(option, *text, lo, hi, unit);
    return false;
  }
  value = v;
  return true;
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

bool inputs_from_args(const DesignArgs& a, DesignState& s, std::string& message,
                      const LengthOffer& offer) {
  const std::pair<const std::optional<std::string>*, const char*> required[] = {
      {&a.termination, "--termination"}, {&a.sections, "--sections"},
      {&a.response, "--response"},       {&a.f_low, "--f-low"},
      {&a.f_high, "--f-high"},
  };
  // Every option missing, named in one message.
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

namespace {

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

int run_design_command(const DesignArgs& given, const RunSettings& given_settings, const CliIo& io) {
  // A layout from a file is not designed, so it has no results file.
  DesignArgs args = given;
  if (given.layout_from && !given.out) args.no_out = true;
  RunSettings settings = given_settings;
  if (args.out && args.no_out) {
    io.err(std::string(PREFIX) + "--out " + shown_path(*args.out) + " " + tr("и --no-out вместе невозможны") + "\n");
    return EXIT_USAGE;
  }
  if (args.out == "-" && args.json == "-") {
    io.err(std::string(PREFIX) +
           tr("--out - и --json - вместе невозможны: оба пишут в стандартный вывод") + "\n");
    return EXIT_USAGE;
  }
  if (settings.gerber) {
    if (const auto why = gerber_folder_refusal(*settings.gerber)) {
      io.err("lorvexad design" + why->message.substr(std::string_view("lorvexad").size()) + "\n");
      return why->bad_name ? EXIT_USAGE : EXIT_WRITE_FAILED;
    }
  }
  // A file's correction before the inputs: the length offered is the
  // corrected model's, as in the tune.
  std::optional<LayoutFile> from_file;
  std::string message;
  if (!read_from_file(given, settings, from_file, message)) {
    io.err(message + "\n");
    return EXIT_USAGE;
  }
  std::optional<LayoutFile> layout_file, correction_file;
  if (from_file && given.layout_from) layout_file = from_file;
  if (from_file && given.correction_from) {
    correction_file = from_file;
    settings.analysis.correction = *correction_file->extracted;
  }
  const bool accurate_method = settings.method == Method::accurate;
  LengthOffer offer;
  if (accurate_method) offer = [&settings](const DesignState& d) { return accurate_offer_mm(d, settings); };
  DesignState s;
  if (!inputs_from_args(args, s, message, offer)) {
    io.err(message + "\n");
    return EXIT_USAGE;
  }
  if (const auto why = tune_file_refusal(settings.fullwave, s.f_low_mhz, s.f_high_mhz)) {
    io.err(*why + "\n");
    return EXIT_USAGE;
  }
  if (from_file) {
    if (const auto why = layout_file_mismatch(*from_file, s, args.length.has_value(), settings)) {
      io.err(*why + "\n");
      return EXIT_USAGE;
    }
  }
  if (layout_file) apply_layout_file(*layout_file, s);
  // Every output checked, and its temporary made, before the computation.
  OutputSet outputs = design_outputs(args, settings, io);
  if (const int code = check_outputs(outputs, PREFIX, io); code != EXIT_OK) return code;

  CommandLineProgress progress(io, args.progress);
  DesignOutcome outcome;
  ResultsVariant variant;
  std::optional<accurate::AccurateOutcome> accurate_outcome;
  // The request judges every response, a tuned design's too.
  const analysis::RequestedBand band = analysis::requested_band(s);
  std::optional<TuneOutcome> tune;
  if (layout_file) {
    // The recorded layout as it is: a completed design without a search.
  } else if (accurate_method && !(s.termination == '1' && s.r_source == s.r_load) && settings.fullwave.tune) {
    RunSettings runs_only = settings;
    runs_only.fullwave.openems_dir.reset();  // the kept design's model is written below
    tune = fullwave_tune(s, args.length.has_value(), runs_only, fullwave_sink(args.progress, io));
    end_progress_line(args.progress, io);
    s = tune->s;
    accurate_outcome = tune->accurate;
    outcome = as_design_outcome(*accurate_outcome);
    variant = accurate_results_variant(*accurate_outcome, settings);
  } else if (accurate_method && !(s.termination == '1' && s.r_source == s.r_load)) {
    AccurateProgressLines lines;
    if (args.progress) lines = AccurateProgressLines([&io](const std::string& l) { io.err(l + "\n"); });
    accurate_outcome = run_accurate(s, settings, &lines);
    outcome = as_design_outcome(*accurate_outcome);
    variant = accurate_results_variant(*accurate_outcome, settings);
  } else {
    // The classic design; the equal-resistance stop for both methods.
    outcome = run_design(s, &progress);
  }
  const bool completed = outcome.status == DesignStatus::completed;

  if (!completed) {
    io.err(outcome.message_1 + "\n");
    if (!outcome.message_2.empty()) io.err(outcome.message_2 + "\n");
  }
  nlohmann::ordered_json doc = design_json(s, outcome, progress.trials, settings.method);
  if (accurate_outcome)
    add_accurate_json(doc, *accurate_outcome, design_substrate(s, settings), band);
  if (settings.cs_series) doc["design"]["cs_series"] = tolerance::e_series_name(*settings.cs_series);
  else doc["design"]["cs_series"] = nullptr;
  // A completed classic layout is not what it was asked to be: said on
  // standard error and in the JSON, whatever else is asked for.
  doc["warnings"] = nlohmann::ordered_json::array();
  if (layout_file) {
    doc["method"] = layout_file->method;
    doc["layout_from"] = layout_file_json(*layout_file);
  }
  if (correction_file) doc["correction_from"] = correction_file_json(*correction_file);
  if (completed && !accurate_method && !layout_file) {
    doc["warnings"].push_back(tr(CLASSIC_WARNING));
    io.err(classic_warning_line());
  }
  // The JSON, when asked for: `code` when it is written, the write's own exit
  // code when it is not.
  // Every output given its content is then written, all or none.
  auto finish_with_json = [&](int code) {
    if (args.json) outputs.set_text("--json", design_json_text(doc));
    return commit_outputs(outputs, PREFIX, io, code);
  };
  const board::FilterLayout layout = board::layout_from_design(s);
  if (tune) doc["fullwave_tune"] = tune->json;

  // The as-built response, before any file is written: a layout that
  // cannot be analysed writes nothing.
  std::optional<analysis::Response> response;
  if (completed && settings.analyse) {
    // A tuned design is analysed on the board model it was designed on.
    analysis::AnalysisSettings as = settings.analysis;
    if (tune) as.correction = tune->correction;
    if (layout_file) as.correction = layout_file->correction;
    response = analysis::analyse(layout, design_substrate(s, settings), band, as);
    if (!response->error.empty()) {
      io.err(std::string(PREFIX) + tr("анализ невозможен: ") + response->error + "\n");
      doc["response"] = {{"error", response->error}};
      doc["outcome"]["status"] = "analysis_error";
      doc["outcome"]["message"] = tr("Анализ невозможен: ") + response->error;
      if (accurate_outcome) doc["outcome"]["layout_for_building"] = false;
      return finish_with_json(EXIT_DESIGN_STOPPED);
    }
    // The accurate method's own check stays beside the as-built response.
    if (accurate_outcome) doc["check"] = doc["response"];
    doc["response"] = response_json(*response);
  }

  // Sensitivities and the yield of the printed layout, on standard output
  // unless a file is written there.
  const auto put_report = [&](const std::string& text) {
    if (args.out == "-" || args.json == "-") io.err(text);
    else io.out(text);
  };
  if (completed && settings.sensitivity) {
    const board::Substrate sub = design_substrate(s, settings);
    const tolerance::Sensitivity sens = tolerance::sensitivity(layout, sub, band, settings.analysis);
    doc["sensitivity"] = sensitivity_json(sens, settings.analysis.model);
    put_report(sensitivity_table(sens, layout, sub, settings.analysis.model));
  }
  std::optional<tolerance::YieldResult> yield;
  ResponseOverlay overlay;
  if (completed && settings.yield.samples > 0 && accurate_outcome) {
    const board::Substrate sub = design_substrate(s, settings);
    std::function<void(const std::string&)> lines;
    if (args.progress) lines = [&io](const std::string& l) { io.err(l + "\n"); };
    yield = run_yield(layout, sub, band, settings, lines);
    doc["yield"] = yield_json(*yield, settings, layout, sub);
    put_report(yield_report(*yield, sub, settings.analysis.model));
    if (yield->error.empty()) {
      variant.last_line += "; " + yield_words(*yield);
      overlay.envelope = &yield->envelope;
      overlay.figures = tr("Разброс 5-95 % (темные линии): ") + yield_words(*yield, true);
    }
  }

  // The board, checked before any file is written.
  std::optional<layout_export::BoardGeometry> geometry;
  if (completed && (settings.exports() || settings.fullwave.any())) {
    std::string refusal;
    geometry = board_geometry(layout, design_substrate(s, settings), settings, refusal);
    if (!geometry) {
      // A stop like the others: the JSON's outcome says so.
      io.err(std::string(PREFIX) + tr("плата не строится: ") + refusal + "\n");
      doc["outcome"]["status"] = status_name(DesignStatus::export_limit);
      doc["outcome"]["message"] = tr("Плата не строится: ") + refusal;
      if (accurate_outcome) doc["outcome"]["layout_for_building"] = false;
      return finish_with_json(EXIT_DESIGN_STOPPED);
    }
  }

  if (completed && !args.no_out) outputs.set_text("--out", format_results(s, variant));
  if (response && settings.s2p)
    outputs.set_text("--s2p", analysis::format_touchstone(response->net,
                                                           touchstone_comment(s, *response),
                                                           settings.touchstone));
  // The full-wave check of the board: its figures beside the analysis's,
  // never the outcome of the design (a failed run ends as a stop, the
  // design's files written).
  std::optional<analysis::SParameters> fullwave_net;
  if (geometry && settings.fullwave.any()) {
    FullwaveOutcome fw;
    if (tune) {
      fw = tune->fullwave;
      RunSettings model_only = settings;
      model_only.fullwave.run = false;
      if (fw.kind == FullwaveOutcome::Kind::ok && settings.fullwave.openems_dir) {
        const FullwaveOutcome w = fullwave_step(*geometry, s, model_only, {}, &band);
        if (w.kind == FullwaveOutcome::Kind::write_failed) fw = w;
      }
    } else {
      fw = fullwave_step(*geometry, s, settings, fullwave_sink(args.progress, io));
      if (settings.fullwave.run) end_progress_line(args.progress, io);
    }
    if (fw.kind == FullwaveOutcome::Kind::write_failed) {
      OutputSet::Failure f;
      f.err = fw.err;
      f.path = fw.path;
      io.err(write_failure_message(PREFIX, f));
      return EXIT_WRITE_FAILED;
    }
    if (fw.kind == FullwaveOutcome::Kind::run_failed) {
      io.err(std::string(PREFIX) + fw.message + "\n");
      doc["outcome"]["status"] = "fullwave_failed";
      doc["outcome"]["message"] = fw.message;
      doc["fullwave"] = fw.json;
      return finish_with_json(EXIT_DESIGN_STOPPED);
    }
    if (!fw.json.is_null()) doc["fullwave"] = fw.json;
    fullwave_net = fw.net;
    if (fullwave_net && settings.fullwave.s2p)
      outputs.set_text("--fullwave-s2p",
                       analysis::format_touchstone(*fullwave_net, fullwave_touchstone_comment(s, settings),
                                                   settings.touchstone));
  }
  if (response) {
    const std::string results = completed && !args.no_out && args.out != "-"
                                    ? args.out.value_or(std::string(RESULTS_FILE_NAME))
                                    : std::string();
    const ResponseExtras extras =
        response_extras(*response, fullwave_net ? &*fullwave_net : nullptr,
                        yield && yield->error.empty() ? overlay.envelope : nullptr);
    if (const layout_export::WriteResult w =
            set_response_outputs(s, settings, *response, results, outputs, extras);
        w.err != 0) {
      OutputSet::Failure f;
      f.err = w.err;
      f.path = w.path;
      io.err(write_failure_message(PREFIX, f));
      return EXIT_WRITE_FAILED;
    }
  }
  if (geometry) {
    if (settings.gerber)
      outputs.set_files("--gerber", layout_export::gerber_files(*geometry, board_title(s)));
    if (settings.kicad)
      outputs.set_text("--kicad", layout_export::kicad_footprint_for(*settings.kicad, *geometry));
    if (settings.svg) outputs.set_text("--svg", layout_export::svg_drawing(*geometry));
  }
  return finish_with_json(completed ? EXIT_OK : EXIT_DESIGN_STOPPED);
}

}  // namespace lorvexad
