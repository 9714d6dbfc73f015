// Does a correction fitted on one tuning run predict the next? For every
// request with two or more full-wave runs on disk, the correction is
// extracted on one run's layout and Touchstone file and the board model
// with it predicts ANOTHER run's layout; the prediction is compared with
// that run's Touchstone file in the requested band: rms and max of |S21|
// and |S11| in dB (|S11| held at −25 dB below, as the extraction holds it),
// the worst in-band loss (Butterworth: over the central 60 %) and the −3 dB
// edges, predicted against measured. Each variant of the extraction (its
// parameters, its weights, its start) is a table.
//   transfer_study [DIR] [VARIANT ...]
// DIR (default /work/fw-targets) holds the runs as the tunes wrote them
// (the table `runs` below); VARIANTs by name (default all). Lossless, as
// the runs; the strips' matrices on the field solver's fine mesh, as
// --fullwave-tune takes them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/board_model.h"
#include "analysis/response.h"
#include "analysis/touchstone.h"
#include "fullwave/extraction.h"

namespace {

using json = nlohmann::json;

// One full-wave run on disk: its JSON, where its layout is in it (the
// design, or run `run` of its fullwave_tune section), its Touchstone file.
struct RunFile {
  const char* request;
  int run;
  const char* json_path;
  int tune_run;  // 0: the file's design
  const char* s2p_path;
};

// Which Touchstone file belongs to which run was checked by the worst
// in-band loss each JSON states for it (A-sm.s2p is run 1's again, so A's
// run 2 is not on disk; B's and D's run 2 neither).
const RunFile runs[] = {
    {"A", 1, "A.fw.json", 0, "A.s2p"},
    {"A", 3, "t4/A-run3.json", 0, "t4/A-run3.s2p"},
    {"B", 1, "B.fw.json", 0, "B.s2p"},
    {"B", 3, "sm/B-sm.json", 3, "t4/B-tuned.s2p"},
    {"C", 1, "C.fw.json", 0, "C.s2p"},
    {"C", 2, "sm/C-sm.json", 2, "sm/C-sm.s2p"},
    {"C", 3, "t4/C-run3.json", 0, "t4/C-run3.s2p"},
    {"D", 1, "D.fw.json", 0, "D.s2p"},
    {"D", 3, "sm/D-sm.json", 3, "t4/D-tuned.s2p"},
};

struct Board {
  std::string name;
  board::BoardGeometry g;
  analysis::CapacitanceMatrices m;
  analysis::AnalysisSettings settings;  // lossless, the correction the run was designed on
  analysis::RequestedBand band;
  analysis::SParameters measured;       // at the ports' resistances
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

analysis::BoardCorrection correction_of(const json& c) {
  analysis::BoardCorrection out;
  if (c.is_null()) return out;
  out.end_pf = c.at("end_pf").get<std::vector<double>>();
  out.coupling_scale = c.at("coupling_scale").get<std::vector<double>>();
  out.tap_shift_mm[0] = c.at("tap_shift_mm").at(0).get<double>();
  out.tap_shift_mm[1] = c.at("tap_shift_mm").at(1).get<double>();
  return out;
}

bool load(const std::string& dir, const RunFile& r, Board& b) {
  const std::string text = slurp(dir + "/" + r.json_path), s2p = slurp(dir + "/" + r.s2p_path);
  std::string error;
  const std::optional<analysis::SParameters> fw = analysis::parse_touchstone(s2p, error);
  if (text.empty() || !fw) {
    std::fprintf(stderr, "%s run %d: cannot read %s or %s (%s)\n", r.request, r.run, r.json_path, r.s2p_path,
                 error.c_str());
    return false;
  }
  const json d = json::parse(text);
  const json& in = d.at("inputs");
  const json& st = d.at("response").at("settings");
  json lay = d.at("design");
  json designed_on = st.contains("correction") ? st["correction"] : json();
  if (r.tune_run > 0)
    for (const json& t : d.at("fullwave_tune").at("runs"))
      if (t.at("run").get<int>() == r.tune_run) {
        lay = t.at("layout");
        designed_on = t.at("designed_on");
      }
  board::FilterLayout l;
  l.width_mm = lay.at("strip_width_mm").get<std::vector<double>>();
  l.gap_mm = lay.at("strip_gap_mm").get<std::vector<double>>();
  l.length_mm = lay.contains("length_mm") ? lay["length_mm"].get<double>() : in.at("length_mm").get<double>();
  l.tap_h1_mm = lay.at("tap_h1_mm").get<double>();
  l.tap_hn_mm = lay.at("tap_hn_mm").get<double>();
  l.cs_pf = lay.at("cs_pf").get<double>();
  l.r_load_ohm = in.at("r_load_ohm").get<double>();
  l.r_source_ohm = in.at("termination").get<std::string>() == "2" ? l.r_load_ohm : in.at("r_source_ohm").get<double>();
  board::Substrate sub;
  sub.er = st.at("er").get<double>();
  sub.h_mm = st.at("h_mm").get<double>();
  sub.tand = st.at("tand").get<double>();
  sub.copper_um = st.at("copper_um").get<double>();
  b.settings = {};
  b.settings.board.via_drill_mm = st.at("via_drill_mm").get<double>();
  b.settings.board.via_pitch_mm = st.at("via_pitch_mm").get<double>();
  if (st.contains("margin_mm")) b.settings.board.margin_mm = st["margin_mm"].get<double>();
  b.settings.cs_esl_nh = st.at("cs_esl_nh").get<double>();
  b.settings.lossless = true;
  b.settings.correction = correction_of(designed_on);
  b.name = std::string(r.request) + std::to_string(r.run);
  b.g = board::build_geometry(l, sub, b.settings.board);
  b.m = analysis::solve_cross_section(analysis::cross_section_of(l, sub));
  b.band = {in.at("response").get<std::string>()[0], l.n(),
            in.at("ripple_db").is_number() ? in["ripple_db"].get<double>() : 0.0, in.at("f_low_mhz").get<double>(),
            in.at("f_high_mhz").get<double>()};
  b.measured = analysis::renormalised(*fw, l.r_source_ohm, l.r_load_ohm);
  return true;
}

struct Variant {
  const char* name;
  const char* what;
  fullwave::ExtractionOptions options;
  double band_weight;
  bool neutral_start;
};

const Variant variants[] = {
    {"today", "per pair, per strip, weights 1, from the run's own correction", {}, 1.0, false},
    {"neutral", "as today, from the neutral correction", {}, 1.0, true},
    {"split", "electric and magnetic scales per pair", {fullwave::CouplingTerms::per_pair_split, {}}, 1.0, false},
    {"weighted", "the band ±¼ of its width 4 times the rest", {}, 4.0, false},
    {"law", "one coupling law of the gap", {fullwave::CouplingTerms::gap_law, {}}, 1.0, false},
    {"law-split", "a coupling law and an electric law of the gap", {fullwave::CouplingTerms::gap_law_split, {}}, 1.0,
     false},
    {"few", "one coupling law, ends outer/inner",
     {fullwave::CouplingTerms::gap_law, fullwave::EndTerms::outer_inner}, 1.0, false},
    {"few-weighted", "one coupling law, ends outer/inner, band weight 4",
     {fullwave::CouplingTerms::gap_law, fullwave::EndTerms::outer_inner}, 4.0, false},
    {"split-weighted", "electric and magnetic per pair, band weight 4",
     {fullwave::CouplingTerms::per_pair_split, {}}, 4.0, false},
    {"prior-1", "as today, held to the start by a prior of 1 dB a span",
     {fullwave::CouplingTerms::per_pair, fullwave::EndTerms::per_strip, 1.0}, 1.0, false},
    {"prior-3", "as today, held to the start by a prior of 3 dB a span",
     {fullwave::CouplingTerms::per_pair, fullwave::EndTerms::per_strip, 3.0}, 1.0, false},
    {"prior-5", "as today, held to the start by a prior of 5 dB a span",
     {fullwave::CouplingTerms::per_pair, fullwave::EndTerms::per_strip, 5.0}, 1.0, false},
};

double db(double v, double floor_db) { return std::max(20.0 * std::log10(std::max(v, 1e-30)), floor_db); }

// The worst |S21| loss in the band (Butterworth: its central 60 %).
double worst_loss_db(const analysis::SParameters& sp, const analysis::RequestedBand& band) {
  double lo = band.f_low_mhz, hi = band.f_high_mhz;
  if (band.response == 'B') {
    const double f0 = std::sqrt(lo * hi), bw = hi - lo;
    lo = f0 - 0.3 * bw;
    hi = f0 + 0.3 * bw;
  }
  double worst = 0.0;
  for (std::size_t i = 0; i < sp.f_hz.size(); ++i)
    if (sp.f_hz[i] >= lo * 1e6 && sp.f_hz[i] <= hi * 1e6) worst = std::max(worst, -db(std::abs(sp.s[i](1, 0)), -200.0));
  return worst;
}

struct Errors {
  double rms21 = 0, max21 = 0, rms11 = 0, max11 = 0;
  double loss_pred = 0, loss_meas = 0;
  double edge_err_pct = NAN;  // the worse −3 dB edge's error, % of BW
  std::string edges;
};

Errors compare(const analysis::SParameters& pred, const analysis::SParameters& meas,
               const analysis::RequestedBand& band) {
  Errors e;
  int n = 0;
  for (std::size_t i = 0; i < meas.f_hz.size(); ++i) {
    if (meas.f_hz[i] < band.f_low_mhz * 1e6 || meas.f_hz[i] > band.f_high_mhz * 1e6) continue;
    const double d21 = db(std::abs(pred.s[i](1, 0)), -200.0) - db(std::abs(meas.s[i](1, 0)), -200.0);
    const double d11 = db(std::abs(pred.s[i](0, 0)), -25.0) - db(std::abs(meas.s[i](0, 0)), -25.0);
    e.rms21 += d21 * d21;
    e.rms11 += d11 * d11;
    e.max21 = std::max(e.max21, std::abs(d21));
    e.max11 = std::max(e.max11, std::abs(d11));
    ++n;
  }
  e.rms21 = std::sqrt(e.rms21 / std::max(n, 1));
  e.rms11 = std::sqrt(e.rms11 / std::max(n, 1));
  e.loss_pred = worst_loss_db(pred, band);
  e.loss_meas = worst_loss_db(meas, band);
  const analysis::ResponseFigures fp = analysis::response_figures(pred, band), fm = analysis::response_figures(meas, band);
  char buf[96] = "—";
  if (fp.edges_3db_mhz && fm.edges_3db_mhz) {
    const double bw = band.f_high_mhz - band.f_low_mhz;
    e.edge_err_pct = 100.0 *
                     std::max(std::abs(fp.edges_3db_mhz->first - fm.edges_3db_mhz->first),
                              std::abs(fp.edges_3db_mhz->second - fm.edges_3db_mhz->second)) / bw;
    std::snprintf(buf, sizeof buf, "%.0f–%.0f / %.0f–%.0f", fp.edges_3db_mhz->first, fp.edges_3db_mhz->second,
                  fm.edges_3db_mhz->first, fm.edges_3db_mhz->second);
  }
  e.edges = buf;
  return e;
}

analysis::SParameters predict(const Board& b, const analysis::BoardCorrection& c) {
  analysis::AnalysisSettings as = b.settings;
  as.correction = c;
  return analysis::board_sparameters(b.g, b.m, b.measured.f_hz, as);
}

// How a correction fitted on one layout is carried to another: each
// strip's and pair's number by its place alone, or (as the correction
// does by itself since it records the widths) with the end capacitances in
// proportion to the strips' widths; either with the tap shifts in
// proportion to the taps' heights.
enum class Carry { by_place, by_width, by_place_and_tap, by_width_and_tap };
const char* carry_name(Carry c) {
  return c == Carry::by_place ? "by place" : c == Carry::by_width ? "ends ∝ w" : c == Carry::by_place_and_tap ? "taps ∝ h" : "ends ∝ w, taps ∝ h";
}

analysis::BoardCorrection carried(analysis::BoardCorrection c, const Board& from, const Board& to, Carry how) {
  if (how == Carry::by_place || how == Carry::by_place_and_tap) c.end_width_mm.clear();
  if (how == Carry::by_place_and_tap || how == Carry::by_width_and_tap) {
    c.tap_shift_mm[0] *= to.g.input.tap_mm / from.g.input.tap_mm;
    c.tap_shift_mm[1] *= to.g.output.tap_mm / from.g.output.tap_mm;
  }
  return c;
}

// What the later run needed beyond the carried correction: the fit on
// that run started from it, and the largest changes of each kind.
std::string what_it_needed(const Board& on, const Board& next, const analysis::BoardCorrection& c, const Variant& v) {
  analysis::AnalysisSettings start = next.settings;
  start.correction = c;
  fullwave::ExtractionWindow w = fullwave::extraction_window(next.band.f_low_mhz, next.band.f_high_mhz);
  w.band_weight = v.band_weight;
  const fullwave::Extraction ex = fullwave::extract_correction(next.g, next.m, next.measured, w, start, v.options);
  const std::vector<double> before = analysis::end_capacitances_pf(c, next.g.layout.width_mm);
  double d_end = 0.0, d_k = 0.0, d_tap = 0.0, rel_end = 0.0;
  for (std::size_t i = 0; i < before.size() && i < ex.correction.end_pf.size(); ++i) {
    d_end = std::max(d_end, std::abs(ex.correction.end_pf[i] - before[i]));
    rel_end = std::max(rel_end, std::abs(ex.correction.end_pf[i] - before[i]) / next.g.layout.cs_of(static_cast<int>(i)));
  }
  for (std::size_t i = 0; i < c.coupling_scale.size() && i < ex.correction.coupling_scale.size(); ++i)
    d_k = std::max(d_k, std::abs(ex.correction.coupling_scale[i] - c.coupling_scale[i]));
  for (int p = 0; p < 2; ++p) d_tap = std::max(d_tap, std::abs(ex.correction.tap_shift_mm[p] - c.tap_shift_mm[p]));
  const Errors after = compare(predict(next, ex.correction), next.measured, next.band);
  char buf[256];
  std::snprintf(buf, sizeof buf, "| %s from %s | %.3f pF (%.1f %% of Cs) | %.3f | %.2f mm | %.2f → %.2f | %.2f / %.2f |",
                next.name.c_str(), on.name.c_str(), d_end, 100.0 * rel_end, d_k, d_tap, ex.rms_before_db,
                ex.rms_after_db, after.loss_pred, after.loss_meas);
  return buf;
}

void row(const char* pair, const char* fit, const Errors& e) {
  std::printf("| %s | %s | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f | %s | %.1f |\n", pair, fit, e.rms21, e.max21,
              e.rms11, e.max11, e.loss_pred, e.loss_meas, e.edges.c_str(), e.edge_err_pct);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/work/fw-targets";
  std::vector<std::string> wanted;
  for (int i = 2; i < argc; ++i) wanted.push_back(argv[i]);
  std::vector<Board> boards;
  for (const RunFile& r : runs) {
    Board b;
    if (!load(dir, r, b)) return 1;
    boards.push_back(std::move(b));
  }
  const char* head =
      "| run predicted | fitted on | rms / max Δ|S21| in band, dB | rms / max Δ|S11|, dB | worst loss predicted / "
      "measured, dB | −3 dB edges predicted / measured, MHz | worse edge's error, % of BW |\n"
      "|---|---|---|---|---|---|---|\n";
  // What the tune itself predicted of each later run: the board model with
  // the correction that run was designed on.
  std::printf("### as designed (the correction each run was designed on)\n\n%s", head);
  for (const Board& b : boards)
    if (b.name.back() != '1') row(b.name.c_str(), "designed_on", compare(predict(b, b.settings.correction), b.measured, b.band));
  for (const Variant& v : variants) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), v.name) == wanted.end()) continue;
    std::printf("\n### %s: %s\n\n%s", v.name, v.what, head);
    std::vector<std::string> needed;
    double sum21 = 0, sum11 = 0, sum_loss = 0, sum_edge = 0, fit_rms = 0, self_loss = 0;
    int pairs = 0, fits = 0;
    double carry_sum[4][4] = {};
    for (std::size_t i = 0; i < boards.size(); ++i) {
      const Board& on = boards[i];
      analysis::AnalysisSettings start = on.settings;
      if (v.neutral_start) start.correction = {};
      fullwave::ExtractionWindow w = fullwave::extraction_window(on.band.f_low_mhz, on.band.f_high_mhz);
      w.band_weight = v.band_weight;
      const fullwave::Extraction ex = fullwave::extract_correction(on.g, on.m, on.measured, w, start, v.options);
      fit_rms += ex.rms_after_db;
      ++fits;
      std::fprintf(stderr, "%s %s: rms %.2f -> %.2f, %s\n", v.name, on.name.c_str(), ex.rms_before_db, ex.rms_after_db,
                   fullwave::describe(ex.correction).c_str());
      // The run itself, as fitted: what the correction cannot describe even
      // where it was fitted.
      const Errors own = compare(predict(on, ex.correction), on.measured, on.band);
      row((on.name + " itself").c_str(), v.name, own);
      self_loss += std::abs(own.loss_pred - own.loss_meas);
      for (std::size_t j = i + 1; j < boards.size(); ++j) {
        const Board& next = boards[j];
        if (next.name[0] != on.name[0]) continue;
        Errors e;
        for (Carry how : {Carry::by_place, Carry::by_width, Carry::by_place_and_tap, Carry::by_width_and_tap}) {
          const Errors ec = compare(predict(next, carried(ex.correction, on, next, how)), next.measured, next.band);
          row((next.name + " from " + on.name).c_str(), (std::string(v.name) + ", " + carry_name(how)).c_str(), ec);
          if (how == Carry::by_width) e = ec;
          if (how == Carry::by_width && &v == &variants[0]) needed.push_back(what_it_needed(on, next, carried(ex.correction, on, next, how), v));
          carry_sum[static_cast<int>(how)][0] += ec.rms21;
          carry_sum[static_cast<int>(how)][1] += ec.rms11;
          carry_sum[static_cast<int>(how)][2] += std::abs(ec.loss_pred - ec.loss_meas);
          carry_sum[static_cast<int>(how)][3] += std::isfinite(ec.edge_err_pct) ? ec.edge_err_pct : 100.0;
        }
        sum21 += e.rms21;
        sum11 += e.rms11;
        sum_loss += std::abs(e.loss_pred - e.loss_meas);
        sum_edge += std::isfinite(e.edge_err_pct) ? e.edge_err_pct : 100.0;
        ++pairs;
      }
    }
    std::printf("\nmeans over %d pairs: rms Δ|S21| %.2f dB, rms Δ|S11| %.2f dB, |Δ worst loss| %.2f dB, "
                "worse edge %.1f %% of BW; fit rms after %.2f dB and |Δ worst loss| on the fitted run itself %.2f dB "
                "over %d runs\n",
                pairs, sum21 / pairs, sum11 / pairs, sum_loss / pairs, sum_edge / pairs, fit_rms / fits,
                self_loss / fits, fits);
    if (!needed.empty()) {
      std::printf("\nWhat each later run needed beyond the carried correction (its fit from it): the largest "
                  "change\n\n| pair | end capacitance | coupling scale | tap shift | fit rms, dB | worst loss "
                  "refitted / measured, dB |\n|---|---|---|---|---|---|\n");
      for (const std::string& line : needed) std::printf("%s\n", line.c_str());
    }
    for (int h = 0; h < 4; ++h)
      std::printf("carried %s: rms Δ|S21| %.2f dB, rms Δ|S11| %.2f dB, |Δ worst loss| %.2f dB, worse edge %.1f %%\n",
                  carry_name(static_cast<Carry>(h)), carry_sum[h][0] / pairs, carry_sum[h][1] / pairs,
                  carry_sum[h][2] / pairs, carry_sum[h][3] / pairs);
    std::fflush(stdout);
  }
  return 0;
}
