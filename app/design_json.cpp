#include "app/design_json.h"

#include "app/command_line.h"

namespace lorvexad {
namespace {

using json = nlohmann::ordered_json;

json line_array(const LineArray& a, int first, int last) {
  json out = json::array();
  for (int i = first; i <= last; ++i) out.push_back(a[static_cast<std::size_t>(i)]);
  return out;
}

// Blanks at either end of a stop line, as the form indents it, are not part
// of the message.
std::string trimmed(const std::string& line) {
  const auto b = line.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return line.substr(b, line.find_last_not_of(' ') - b + 1);
}

// How far a design came before it ended.
enum class Reached { prototype, capacitances, widths, layout };

Reached reached(DesignStatus status) {
  switch (status) {
    case DesignStatus::equal_resistances: return Reached::prototype;
    case DesignStatus::strip_stop: return Reached::capacitances;
    case DesignStatus::gap_stop: return Reached::widths;
    default: return Reached::layout;
  }
}

}  // namespace

json design_json(const DesignState& s, const DesignOutcome& outcome, const GapTrials& trials,
                 Method method) {
  const int n = s.n_sections;
  json doc;
  doc["program"] = "lorvexad";
  doc["version"] = program_version();
  doc["method"] = method_name(method);

  json& in = doc["inputs"];
  in["termination"] = std::string(1, static_cast<char>(s.termination));
  in["sections"] = n;
  in["response"] = std::string(1, static_cast<char>(s.response));
  in["ripple_db"] = s.response == 'C' ? json(s.ripple_db) : json(nullptr);
  in["f_low_mhz"] = s.f_low_mhz;
  in["f_high_mhz"] = s.f_high_mhz;
  in["r_load_ohm"] = s.r_load;
  in["r_source_ohm"] = s.r_source;
  in["z_res_ohm"] = s.z_res;
  in["h_mm"] = s.h_mm;
  in["length_mm"] = s.len_mm;

  json& out = doc["outcome"];
  out["status"] = status_name(outcome.status);
  // Where a stop names its strip or pair (the accurate method's limits name
  // none).
  if (outcome.strip > 0) out["strip"] = outcome.strip;
  if (outcome.pair > 0) out["pair"] = outcome.pair;
  if (outcome.status == DesignStatus::gap_stop)
    out["direction"] =
        outcome.direction == GapDirection::towards_wide ? "towards_wide" : "towards_narrow";
  if (!outcome.limit_name.empty())
    out["limit"] = {{"name", outcome.limit_name},
                    {"value_mm", outcome.limit_mm},
                    {"found_mm", outcome.found_mm}};
  std::string message = trimmed(outcome.message_1);
  if (const std::string second = trimmed(outcome.message_2); !second.empty())
    message += "\n" + second;
  out["message"] = message;

  const Reached r = reached(outcome.status);
  json& d = doc["design"];
  d["f0_ghz"] = s.f0_ghz;
  d["bw_frac"] = s.bw_frac;
  d["eeff_res"] = r >= Reached::capacitances ? json(s.eeff_res) : json(nullptr);
  d["g"] = line_array(s.g, 0, n + 1);
  if (r >= Reached::capacitances) {
    d["c_self"] = line_array(s.c_self, 0, n + 1);
    d["c_mut"] = line_array(s.c_mut, 0, n);
    d["cs_pf"] = s.cs_pf;
  }
  if (r >= Reached::layout) {
    d["tap_h1_mm"] = s.tap_h1;
    d["tap_hn_mm"] = s.tap_hn;
  }
  if (r >= Reached::widths) {
    d["strip_width_mm"] = line_array(s.strip_width, 1, n);
    // The gaps found: all of them, or those before the pair that stopped.
    const int last_gap = outcome.status == DesignStatus::gap_stop ? outcome.pair - 1 : n - 1;
    d["strip_gap_mm"] = line_array(s.strip_gap, 1, last_gap);
    d["gap_trials"] = trials;
  }
  return doc;
}

std::string design_json_text(const json& doc) {
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace lorvexad
