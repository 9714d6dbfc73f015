// Lines, thick lines, fill patterns and flood fill on the surface.
#include <cstdlib>
#include <string>
#include <vector>

#include "open_graph.h"
#include "surface_png.h"

namespace {

using raster::Graph;
using raster_test::OpenGraph;
using raster_test::PixelCase;
using raster_test::pixels_are;

using Drawing = OpenGraph;

struct Segment {
  int x1, y1, x2, y2;
};

TEST_F(Drawing, LineCoversBothEndsWithOnePixelPerStep) {
  const Segment cases[] = {
      {10, 10, 30, 10},    // horizontal
      {30, 40, 30, 20},    // vertical, drawn upward
      {50, 50, 60, 60},    // diagonal
      {100, 100, 70, 91},  // shallow, right to left
      {200, 10, 203, 40},  // steep
      {5, 5, 5, 5},        // a single point
  };
  for (const Segment& s : cases) {
    graph.surface().clear(0);
    graph.line(s.x1, s.y1, s.x2, s.y2);
    const int steps = std::max(std::abs(s.x2 - s.x1), std::abs(s.y2 - s.y1));
    SCOPED_TRACE(std::to_string(s.x1) + "," + std::to_string(s.y1) + " - " + std::to_string(s.x2) +
                 "," + std::to_string(s.y2));
    EXPECT_TRUE(pixels_are(graph.surface(), {{s.x1, s.y1, 15}, {s.x2, s.y2, 15}}, "line"));
    EXPECT_EQ(count(15), steps + 1);
  }
}

TEST_F(Drawing, LineTakesCurrentColourAndIsClippedAtTheEdges) {
  graph.set_colour(12);
  graph.line(-20, 5, 10, 5);     // runs in from off the left edge
  graph.line(630, 479, 650, 479);  // runs off the bottom-right corner
  EXPECT_TRUE(pixels_are(graph.surface(), {{0, 5, 12}, {10, 5, 12}, {639, 479, 12}}, "clipped"));
  EXPECT_EQ(count(12), 11 + 10);
}

TEST_F(Drawing, ThickLineIsThreePixelsAcrossItsMainDirection) {
  graph.set_line_style(raster::LINE_SOLID, 0, raster::WIDTH_THICK);
  graph.line(100, 50, 120, 52);  // mostly horizontal: offset vertically
  EXPECT_TRUE(pixels_are(graph.surface(),
                         {{100, 49, 15}, {100, 50, 15}, {100, 51, 15}, {99, 50, 0}, {100, 48, 0},
                          {120, 51, 15}, {120, 53, 15}, {121, 52, 0}, {120, 54, 0}},
                         "thick_horizontal"));
  EXPECT_EQ(count(15), 3 * 21);

  graph.surface().clear(0);
  graph.line(300, 100, 302, 90);  // mostly vertical: offset horizontally
  EXPECT_TRUE(pixels_are(graph.surface(),
                         {{299, 100, 15}, {301, 100, 15}, {302, 100, 0}, {300, 101, 0},
                          {301, 90, 15}, {303, 90, 15}, {302, 89, 0}},
                         "thick_vertical"));
  EXPECT_EQ(count(15), 3 * 11);

  graph.surface().clear(0);
  graph.set_line_style(raster::LINE_SOLID, 0, raster::WIDTH_NORMAL);
  graph.line(100, 50, 120, 52);
  EXPECT_EQ(count(15), 21);
}

TEST_F(Drawing, PolylineJoinsConsecutivePoints) {
  const raster::Point square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
  graph.draw_poly(square);
  EXPECT_EQ(count(15), 40);  // the four sides share their corners
  EXPECT_TRUE(pixels_are(graph.surface(), {{15, 10, 15}, {20, 15, 15}, {15, 20, 15}, {10, 15, 15},
                                           {15, 15, 0}},
                         "polyline"));
}

// The expected colour of a pattern-filled pixel, from the pattern's mask.
int patterned(const std::array<std::uint8_t, 8>& mask, int x, int y, int colour) {
  return (mask[static_cast<std::size_t>(y % 8)] >> (7 - x % 8)) & 1 ? colour : 0;
}

TEST_F(Drawing, FillPatternsAreAnchoredToTheScreen) {
  struct Case {
    int pattern;
    std::array<std::uint8_t, 8> mask;  // written out from the pattern's definition
    int colour;
  };
  const Case cases[] = {
      {raster::FILL_SLASH, {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70}, 12},
      {raster::FILL_XHATCH, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pattern " + std::to_string(c.pattern));
    graph.surface().clear(0);
    // Two boxes whose corners are at different phases of the 8x8 grid: a
    // pattern anchored to the box rather than the screen shows in one.
    const raster::Point a[] = {{3, 5}, {40, 5}, {40, 30}, {3, 30}, {3, 5}};
    const raster::Point b[] = {{101, 102}, {131, 102}, {131, 127}, {101, 127}, {101, 102}};
    graph.draw_poly(a);
    graph.draw_poly(b);
    graph.set_fill_style(c.pattern, c.colour);
    graph.flood_fill(20, 20, 15);
    graph.flood_fill(120, 110, 15);
    std::vector<PixelCase> expected;
    for (int y = 6; y < 30; ++y)
      for (int x = 4; x < 40; ++x) expected.push_back({x, y, patterned(c.mask, x, y, c.colour)});
    for (int y = 103; y < 127; ++y)
      for (int x = 102; x < 131; ++x) expected.push_back({x, y, patterned(c.mask, x, y, c.colour)});
    EXPECT_TRUE(pixels_are(graph.surface(), expected, "pattern_" + std::to_string(c.pattern)));
  }
}

TEST_F(Drawing, FloodFillPaintsExactlyTheWalledRegion) {
  const raster::Point wall[] = {{10, 10}, {29, 10}, {29, 19}, {10, 19}, {10, 10}};
  graph.draw_poly(wall);
  graph.surface().put(100, 100, 3);  // outside: must stay
  graph.set_fill_style(raster::FILL_SOLID, 10);
  graph.flood_fill(15, 15, 15);
  EXPECT_EQ(count(10), 18 * 8);
  EXPECT_EQ(count(15), 2 * 20 + 2 * 8);
  EXPECT_TRUE(pixels_are(graph.surface(), {{11, 11, 10}, {28, 18, 10}, {9, 15, 0}, {100, 100, 3}},
                         "walled"));
}

TEST_F(Drawing, FloodFillDoesNotLeakThroughADiagonalWall) {
  // A diamond of diagonal lines: its pixels touch only at corners, which a
  // 4-connected fill must treat as closed.
  const raster::Point diamond[] = {{50, 20}, {80, 50}, {50, 80}, {20, 50}, {50, 20}};
  graph.draw_poly(diamond);
  graph.set_fill_style(raster::FILL_SOLID, 14);
  graph.flood_fill(50, 50, 15);
  // Rows 21..79 inside: row y holds 2 * (30 - |y - 50|) - 1 pixels.
  int inside = 0;
  for (int y = 21; y <= 79; ++y) inside += 2 * (30 - std::abs(y - 50)) - 1;
  EXPECT_EQ(count(14), inside);
  EXPECT_TRUE(pixels_are(graph.surface(), {{50, 50, 14}, {37, 35, 14}, {34, 34, 0}, {10, 10, 0}},
                         "diamond"));
}

TEST_F(Drawing, FloodFillRepaintsAPatternedRegionWhole) {
  // The first fill leaves colour-0 pattern gaps; the second, seeded on one
  // of them, must still find the whole region and only it.
  const raster::Point wall[] = {{10, 10}, {60, 10}, {60, 40}, {10, 40}, {10, 10}};
  graph.draw_poly(wall);
  graph.set_fill_style(raster::FILL_XHATCH, 14);
  graph.flood_fill(30, 30, 15);
  ASSERT_EQ(graph.surface().at(13, 11), 0);  // a gap of the cross-hatch
  graph.set_fill_style(raster::FILL_SOLID, 12);
  graph.flood_fill(13, 11, 15);
  EXPECT_EQ(count(12), 49 * 29);
  EXPECT_EQ(count(14), 0);
}

TEST_F(Drawing, FloodFillStopsAtTheScreenEdges) {
  graph.line(0, 100, 639, 100);  // splits the screen into two
  graph.set_fill_style(raster::FILL_SOLID, 9);
  graph.flood_fill(320, 5, 15);
  EXPECT_EQ(count(9), 640 * 100);
  EXPECT_TRUE(pixels_are(graph.surface(), {{0, 0, 9}, {639, 99, 9}, {0, 101, 0}, {639, 479, 0}},
                         "edges"));

  graph.flood_fill(639, 479, 15);  // from a corner
  EXPECT_EQ(count(9), 640 * 479);
}

TEST_F(Drawing, FloodFillFromTheBorderOrOffTheScreenPaintsNothing) {
  const raster::Point wall[] = {{10, 10}, {29, 10}, {29, 19}, {10, 19}, {10, 10}};
  graph.draw_poly(wall);
  graph.set_fill_style(raster::FILL_SOLID, 10);
  graph.flood_fill(10, 15, 15);   // on the wall
  graph.flood_fill(-1, 15, 15);   // off the screen
  graph.flood_fill(640, 15, 15);
  graph.flood_fill(15, 480, 15);
  EXPECT_EQ(count(10), 0);
}

}  // namespace
