#include "app/fullwave_step.h"

#include <cmath>
#include <cstdio>
#include <thread>
#include <tuple>

#include "analysis/ideal_response.h"
#include "app/analysis_step.h"
#include "app/command_line.h"
#include "fullwave/openems_model.h"
#include "fullwave/runner.h"
#include "i18n/tr.h"

namespace lorvexad {
namespace {

using json = nlohmann::ordered_json;

json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

std::vector<std::string> model_comment(const DesignState& s, const RunSettings& settings,
                                       fullwave::MeshLevel level) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "lorvexad %s: %d-section %s comb-line, %g..%g MHz, openEMS model",
                program_version(), s.n_sections, s.response == 'B' ? "Butterworth" : "Chebyshev",
                s.f_low_mhz, s.f_high_mhz);
  std::vector<std::string> c = {buf};
  std::snprintf(buf, sizeof buf, "er %g, h %g mm, tan d %g, copper %g um%s, mesh %s, %s board",
                settings.substrate.er, s.h_mm, settings.substrate.tand, settings.substrate.copper_um,
                settings.analysis.lossless ? ", lossless" : "", fullwave::mesh_level_name(level),
                fullwave::model_kind_name(settings.fullwave.kind));
  c.emplace_back(buf);
  return c;
}

fullwave::ModelOptions model_options(const DesignState& s, const RunSettings& settings,
                                     fullwave::MeshLevel level) {
  fullwave::ModelOptions o;
  o.mesh = level;
  o.kind = settings.fullwave.kind;
  o.lossless = settings.analysis.lossless;
  o.cs_q = settings.analysis.cap_q;
  o.comment = model_comment(s, settings, level);
  o.touchstone = settings.touchstone;
  return o;
}

struct LevelRun {
  fullwave::MeshLevel level;
  fullwave::MeshRule rule;
  fullwave::RunResult result;
  analysis::ResponseFigures figures;
};

json level_json(const LevelRun& r, const RunSettings& settings) {
  json out = figures_json(r.figures);
  out["model"] = fullwave::model_kind_name(settings.fullwave.kind);
  out["mesh"] = fullwave::mesh_level_name(r.level);
  out["copper_cell_mm"] = r.rule.copper_cell_mm;
  out["mesh_lines"] = r.result.mesh_lines;
  out["cells"] = r.result.cells;
  out["min_cell_mm"] = r.result.min_cell_mm;
  out["timesteps"] = r.result.timesteps;
  out["end_energy_db"] = number(r.result.end_energy_db);
  out["end_criterion_db"] = r.rule.end_criterion_db;
  out["wall_s"] = r.result.wall_s;
  // The records' cut, which makes the sweep independent of where openEMS
  // stopped (null: taken whole).
  out["records_cut_ns"] = r.result.truncated ? json(r.result.cut_time_ns) : json(nullptr);
  out["records_cut_step"] = r.result.truncated ? json(r.result.cut_step) : json(nullptr);
  out["s22"] = "S11 (port 1 excited)";
  return out;
}

// Richardson extrapolation of one figure from two meshes of copper cells
// h_c > h_f, error taken as first order in the cell (the strips' edges
// make the field singular, which holds FDTD below its second order there).
double richardson(double x_coarse, double x_fine, double h_coarse, double h_fine) {
  return x_fine + (x_fine - x_coarse) * h_fine / (h_coarse - h_fine);
}

// One level's edges and centre extrapolated from the two meshes; null when
// an edge is missing on either.
json extrapolated_level(const analysis::Edges& ec, const analysis::Edges& ef, double hc, double hf,
                        double ideal_lo, double ideal_hi, const analysis::RequestedBand& band) {
  if (!ec || !ef) return nullptr;
  const double lo = richardson(ec->first, ef->first, hc, hf);
  const double hi = richardson(ec->second, ef->second, hc, hf);
  const double centre_c = std::sqrt(ec->first * ec->second), centre_f = std::sqrt(ef->first * ef->second);
  const double centre = richardson(centre_c, centre_f, hc, hf);
  const double f0 = analysis::centre_mhz(band);
  const double bw = band.f_high_mhz - band.f_low_mhz;
  json out;
  out["edges_mhz"] = json::array({lo, hi});
  out["centre_mhz"] = centre;
  out["edge_errors_pct"] = json::array({100.0 * (lo - ideal_lo) / bw, 100.0 * (hi - ideal_hi) / bw});
  out["centre_error_pct_f0"] = 100.0 * (centre - f0) / f0;
  // The estimated mesh error: how far the extrapolation moved the finer
  // mesh's figures.
  out["mesh_error_mhz"] = {{"lower", std::abs(lo - ef->first)},
                           {"upper", std::abs(hi - ef->second)},
                           {"centre", std::abs(centre - centre_f)}};
  out["mesh_error_pct_f0"] = 100.0 * std::abs(centre - centre_f) / f0;
  return out;
}

json extrapolated_json(const LevelRun& c, const LevelRun& f, const analysis::RequestedBand& band) {
  const double hc = c.rule.copper_cell_mm, hf = f.rule.copper_cell_mm;
  json out;
  out["method"] = "Richardson, first order in the copper cell";
  out["copper_cells_mm"] = json::array({hc, hf});
  double lo = 0.0, hi = 0.0;
  if (f.figures.ideal_edges_3db_mhz) std::tie(lo, hi) = *f.figures.ideal_edges_3db_mhz;
  out["3db"] = extrapolated_level(c.figures.edges_3db_mhz, f.figures.edges_3db_mhz, hc, hf, lo, hi, band);
  if (band.response == 'C')
    out["ripple"] = extrapolated_level(c.figures.edges_ripple_mhz, f.figures.edges_ripple_mhz, hc, hf,
                                       band.f_low_mhz, band.f_high_mhz, band);
  return out;
}

std::string failure_message(const fullwave::RunResult& r) {
  std::string m = i18n::tr("расчет openEMS не удался: ") + r.message;
  for (const std::string& l : r.tail) m += "\n  " + l;
  return m;
}

}  // namespace

const analysis::Edges& judged_edges(const analysis::ResponseFigures& f, char response) {
  return response == 'C' ? f.edges_ripple_mhz : f.edges_3db_mhz;
}

std::string fullwave_progress_line(const std::string& level, long step, double energy_db) {
  return i18n::format(i18n::tr("openEMS (%s): шаг %ld, энергия %.1f дБ"), level.c_str(), step,
                      energy_db);
}

FullwaveOutcome fullwave_step(const layout_export::BoardGeometry& g, const DesignState& s,
                              const RunSettings& settings, const FullwaveProgressSink& progress,
                              const analysis::RequestedBand* judge) {
  FullwaveOutcome out;
  const FullwaveSettings& fw = settings.fullwave;
  const analysis::RequestedBand band = judge != nullptr ? *judge : analysis::requested_band(s);
  if (fw.openems_dir) {
    std::string failed;
    const json model = fullwave::model_json(g, band, model_options(s, settings, fw.mesh));
    if (const int err = fullwave::write_model(*fw.openems_dir, model, failed); err != 0) {
      out.kind = FullwaveOutcome::Kind::write_failed;
      out.err = err;
      out.path = failed;
      return out;
    }
  }
  if (!fw.run) return out;

  // A convergence runs coarse and normal, or normal and fine for a fine mesh.
  std::vector<fullwave::MeshLevel> levels = {fw.mesh};
  if (fw.converge)
    levels = fw.mesh == fullwave::MeshLevel::fine
                 ? std::vector{fullwave::MeshLevel::normal, fullwave::MeshLevel::fine}
                 : std::vector{fullwave::MeshLevel::coarse, fullwave::MeshLevel::normal};
  const int threads = fw.threads > 0 ? fw.threads
                                     : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Both meshes of a convergence end at the finer one's criterion.
  const double f0 = analysis::centre_mhz(band);
  const double end_db = fullwave::mesh_rule(levels.back(), g, f0).end_criterion_db;
  std::vector<LevelRun> runs;
  for (const fullwave::MeshLevel level : levels) {
    const fullwave::RunFolder folder = fullwave::make_run_folder();
    const std::string& dir = folder.path;
    std::string failed;
    fullwave::ModelOptions options = model_options(s, settings, level);
    if (levels.size() > 1) options.end_criterion_db = end_db;
    if (dir.empty() || fullwave::write_model(dir, fullwave::model_json(g, band, options), failed) != 0) {
      out.kind = FullwaveOutcome::Kind::run_failed;
      out.message = i18n::tr("расчет openEMS не удался: не создается рабочая папка модели");
      fullwave::remove_run_folder(folder);
      return out;
    }
    fullwave::RunOptions ro;
    ro.threads = threads;
    const std::string name = fullwave::mesh_level_name(level);
    if (progress)
      ro.on_progress = [&](const fullwave::Progress& p) {
        progress(fullwave_progress_line(name, p.timestep, p.energy_db));
      };
    fullwave::MeshRule rule = fullwave::mesh_rule(level, g, f0);
    if (options.end_criterion_db) rule.end_criterion_db = *options.end_criterion_db;
    LevelRun run{level, rule, fullwave::run_model(dir, ro), {}};
    fullwave::remove_run_folder(folder);
    if (run.result.status != fullwave::RunStatus::done) {
      out.kind = FullwaveOutcome::Kind::run_failed;
      out.message = failure_message(run.result);
      out.json = {{"error", out.message}, {"mesh", name}};
      return out;
    }
    run.figures = analysis::response_figures(run.result.net, band);
    runs.push_back(std::move(run));
  }

  const LevelRun& last = runs.back();
  out.json = level_json(last, settings);
  out.json["threads"] = threads;
  if (runs.size() == 2) {
    out.json["levels"] = json::array({level_json(runs[0], settings), level_json(runs[1], settings)});
    out.json["extrapolated"] = extrapolated_json(runs[0], runs[1], band);
  }
  out.net = last.result.net;
  return out;
}

}  // namespace lorvexad
