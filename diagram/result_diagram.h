// The result sketch: a dimensioned drawing of a five-strip comb-line filter
// on its board, the column of computed values beside it, three notes and
// the question whether to compute again, on the graphics screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "design/design_state.h"
#include "platform/raster/graph.h"
#include "textui/screen.h"

namespace lorvexad {

// The comb: the inside of the front foil's comb, from the top of the
// leftmost strip round the five strips, the right tap stub, the bare bands
// and the left tap stub back to its start (closed).
inline constexpr std::array<raster::Point, 33> COMB_OUTLINE = {{
    {120, 118}, {135, 118}, {135, 248}, {155, 248}, {155, 118}, {170, 118}, {170, 248},
    {190, 248}, {190, 118}, {205, 118}, {205, 248}, {225, 248}, {225, 118}, {240, 118},
    {240, 248}, {260, 248}, {260, 118}, {275, 118}, {275, 198}, {300, 198}, {300, 213},
    {275, 213}, {275, 248}, {315, 248}, {315, 83},  {80, 83},   {80, 248},  {120, 248},
    {120, 213}, {95, 213},  {95, 198},  {120, 198}, {120, 118},
}};

// The board's edge (closed).
inline constexpr std::array<raster::Point, 5> BOARD_OUTLINE = {{
    {55, 48}, {340, 48}, {340, 283}, {55, 283}, {55, 48},
}};

// From the rightmost capacitor to the label "Cs" (open).
inline constexpr std::array<raster::Point, 3> CS_LEADER = {{{267, 97}, {315, 27}, {348, 27}}};

// The images the diagram registers before it starts the graphics.
struct DiagramImages {
  std::span<const std::uint8_t> driver;
  std::span<const std::uint8_t> trip;
  std::span<const std::uint8_t> sysv;
};

// The images built into the program.
DiagramImages builtin_diagram_images();

// Registers the stroke font `image` under its four-letter `name`. True on
// success; otherwise writes "Ошибка регистрации шрифта: " and the graph
// result's message as one line on `screen` and gives false: the program
// must then end with exit code 0.
bool register_stroked_font(raster::Graph& graph, textui::Screen& screen, std::string_view name,
                           std::span<const std::uint8_t> image);

// Registers the driver and both fonts and starts the graphics. Returns the
// exit code when the program must end (1 after a failed driver registration,
// 0 after a failed font registration), each after its line on `screen`;
// otherwise nullopt, with `started` telling whether the graphics are open (a
// start that fails writes "Ошибка графики: " and its cause on `screen`).
std::optional<int> start_diagram_graphics(raster::Graph& graph, textui::Screen& screen,
                                          const DiagramImages& images, bool& started);

// Draws the whole screen on the open graphics: outlines, the two fills,
// capacitors, dimension lines, the Cs leader, labels, values and notes.
// Reads n_sections, strip_width, strip_gap, cs_pf, tap_h1, tap_hn, len_mm.
// Cs is written with `cs_decimals` decimals (the accurate method's two).
void draw_result_diagram(const DesignState& s, raster::Graph& graph, int cs_decimals = 1);

// Registers the driver and both fonts, starts the graphics, draws, shows
// the picture and leaves the key that answers it in s.again_key, then
// closes the graphics and leaves the text screen blank. Returns the exit
// code when the program must end (1 after a failed driver registration, 0
// after a failed font registration), nullopt to go on; a graphics start
// that fails writes its line, reads no key and goes on. `key_read` tells
// whether again_key was set.
std::optional<int> show_result_diagram(DesignState& s, textui::Screen& screen, raster::Graph& graph,
                                       const DiagramImages& images, bool& key_read,
                                       int cs_decimals = 1);
// The same with the built-in images.
std::optional<int> show_result_diagram(DesignState& s, textui::Screen& screen, raster::Graph& graph);

}  // namespace lorvexad
