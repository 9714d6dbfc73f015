// The response plots: a full-span panel (|S21|, |S11| and the ideal
// prototype in dB, the band shaded behind them) and a pass-band zoom
// (the band ± one bandwidth, the request as a mask, the group delay on its
// own axis), a legend and the design's one-line summary. Drawn with cairo
// and pango (a system font, DejaVu Sans) as PNG, SVG or PDF, or without
// antialiasing in a given set of colours for the screen's 16-colour picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/response.h"
#include "board/filter_layout.h"
#include "plot/curves.h"

namespace plot {

enum class Format { png, svg, pdf };

// By the file's extension, compared without regard to case.
std::optional<Format> format_for_path(const std::string& path);
inline constexpr const char* PLOT_EXTENSIONS = ".png, .svg, .pdf";

// Pixels for PNG; CSS pixels (1/96 inch) of the page for SVG and PDF.
struct PlotSize {
  int width = 1600, height = 1000;
};
inline constexpr int PLOT_MIN_WIDTH = 320, PLOT_MIN_HEIGHT = 200, PLOT_MAX_SIDE = 8000;
// "WxH" (or "W×H"), each within its bounds; false otherwise.
bool parse_plot_size(const std::string& text, PlotSize& size);

struct ChartInput {
  Curves curves;               // the analysis sweep
  std::optional<Curves> zoom;  // a denser sweep over the zoom panel's span, when made
  analysis::RequestedBand band;
  std::string summary;  // the design's one line (summary_line)
  std::vector<Overlay> overlays;
};

// The full-span traces of the response; the zoom panel then uses the same.
ChartInput chart_input(const analysis::Response& r, const analysis::RequestedBand& band,
                       std::string summary);

// Sweeps the layout again over the zoom panel's span (the band ± one
// bandwidth, 401 points) with the response's settings, so that a narrow band
// is drawn from more than a few points of the full sweep. Leaves the input
// as it is when that sweep fails.
void add_zoom_sweep(ChartInput& in, const board::FilterLayout& layout,
                    const analysis::Response& r);

// "точный метод, N = 3, Чебышев 0.5 дБ, 900–1100 МГц; плата εr 4.8, h 1.5 мм,
// tg δ 0.02, медь 35 мкм; плата на разъемах": the last part the network the
// figures come from (analysis::Model; ends_coupled: the board's end regions
// taken coupled, analysis::Response::ends_coupled).
std::string summary_line(bool accurate_method, const analysis::RequestedBand& band,
                         const board::Substrate& substrate, const analysis::AnalysisSettings& settings,
                         bool ends_coupled = false);

// The zoom panel's level span: top +0.5 dB, bottom the lower of
// −(ripple, or 3 dB for Butterworth) − 3 dB and the worst |S21| in the band
// − 1 dB (not below −200 dB).
struct Span {
  double lo, hi;
};
Span zoom_level_span(const Curves& c, const analysis::RequestedBand& band);
Span zoom_frequency_span(const analysis::RequestedBand& band);

// Where a panel's plot area lies in the picture (pixels, CSS pixels for
// the vector formats) and the values at its sides: for whoever checks what
// was drawn where.
struct PanelFrame {
  double x = 0, y = 0, width = 0, height = 0;
  double f_lo_mhz = 0, f_hi_mhz = 0, db_lo = 0, db_hi = 0;
  double x_of(double f_mhz) const { return x + (f_mhz - f_lo_mhz) / (f_hi_mhz - f_lo_mhz) * width; }
  double y_of(double db) const { return y + (db_hi - db) / (db_hi - db_lo) * height; }
};
struct DrawnPanels {
  PanelFrame full, zoom;
  bool drawn = false;  // false when there was nothing to plot or no room
};

// The picture in the format, or "" when cairo failed.
std::string render_chart(const ChartInput& in, Format format, PlotSize size,
                         DrawnPanels* panels = nullptr);

// Writes the picture (format from the path) by the safe whole-file
// replacement: 0, EINVAL for an extension not known, EIO when it could not
// be drawn, or the errno of the write.
int write_chart(const std::string& path, const ChartInput& in, PlotSize size);

// Colours (0xRRGGBB) of the screen's picture, one for each part.
struct ScreenColours {
  std::uint32_t background, frame, grid, text, title, band, mask, edge, s21, s11, ideal, delay;
};

// The picture at width × height without antialiasing, in the given colours
// only (and the overlays'), with `footer` (the screen's figures and key
// prompt, lines parted by '\n') as the last lines; the full span tops at +2 dB or higher, so that 0 dB stays six
// rows below the frame: 0x00RRGGBB per pixel, row by row. False when cairo failed.
bool render_screen_chart(const ChartInput& in, int width, int height, const ScreenColours& colours,
                         const std::string& footer, std::vector<std::uint32_t>& pixels,
                         DrawnPanels* panels = nullptr);

}  // namespace plot
