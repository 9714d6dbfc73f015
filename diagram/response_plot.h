// The response picture on the 640×480 16-colour graphics screen: the plot
// files' two panels (plot/chart.h) drawn without antialiasing in the VGA
// palette, the design's line on top and, at the foot, the figures that
// matter most and the key prompt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/response.h"
#include "plot/chart.h"
#include "diagram/result_diagram.h"
#include "platform/raster/graph.h"
#include "textui/screen.h"

namespace lorvexad {

// The palette's colours of the picture's parts.
inline constexpr int RESPONSE_BACKGROUND = 0, RESPONSE_BAND = 1, RESPONSE_MASK = 4,
                     RESPONSE_GRID = 8, RESPONSE_S21 = 14, RESPONSE_S11 = 12, RESPONSE_DELAY = 10,
                     RESPONSE_EDGE = 13;  // the band's edges, the mask's line
// What other analyses lay over the traces (plot::Overlay::screen_colour):
// the full-wave |S21| and |S11|, the yield's 5-95 % band of |S21|.
inline constexpr int RESPONSE_FULLWAVE_S21 = 3, RESPONSE_FULLWAVE_S11 = 9, RESPONSE_YIELD = 6;

// Draws the whole picture on the open graphics' surface; `summary` is the
// design's line (plot::summary_line). A response with an error shows the
// error in place of the curves.
// `overlays` are drawn in their screen colours, those without one left out.
void draw_response_plot(const analysis::Response& response, const analysis::RequestedBand& band,
                        raster::Graph& graph, const std::string& summary = "",
                        plot::DrawnPanels* panels = nullptr,
                        const std::vector<plot::Overlay>& overlays = {});

// Registers the driver and both fonts, starts the graphics, draws, shows
// the picture and reads the key that answers it into `key` (key_read tells
// whether one was read), then closes the graphics and blanks the text
// screen. Returns the exit code when the program must end (as
// show_result_diagram: 1 after a failed driver registration, 0 after a
// failed font registration), nullopt to go on.
std::optional<int> show_response_plot(const analysis::Response& response,
                                      const analysis::RequestedBand& band, textui::Screen& screen,
                                      raster::Graph& graph, const DiagramImages& images, int& key,
                                      bool& key_read, const std::string& summary = "",
                                      const std::vector<plot::Overlay>& overlays = {});

// The picture drawn off screen with the built-in fonts; false when the
// graphics could not be started in memory.
bool response_plot_surface(const analysis::Response& response, const analysis::RequestedBand& band,
                           raster::Surface& out, const std::string& summary = "",
                           const std::vector<plot::Overlay>& overlays = {});

}  // namespace lorvexad
