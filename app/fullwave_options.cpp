#include "app/fullwave_options.h"
#include "i18n/tr.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "analysis/touchstone.h"
#include "fullwave/extraction.h"
#include "platform/text/number_text.h"

#include "app/option_manners.h"
#include "app/option_table.h"

namespace lorvexad {

namespace {

// An integer option in its table's range into `out` (left as it is when
// the option is not given); false with the refusal in `message`.
bool integer_option(const std::optional<std::string>& value, const char* name, int& out, std::string& message) {
  if (!value) return true;
  const OptionSpec& o = option_spec(name);
  int n = 0;
  const std::string& t = *value;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size() || n < o.lo || n > o.hi) {
    message = std::string("lorvexad: ") + name + " " + t + ": " +
              i18n::format(i18n::tr("целое число %d..%d"), static_cast<int>(o.lo), static_cast<int>(o.hi));
    return false;
  }
  out = n;
  return true;
}

}  // namespace

bool fullwave_settings_from(const FullwaveArgs& a, FullwaveSettings& s, std::string& message) {
  s.openems_dir = a.openems;
  s.run = a.run || a.converge || a.tune;
  s.converge = a.converge;
  s.tune = a.tune;
  s.s2p = a.s2p;
  std::string mesh, model;
  if (!word_option(a.mesh, "--fullwave-mesh", mesh, message) ||
      !word_option(a.model, "--fullwave-model", model, message))
    return false;
  if (mesh == "coarse") s.mesh = fullwave::MeshLevel::coarse;
  else if (mesh == "fine") s.mesh = fullwave::MeshLevel::fine;
  else if (mesh == "normal") s.mesh = fullwave::MeshLevel::normal;
  if (model == "idealised") s.kind = fullwave::ModelKind::idealised;
  else if (model == "exported") s.kind = fullwave::ModelKind::exported;
  if (!integer_option(a.threads, "--fullwave-threads", s.threads, message) ||
      !integer_option(a.tune_runs, "--fullwave-tune-runs", s.tune_runs, message))
    return false;
  if (!s.run && (a.s2p || a.threads)) {
    message = std::string("lorvexad: ") +
              i18n::format(i18n::tr("%s задается только с --fullwave"),
                           a.s2p ? "--fullwave-s2p" : "--fullwave-threads");
    return false;
  }
  if (a.tune_prior) {
    const OptionSpec& o = option_spec("--fullwave-tune-prior");
    if (!read_option_real("lorvexad: ", "--fullwave-tune-prior", *a.tune_prior, o.lo, o.hi, o.unit, s.tune_prior_db,
                          message))
      return false;
  }
  if ((a.tune_runs || a.tune_prior || a.tune_phases) && !a.tune) {
    message = "lorvexad: " + i18n::format(i18n::tr("%s задается только с --fullwave-tune"),
                                          a.tune_runs    ? "--fullwave-tune-runs"
                                          : a.tune_prior ? "--fullwave-tune-prior"
                                                         : "--fullwave-tune-phases");
    return false;
  }
  s.tune_phases = a.tune_phases;
  if (a.tune_from) {
    const std::string head = "lorvexad: --fullwave-tune-from " + *a.tune_from + ": ";
    if (!a.tune) {
      message = "lorvexad: " + i18n::format(i18n::tr("%s задается только с --fullwave-tune"), "--fullwave-tune-from");
      return false;
    }
    std::ifstream in(*a.tune_from, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (in.good() || in.eof()) s.tune_from = analysis::parse_touchstone(text.str(), error);
    else error = "cannot be read";
    if (!s.tune_from) {
      message = head + i18n::tr("не прочитан как файл Touchstone двухполюсника: ") + error;
      return false;
    }
    s.tune_from_path = *a.tune_from;
  }
  if (!s.any() && (a.mesh || a.model)) {
    message = std::string("lorvexad: ") +
              i18n::format(i18n::tr("%s задается только с --fullwave или --openems"),
                           a.mesh ? "--fullwave-mesh" : "--fullwave-model");
    return false;
  }
  return true;
}

std::optional<std::string> tune_file_refusal(const FullwaveSettings& s, double f_low_mhz, double f_high_mhz) {
  if (!s.tune_from || s.tune_from->f_hz.empty()) return std::nullopt;
  const auto [lo, hi] = std::minmax_element(s.tune_from->f_hz.begin(), s.tune_from->f_hz.end());
  const std::string head = "lorvexad design: --fullwave-tune-from " + s.tune_from_path + ": ";
  if (*lo > f_low_mhz * 1e6 || *hi < f_high_mhz * 1e6)
    return head + i18n::format(i18n::tr("частоты файла %s..%s МГц не покрывают полосу %s..%s МГц"),
                               number_text(*lo * 1e-6).c_str(), number_text(*hi * 1e-6).c_str(),
                               number_text(f_low_mhz).c_str(), number_text(f_high_mhz).c_str());
  // The extraction fits the band and 1.5 bandwidths either side: a file
  // with too few points there would teach the tune nothing.
  const fullwave::ExtractionWindow w = fullwave::extraction_window(f_low_mhz, f_high_mhz);
  const auto points = std::count_if(s.tune_from->f_hz.begin(), s.tune_from->f_hz.end(),
                                    [&w](double f) { return f >= w.f_low_hz && f <= w.f_high_hz; });
  if (points < fullwave::MIN_EXTRACTION_POINTS)
    return head + i18n::format(i18n::tr("в %s..%s МГц частот файла: %d, нужно не меньше %d"),
                               number_text(w.f_low_hz * 1e-6).c_str(), number_text(w.f_high_hz * 1e-6).c_str(),
                               static_cast<int>(points), fullwave::MIN_EXTRACTION_POINTS);
  return std::nullopt;
}

std::string fullwave_tune_refusal(const FullwaveSettings& s, bool accurate_method) {
  if (!s.tune) return {};
  const std::string head = "lorvexad: ";
  if (!accurate_method) return head + i18n::tr("--fullwave-tune задается только с --method accurate");
  if (s.converge) return head + i18n::tr("--fullwave-tune и --fullwave-converge вместе невозможны");
  if (s.kind != fullwave::ModelKind::exported)
    return head + i18n::tr("--fullwave-tune настраивает плату как на Gerber (--fullwave-model exported)");
  return {};
}

std::string fullwave_esl_refusal(const FullwaveSettings& s) {
  if (!s.any() || s.cs_esl_nh == 0.0) return {};
  return std::string("lorvexad: ") +
         i18n::tr("модель openEMS не содержит ESL конденсатора (openEMS 0.0.35 не учитывает "
                  "индуктивность сосредоточенного элемента); задайте --cs-esl-nh 0");
}

}  // namespace lorvexad
