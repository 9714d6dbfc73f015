/*
 * Takes a layout back out of the JSON an earlier design run wrote, checks it against the present
 * request and puts it into the design state. read_layout_file builds a LayoutFile from one
 * recorded tune run or from the finished design. layout_file_mismatch compares the request and
 * settings kept in it with the command line's, and apply_layout_file copies the dimensions over.
 * That order matters, because the copy relies on equal section counts, which the mismatch check
 * establishes. The small readers at the top check type and finiteness, so the later steps work on
 * plain numbers.
 */
#include "app/layout_file.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/analysis_step.h"
#include "board/board_geometry.h"
#include "i18n/tr.h"
#include "platform/text/number_text.h"

namespace lorvexad {
namespace {

using json = nlohmann::ordered_json;
using i18n::tr;

// A finite number at `key` of `obj`; false when it is missing or not one.
bool number_at(const json& obj, const char* key, double& out) {
  // The contains test has to come before obj[key]: on a const json, operator[] with an absent key
  // is undefined behaviour, not a null. The object test also lets callers pass a null or a list
  // and simply get false.
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_number()) return false;
  out = obj[key].get<double>();
  return std::isfinite(out);
}

// An array of `count` finite numbers (count < 0: any length).
bool numbers_at(const json& obj, const char* key, int count, std::vector<double>& out) {
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_array()) return false;
  const json& a = obj[key];
  if (count >= 0 && a.size() != static_cast<std::size_t>(count)) return false;
  // Cleared first so that a reused vector holds the file's values alone. When a later element is
  // refused, the ones before it stay in `out`, so the contents count only after true.
  out.clear();
  for (const json& v : a) {
    if (!v.is_number() || !std::isfinite(v.get<double>())) return false;
    out.push_back(v.get<double>());
  }
  return true;
}

// Fills `out` as it goes, so after false it may be partly written and must not be used. With n = 5
// the per-strip lists hold 5 values and the per-gap lists 4, or none at all.
bool correction_from(const json& c, int n, analysis::BoardCorrection& out) {
  std::vector<double> taps;
  // These three keys are required. The two lists are read at any length (-1) because an empty one
  // is legal and their sizes are tested next; the tap shifts must be exactly two, which makes
  // taps[0] and taps[1] valid below.
  if (!numbers_at(c, "end_pf", -1, out.end_pf) || !numbers_at(c, "coupling_scale", -1, out.coupling_scale) ||
      !numbers_at(c, "tap_shift_mm", 2, taps))
    return false;
  // A neutral correction may be written with empty lists.
  if (!out.end_pf.empty() && out.end_pf.size() != static_cast<std::size_t>(n)) return false;
  if (!out.coupling_scale.empty() && out.coupling_scale.size() != static_cast<std::size_t>(n - 1)) return false;
  out.tap_shift_mm[0] = taps[0];
  out.tap_shift_mm[1] = taps[1];
  // Written since the extraction records them; absent in older files.
  const auto list = [&](const char* key, std::vector<double>& v, int count) {
    // An absent key passes and leaves the vector as it was; a present one must be empty or hold
    // exactly `count` numbers.
    return !c.contains(key) || (numbers_at(c, key, -1, v) && (v.empty() || v.size() == static_cast<std::size_t>(count)));
  };
  // The optional is set only once both coefficients are read, so an absent law stays unset and a
  // half-written one refuses the whole correction.
  const auto law = [&](const char* key, std::optional<analysis::GapLaw>& l) {
    if (!c.contains(key)) return true;
    analysis::GapLaw g;
    if (!number_at(c[key], "a", g.a) || !number_at(c[key], "b", g.b)) return false;
    l = g;
    return true;
  };
  if (!list("end_width_mm", out.end_width_mm, n) || !list("electric_scale", out.electric_scale, n - 1) ||
      !law("coupling_law", out.coupling_law) || !law("electric_law", out.electric_law))
    return false;
  // End widths need an end_pf list of the same length: widths beside an empty end_pf are refused,
  // while end_pf without widths is accepted.
  if (!out.end_width_mm.empty() && out.end_pf.size() != out.end_width_mm.size()) return false;
  for (double w : out.end_width_mm)
    if (w <= 0.0) return false;
  return true;
}

std::string text(double v) { return number_text(v); }

}  // namespace

// Works on a local LayoutFile that is returned only after the last check, so the caller gets a
// complete layout or nothing. `message` is written only on a refusal.
std::optional<LayoutFile> read_layout_file(const std::string& path, std::optional<int> run,
                                           const char* option, std::string& message) {
  const std::string head = std::string("lorvexad design: ") + option + " " + path + ": ";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = head + tr("файл не читается");
    return std::nullopt;
  }
  std::stringstream raw;
  raw << in.rdbuf();
  // With exceptions switched off, a syntax error gives a discarded value, which the next test
  // turns into the same refusal as a file of another kind.
  const json doc = json::parse(raw.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || doc.value("program", "") != "lorvexad" ||
      !doc.contains("inputs") || !doc["inputs"].is_object()) {
    message = head + tr("не JSON расчета lorvexad (--json)");
    return std::nullopt;
  }
  LayoutFile f;
  f.path = path;
  f.option = option;
  f.method = doc.value("method", "");
  f.inputs = doc["inputs"];
  const json& in_ = f.inputs;
  double n_real = 0.0;
  // Read as a double so that 5.5 is refused by the floor test instead of being cut to 5. The range
  // 2 to 8 also guarantees at least one gap, so n - 1 is never zero below.
  if (!number_at(in_, "sections", n_real) || n_real < 2 || n_real > 8 || n_real != std::floor(n_real)) {
    message = head + tr("в разделе inputs нет числа звеньев");
    return std::nullopt;
  }
  const int n = static_cast<int>(n_real);
  if (doc.contains("response") && doc["response"].is_object() && doc["response"].contains("settings"))
    f.settings = doc["response"]["settings"];

  json layout;
  if (run) {
    f.run = *run;
    const json* runs = nullptr;
    if (doc.contains("fullwave_tune") && doc["fullwave_tune"].is_object() &&
        doc["fullwave_tune"].contains("runs") && doc["fullwave_tune"]["runs"].is_array())
      runs = &doc["fullwave_tune"]["runs"];
    if (!runs) {
      message = head + tr("в файле нет расчетов --fullwave-tune (раздел fullwave_tune)");
      return std::nullopt;
    }
    // Run 0 stands for the last entry, and its own number replaces the 0 in f.run, so messages and
    // the JSON name the real run. With an empty list f.run stays 0 and the search below finds
    // nothing.
    if (*run == 0 && !runs->empty()) f.run = runs->back().value("run", 0);
    for (const json& r : *runs)
      if (r.is_object() && r.value("run", 0) == f.run) layout = r;
    if (layout.is_null()) {
      message = head + i18n::format(tr("в файле нет расчета %d (расчетов: %d)"), f.run,
                                    static_cast<int>(runs->size()));
      return std::nullopt;
    }
    // The correction a run was designed on is required, while "extracted" is optional: if it is
    // absent or malformed, f.extracted stays empty and the layout is still accepted.
    if (!layout.contains("designed_on") || !correction_from(layout["designed_on"], n, f.correction)) {
      message = head + i18n::format(tr("у расчета %d нет поправки модели платы (designed_on)"), f.run);
      return std::nullopt;
    }
    analysis::BoardCorrection extracted;
    if (layout.contains("extracted") && correction_from(layout["extracted"], n, extracted))
      f.extracted = extracted;
    // Replaces the run's record by its inner layout; the assignment takes its argument by value,
    // so the child is copied before the parent is overwritten. A missing "layout" becomes null and
    // is refused by the dimension checks below.
    layout = layout["layout"];
  } else {
    if (!doc.contains("outcome") || doc["outcome"].value("status", "") != "completed") {
      message = head + tr("расчет в файле не завершен (outcome.status не completed)");
      return std::nullopt;
    }
    layout = doc.value("design", json());
    // A tuned design was made on the correction its response states.
    if (f.settings.is_object() && f.settings.contains("correction") &&
        !correction_from(f.settings["correction"], n, f.correction)) {
      message = head + tr("поправка модели платы (response.settings.correction) не читается");
      return std::nullopt;
    }
    // The finished design takes its length from the inputs, unlike a run, whose layout carries its
    // own. The -1 marks a missing length and makes `dims` false below.
    if (!number_at(in_, "length_mm", f.length_mm)) f.length_mm = -1.0;
  }
  const bool dims = numbers_at(layout, "strip_width_mm", n, f.width_mm) &&
                    numbers_at(layout, "strip_gap_mm", n - 1, f.gap_mm) &&
                    number_at(layout, "tap_h1_mm", f.tap_h1_mm) && number_at(layout, "tap_hn_mm", f.tap_hn_mm) &&
                    number_at(layout, "cs_pf", f.cs_pf) &&
                    (run ? number_at(layout, "length_mm", f.length_mm) : f.length_mm >= 0.0);
  // If `dims` is false the vectors may be short or unread, but `positive` is then already false
  // and the loops cannot turn it true again.
  bool positive = dims && f.length_mm > 0.0 && f.tap_h1_mm > 0.0 && f.tap_hn_mm > 0.0 && f.cs_pf > 0.0;
  for (double v : f.width_mm) positive = positive && v > 0.0;
  for (double v : f.gap_mm) positive = positive && v > 0.0;
  if (!positive) {
    message = head + i18n::format(tr("топология неполна: нужны %d ширин, %d зазоров, длина, отводы и Cs, "
                                     "все больше нуля"),
                                  n, n - 1);
    return std::nullopt;
  }
  return f;
}

// Returns at the first difference, so the order of the checks decides which option the user reads
// about. Numbers are compared exactly, without a tolerance; a key the file lacks is shown as "?".
std::optional<std::string> layout_file_mismatch(const LayoutFile& file, const DesignState& request,
                                                bool length_given, const RunSettings& settings) {
  const std::string head = "lorvexad design: " + file.option + " " + file.path + ": ";
  const auto differs = [&](const std::string& what, const std::string& in_file, const std::string& asked) {
    return head + i18n::format(tr("топология рассчитана для %s %s, а задано %s"), what.c_str(),
                               in_file.c_str(), asked.c_str());
  };
  const json& in = file.inputs;
  const std::string termination(1, static_cast<char>(request.termination));
  const std::string response(1, static_cast<char>(request.response));
  if (in.value("termination", "") != termination)
    return differs("--termination", in.value("termination", "?"), termination);
  if (in.value("response", "") != response) return differs("--response", in.value("response", "?"), response);
  struct Field {
    const char* option;
    const char* key;
    double asked;
    bool checked;
  };
  // Inputs that do not bear on the request are left unchecked: ripple counts only for response
  // 'C', the source resistance only for termination '1', and the length only when it was given.
  const Field fields[] = {
      {"--sections", "sections", static_cast<double>(request.n_sections), true},
      {"--ripple", "ripple_db", request.ripple_db, request.response == 'C'},
      {"--f-low", "f_low_mhz", request.f_low_mhz, true},
      {"--f-high", "f_high_mhz", request.f_high_mhz, true},
      {"--r-load", "r_load_ohm", request.r_load, true},
      {"--r-source", "r_source_ohm", request.r_source, request.termination == '1'},
      {"--z-res", "z_res_ohm", request.z_res, true},
      {"--thickness", "h_mm", request.h_mm, true},
      {"--length", "length_mm", request.len_mm, length_given},
  };
  for (const Field& f : fields) {
    if (!f.checked) continue;
    double v = 0.0;
    if (!number_at(in, f.key, v)) return differs(f.option, "?", text(f.asked));
    if (v != f.asked) return differs(f.option, text(v), text(f.asked));
  }
  // The table above compared the length in the file's inputs. This compares the layout's own,
  // which can differ only for a tune run, since a finished design takes its length from those
  // inputs.
  if (length_given && request.len_mm != file.length_mm)
    return differs("--length", text(file.length_mm), text(request.len_mm));
  const json& st = file.settings;
  if (!st.is_object()) return std::nullopt;
  const analysis::AnalysisSettings& as = settings.analysis;
  // Tested before the numeric settings, so a difference in losses is reported as --lossless and
  // not as the loss tangent that follows from it.
  if (st.contains("lossless") && st["lossless"].is_boolean() && st["lossless"].get<bool>() != as.lossless)
    return differs("--lossless", st["lossless"].get<bool>() ? tr("с ним") : tr("без него"),
                   as.lossless ? tr("с ним") : tr("без него"));
  // With --lossless the file must hold a tand of 0, whatever the command line's substrate says. An
  // inductance not set there is compared as the typical one for the capacitor size. Board options
  // are checked only where the file records them.
  const Field subs[] = {
      {"--er", "er", settings.substrate.er, true},
      {"--copper-um", "copper_um", settings.substrate.copper_um, true},
      {"--tand", "tand", as.lossless ? 0.0 : settings.substrate.tand, true},
      {"--via-drill", "via_drill_mm", as.board.via_drill_mm, st.contains("via_drill_mm")},
      {"--via-pitch", "via_pitch_mm", as.board.via_pitch_mm, st.contains("via_pitch_mm")},
      {"--margin", "margin_mm", as.board.margin_mm, st.contains("margin_mm")},
      {"--cs-esl-nh", "cs_esl_nh", as.cs_esl_nh.value_or(board::typical_esl_nh(as.board.cap)),
       st.contains("cs_esl_nh")},
  };
  for (const Field& f : subs) {
    if (!f.checked) continue;
    double v = 0.0;
    if (!number_at(st, f.key, v)) return differs(f.option, "?", text(f.asked));
    if (v != f.asked) return differs(f.option, text(v), text(f.asked));
  }
  // The JSON names the coupled end regions only when they were on.
  if (const bool coupled = st.value("coupled_ends", false); coupled != as.coupled_ends)
    return differs("--coupled-ends", coupled ? tr("с ним") : tr("без него"), as.coupled_ends ? tr("с ним") : tr("без него"));
  if (st.contains("cap_size") && st["cap_size"].is_string() &&
      st["cap_size"].get<std::string>() != board::cap_size_name(as.board.cap))
    return differs("--cap-size", st["cap_size"].get<std::string>(), board::cap_size_name(as.board.cap));
  return std::nullopt;
}

// The state's arrays count from 1 and the file's vectors from 0: for 5 strips, gaps 1 to 4 come
// from gap_mm[0] to gap_mm[3]. The section count is the state's, so it must equal the file's or
// the vectors are read past their end.
void apply_layout_file(const LayoutFile& file, DesignState& s) {
  const int n = s.n_sections;
  for (int i = 1; i <= n; ++i) s.strip_width[static_cast<std::size_t>(i)] = file.width_mm[static_cast<std::size_t>(i - 1)];
  for (int i = 1; i < n; ++i) s.strip_gap[static_cast<std::size_t>(i)] = file.gap_mm[static_cast<std::size_t>(i - 1)];
  s.len_mm = file.length_mm;
  s.tap_h1 = file.tap_h1_mm;
  s.tap_hn = file.tap_hn_mm;
  s.cs_pf = file.cs_pf;
}

json layout_file_json(const LayoutFile& file) {
  return {{"file", file.path},
          {"run", file.run > 0 ? json(file.run) : json(nullptr)},
          {"method", file.method},
          {"correction", correction_json(file.correction)}};
}

// `extracted` must hold a value here. It is empty for a finished design and for a run whose
// extraction was absent or malformed, so callers have to test it first.
json correction_file_json(const LayoutFile& file) {
  return {{"file", file.path}, {"run", file.run}, {"correction", correction_json(*file.extracted)}};
}

}  // namespace lorvexad
