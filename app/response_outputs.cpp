#include "app/response_outputs.h"

#include <cerrno>

#include "app/export_step.h"
#include "board/filter_layout.h"
#include "diagram/response_plot.h"
#include "i18n/tr.h"

namespace lorvexad {
namespace {

// The files this run writes beside the report, as the report lists them.
std::vector<std::string> files_written(const RunSettings& st, const std::string& results_path) {
  std::vector<std::string> f;
  if (!results_path.empty()) f.push_back(results_path);
  for (const auto* p : {&st.s2p, &st.kicad, &st.svg, &st.plot, &st.csv})
    if (*p) f.push_back(**p);
  if (st.gerber) {
    for (const char* name : {layout_export::GERBER_TOP_COPPER, layout_export::GERBER_BOTTOM_COPPER,
                             layout_export::GERBER_PROFILE, layout_export::GERBER_TOP_MASK,
                             layout_export::DRILL_FILE})
      f.push_back(*st.gerber + "/" + name);
  }
  return f;
}

}  // namespace

bool response_output_options(const SharedOptions& o, RunSettings& s, std::string& message) {
  if (o.plot_size) {
    if (!o.plot) {
      message = std::string("lorvexad: ") + i18n::tr("--plot-size задается вместе с --plot");
      return false;
    }
    if (!plot::parse_plot_size(*o.plot_size, s.plot_size)) {
      message = "lorvexad: --plot-size " + *o.plot_size +
                ": " + i18n::tr("ШИРИНАxВЫСОТА целыми, от 320x200 до 8000x8000");
      return false;
    }
  }
  s.plot = o.plot;
  s.csv = o.csv;
  s.report = o.report;
  return true;
}

layout_export::WriteResult set_response_outputs(const DesignState& s, const RunSettings& settings,
                                                const analysis::Response& r,
                                                const std::string& results_path,
                                                OutputSet& outputs, const ResponseExtras& extras) {
  if (!settings.plot && !settings.csv && !settings.report) return {};
  const analysis::RequestedBand band = analysis::requested_band(s);
  const board::FilterLayout layout = board::layout_from_design(s);
  const bool accurate_method = settings.method == Method::accurate;
  plot::ChartInput chart = plot::chart_input(
      r, band, plot::summary_line(accurate_method, band, r.substrate, r.settings, r.ends_coupled));
  chart.overlays = extras.overlays;
  if (settings.plot || settings.report) plot::add_zoom_sweep(chart, layout, r);
  if (settings.plot) {
    // A pipe or a device may have any name: PNG unless the name says otherwise.
    std::string bytes = plot::render_chart(
        chart, plot::format_for_path(*settings.plot).value_or(plot::Format::png), settings.plot_size);
    if (bytes.empty()) return {EIO, *settings.plot};
    outputs.set_text("--plot", std::move(bytes));
  }
  if (settings.csv) {
    plot::CsvTable table = plot::analysis_table(chart.curves);
    for (const plot::CsvColumn& c : extras.columns) plot::add_column(table, c);
    outputs.set_text("--csv", plot::csv_text(table));
  }
  if (settings.report) {
    report::ReportInput in;
    in.design = s;
    in.accurate_method = accurate_method;
    in.cs_decimals = accurate_method ? 2 : 1;
    in.response = r;
    in.chart = std::move(chart);
    in.geometry = board_geometry(layout, r.substrate, settings, in.geometry_refusal);
    in.files = files_written(settings, results_path);
    in.files.insert(in.files.end(), extras.files.begin(), extras.files.end());
    in.extra = extras.sections;
    std::string page = report::report_html(in);
    if (page.empty()) return {EIO, *settings.report};
    outputs.set_text("--report", std::move(page));
  }
  return {};
}

namespace {

std::vector<double> at_sweep(const std::vector<double>& sweep_mhz, const std::vector<double>& f_mhz,
                             const std::vector<double>& db) {
  std::vector<double> out;
  out.reserve(sweep_mhz.size());
  for (double f : sweep_mhz) out.push_back(plot::interpolate(f_mhz, db, f));
  return out;
}

}  // namespace

ResponseExtras response_extras(const analysis::Response& r, const analysis::SParameters* fullwave,
                               const tolerance::ResponseEnvelope* envelope) {
  ResponseExtras extras;
  std::vector<double> sweep_mhz;
  for (double f : r.net.f_hz) sweep_mhz.push_back(f / 1e6);
  if (fullwave != nullptr && !fullwave->f_hz.empty()) {
    std::vector<double> f_mhz, s21_db, s11_db;
    for (std::size_t k = 0; k < fullwave->f_hz.size(); ++k) {
      f_mhz.push_back(fullwave->f_hz[k] / 1e6);
      s21_db.push_back(analysis::magnitude_db(fullwave->s[k](1, 0)));
      s11_db.push_back(analysis::magnitude_db(fullwave->s[k](0, 0)));
    }
    // Lines (no high side): a band between a curve and itself would fill nothing.
    extras.overlays.push_back(
        {"|S21| openEMS", f_mhz, s21_db, {}, 0x7a1fa2, false, RESPONSE_FULLWAVE_S21});
    extras.overlays.push_back(
        {"|S11| openEMS", f_mhz, s11_db, {}, 0xc77dd8, false, RESPONSE_FULLWAVE_S11});
    extras.columns.push_back({"fullwave_s21_db", at_sweep(sweep_mhz, f_mhz, s21_db)});
    extras.columns.push_back({"fullwave_s11_db", at_sweep(sweep_mhz, f_mhz, s11_db)});
  }
  if (envelope != nullptr && !envelope->empty()) {
    std::vector<double> f_mhz;
    for (double f : envelope->f_hz) f_mhz.push_back(f / 1e6);
    extras.overlays.push_back({i18n::tr("|S21| разброс 5-95 %"), f_mhz, envelope->s21_p5_db,
                               envelope->s21_p95_db, 0x8d6e63, false, RESPONSE_YIELD});
    extras.columns.push_back({"yield_s21_p5_db", at_sweep(sweep_mhz, f_mhz, envelope->s21_p5_db)});
    extras.columns.push_back({"yield_s21_p95_db", at_sweep(sweep_mhz, f_mhz, envelope->s21_p95_db)});
  }
  return extras;
}

}  // namespace lorvexad
