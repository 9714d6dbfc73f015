/*
 * Turns an analysed response into what the outputs carry: a JSON object put together from small
 * helpers, and a four-line text for the Touchstone file. response_json lays the keys of
 * figures_json at its own top level, then adds a "settings" object, into which the board model may
 * put the object of correction_json. An absent pair of edges or a figure that is not finite
 * becomes null, so its key stays in place for a reader. The functions keep no state. response_json
 * and touchstone_comment each work out the losses as used, and the two have to keep agreeing.
 */
#include "app/analysis_step.h"

#include <cmath>
#include <cstdio>

#include "analysis/board_model.h"
#include "analysis/cross_section.h"
#include "app/command_line.h"

namespace lorvexad {
namespace {

using json = nlohmann::ordered_json;

// The errors in per cent pass through here as well as the edges in MHz. An absent pair gives null,
// not an empty array.
json edges(const analysis::Edges& e) {
  if (!e) return nullptr;
  return json::array({e->first, e->second});
}

// NaN and infinities have no JSON form: null.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

// Works on a copy: a thickness held in the settings' substrate is overwritten in the copy alone,
// and the settings stay as they were.
board::Substrate design_substrate(const DesignState& s, const RunSettings& settings) {
  board::Substrate sub = settings.substrate;
  sub.h_mm = s.h_mm;
  return sub;
}

json correction_json(const analysis::BoardCorrection& c) {
  json out = {{"end_pf", c.end_pf},
              {"coupling_scale", c.coupling_scale},
              {"tap_shift_mm", json::array({c.tap_shift_mm[0], c.tap_shift_mm[1]})}};
  // The keys below only where the correction has them: a file without them
  // is the correction as it was recorded before they existed.
  if (!c.end_width_mm.empty()) out["end_width_mm"] = c.end_width_mm;
  if (!c.electric_scale.empty()) out["electric_scale"] = c.electric_scale;
  // The two laws are tested apart, so either may be written without the other.
  if (c.coupling_law) out["coupling_law"] = {{"a", c.coupling_law->a}, {"b", c.coupling_law->b}};
  if (c.electric_law) out["electric_law"] = {{"a", c.electric_law->a}, {"b", c.electric_law->b}};
  return out;
}

json figures_json(const analysis::ResponseFigures& f) {
  json out;
  out["f0_mhz"] = f.f0_mhz;
  out["edges_3db_mhz"] = edges(f.edges_3db_mhz);
  out["edges_ripple_mhz"] = edges(f.edges_ripple_mhz);
  out["edge_errors_pct"] = {{"3db", edges(f.edge_errors_3db_pct)},
                            {"ripple", edges(f.edge_errors_ripple_pct)}};
  out["ideal_edges_3db_mhz"] = edges(f.ideal_edges_3db_mhz);
  out["ideal_edges_ripple_mhz"] = edges(f.ideal_edges_ripple_mhz);
  // Made an array at once: a json left at its default would be written as null, where no spurious
  // bands should read [].
  json spurious = json::array();
  for (const auto& [lo, hi] : f.spurious_bands_mhz) spurious.push_back(json::array({lo, hi}));
  out["spurious_bands_mhz"] = spurious;
  out["passband_dev_db"] = number(f.passband_dev_db);
  out["il_f0_db"] = number(f.il_f0_db);
  out["rl_min_band_db"] = number(f.rl_min_band_db);
  out["att_half_f0_db"] = number(f.att_half_f0_db);
  out["att_2f0_db"] = number(f.att_2f0_db);
  out["ideal_att_half_f0_db"] = number(f.ideal_att_half_f0_db);
  out["ideal_att_2f0_db"] = number(f.ideal_att_2f0_db);
  return out;
}

json response_json(const analysis::Response& r) {
  json out;
  out["model"] = analysis::model_name(r.settings.model);
  // update() copies the figures' keys into out itself, beside "model", and would overwrite a key
  // of the same name.
  out.update(figures_json(r.figures));
  // An ordered_json object keeps its members in a vector, so a key added to out later could move
  // them and leave st dangling. "settings" therefore has to stay the last key added to out.
  json& st = out["settings"];
  st["er"] = r.substrate.er;
  st["h_mm"] = r.substrate.h_mm;
  // The value the analysis used, not the one given: 0 for a lossless run. copper_um below still
  // states the given thickness in that case.
  st["tand"] = r.settings.lossless ? 0.0 : r.substrate.tand;
  st["copper_um"] = r.substrate.copper_um;
  st["lossless"] = r.settings.lossless;
  st["f_start_mhz"] = r.settings.f_start_mhz ? json(*r.settings.f_start_mhz) : json(nullptr);
  st["f_stop_mhz"] = r.settings.f_stop_mhz ? json(*r.settings.f_stop_mhz) : json(nullptr);
  st["points"] = r.settings.points;
  // null has two causes here, a lossless run and a Q that is not finite; the "lossless" key above
  // tells them apart.
  st["cs_q"] = r.settings.lossless ? json(nullptr) : number(r.settings.cap_q);
  st["cs_q_at_mhz"] = r.settings.cap_q_at_mhz;
  if (r.settings.model == analysis::Model::board) {
    const board::BoardOptions& b = r.settings.board;
    st["cap_size"] = board::cap_size_name(b.cap);
    // With no ESL given, the typical one of the capacitor's size is stated, so the file shows a
    // number in both cases.
    st["cs_esl_nh"] = r.settings.cs_esl_nh.value_or(board::typical_esl_nh(b.cap));
    st["via_drill_mm"] = b.via_drill_mm;
    st["via_pitch_mm"] = b.via_pitch_mm;
    st["margin_mm"] = b.margin_mm;
    // Asked for, and whether the board let the ends be taken coupled.
    if (r.settings.coupled_ends) {
      st["coupled_ends"] = true;
      st["coupled_ends_applied"] = r.ends_coupled;
    }
    // A neutral correction is left out altogether, so the key's presence means that the model was
    // changed.
    if (const analysis::BoardCorrection& c = r.settings.correction; !c.neutral())
      st["correction"] = correction_json(c);
  }
  return out;
}

std::string touchstone_comment(const DesignState& s, const analysis::Response& r) {
  // The losses as the analysis used them (the JSON's settings say the same):
  // --lossless drops the loss tangent and the conductor loss, and copper of
  // no thickness has none either.
  const bool lossless = r.settings.lossless;
  const double tand_used = lossless ? 0.0 : r.substrate.tand;
  const bool conductor_loss = !lossless && r.substrate.copper_um > 0.0;
  // Stays empty for a lossless run or a Q that is not finite and positive. std::to_string prints
  // six decimals: a Q of 200 reads ", Cs Q 200.000000".
  std::string cs_loss;
  if (!lossless && std::isfinite(r.settings.cap_q) && r.settings.cap_q > 0.0)
    cs_loss = ", Cs Q " + std::to_string(r.settings.cap_q);
  char buf[512];
  // The model's phrase goes by ends_coupled, what the analysis did, and not by the request: a run
  // that asked for coupled ends and did not get them reads as the plain board. snprintf keeps
  // within buf by cutting a text longer than 511 bytes.
  std::snprintf(buf, sizeof buf,
                "lorvexad %s: %d-section %s comb-line, %g..%g MHz, as laid out\n"
                "er %g, h %g mm, copper %g um\n"
                "losses: tan d %g, conductor loss %s%s%s\n"
                "model: %s%s",
                program_version(), s.n_sections, s.response == 'B' ? "Butterworth" : "Chebyshev",
                s.f_low_mhz, s.f_high_mhz, r.substrate.er, r.substrate.h_mm, r.substrate.copper_um,
                tand_used, conductor_loss ? "of the copper" : "none", cs_loss.c_str(),
                lossless ? " (lossless)" : "",
                r.settings.model != analysis::Model::board ? "the bare coupled lines, at the taps"
                : r.ends_coupled ? "the board, at its edge connectors, the end regions coupled"
                                 : "the board, at its edge connectors",
                r.settings.model == analysis::Model::board && !r.settings.correction.neutral()
                    ? ", corrected by the full-wave runs (JSON: response.settings.correction)"
                    : "");
  return buf;
}

}  // namespace lorvexad
