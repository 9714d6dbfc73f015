// The sketch's lettering against the Hershey strokes it is made from: the
// value column's figures line up, the Latin n has its arch, "!" has room.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "open_graph.h"
#include "platform/raster/image_format.h"
#include "textui/cp866.h"

namespace {

using namespace textui;
using raster_test::OpenGraph;

// One glyph of a Hershey .jhf file: its strokes as font-unit points, a
// lifted pen as x == raster::PEN_UP.
std::vector<raster::StrokePoint> hershey_glyph(const std::string& file, char ascii) {
  std::ifstream in(std::string(LORVEXAD_HERSHEY_DIR) + "/" + file);
  std::vector<std::string> records;
  std::string line, cur;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!cur.empty() && cur.size() >= 8 + 2 * std::stoul(cur.substr(5, 3))) {
      records.push_back(cur);
      cur.clear();
    }
    cur += line;
  }
  records.push_back(cur);
  const std::string& r = records.at(static_cast<std::size_t>(ascii - 32));
  std::vector<raster::StrokePoint> out;
  for (std::size_t i = 1; i < std::stoul(r.substr(5, 3)); ++i) {
    const char a = r[8 + 2 * i], b = r[9 + 2 * i];
    if (a == ' ' && b == 'R')
      out.push_back({raster::PEN_UP, raster::PEN_UP});
    else
      out.push_back({static_cast<std::int8_t>(a - 'R'), static_cast<std::int8_t>(b - 'R')});
  }
  return out;
}

bool same_points(const std::vector<raster::StrokePoint>& a, const std::vector<raster::StrokePoint>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](raster::StrokePoint p, raster::StrokePoint q) { return p.x == q.x && p.y == q.y; });
}

class Lettering : public OpenGraph {
 protected:
  void SetUp() override {
    OpenGraph::SetUp();
    ASSERT_EQ(graph.register_font(raster::trip_font_image()), raster::FONT_TRIP);
    sysv = graph.install_user_font("SYSV");
    ASSERT_EQ(graph.register_font(raster::sysv_font_image()), sysv);
  }
  const raster::Glyph& glyph(int font, char c) const {
    return graph.font(font)->glyphs[static_cast<std::uint8_t>(c)];
  }
  // The lit columns of the surface, as runs: how many separate marks.
  int separate_marks() const {
    int marks = 0;
    bool in_mark = false;
    for (int x = 0; x < raster::SURFACE_WIDTH; ++x) {
      bool lit = false;
      for (int y = 0; y < raster::SURFACE_HEIGHT && !lit; ++y) lit = graph.surface().at(x, y) != 0;
      if (lit && !in_mark) ++marks;
      in_mark = lit;
    }
    return marks;
  }
  int sysv = 0;
};

// The value column pads its numbers with blanks to six characters: every
// figure, the blank and the minus take one advance, the figures drawn with
// the simplex Roman's strokes unchanged.
TEST_F(Lettering, ValueColumnFiguresAndBlankShareOneAdvance) {
  const raster::Glyph& zero = glyph(sysv, '0');
  const int advance = zero.right - zero.left;
  for (char c : std::string("0123456789 -")) {
    SCOPED_TRACE(std::string("'") + c + "'");
    const raster::Glyph& g = glyph(sysv, c);
    EXPECT_EQ(g.right - g.left, advance);
    if (c != ' ' && c != '-') {
      EXPECT_TRUE(same_points(g.points, hershey_glyph("rowmans.jhf", c)));
    }
  }
  // So the numbers stand digit under digit, whatever their digits.
  graph.set_text_style(sysv, raster::DIR_HORIZONTAL, 4);
  const int width = graph.text_box(0, 0, "W(1) =   8.88 мм"_cp866).width;
  for (std::string_view line : {"W(2) =  11.11 мм"_cp866, "W(3) = 100.00 мм"_cp866,
                                "W(4) =   0.47 мм"_cp866, "W(5) =  -1.00 мм"_cp866})
    EXPECT_EQ(graph.text_box(0, 0, line).width, width) << cp866_to_utf8(line);
}

// The Latin n: its arch leaves the stem well below the stem's top (the
// stem's top stands clear, as it does not in п), in both faces.
TEST_F(Lettering, LatinNHasAnArch) {
  for (int font : {raster::FONT_TRIP, sysv}) {
    SCOPED_TRACE(::testing::Message() << "font " << font);
    const std::vector<raster::StrokePoint>& p = glyph(font, 'n').points;
    // The stem: the rightmost vertical stroke left of the middle that
    // spans most of the small letters' height (y -5 .. 9).
    int stem_x = -100, stem_top = 100;
    for (std::size_t i = 1; i < p.size(); ++i)
      if (p[i].x != raster::PEN_UP && p[i - 1].x != raster::PEN_UP && p[i].x == p[i - 1].x &&
          p[i].x < 0 && std::abs(p[i].y - p[i - 1].y) >= 11 && p[i].x >= stem_x) {
        stem_x = p[i].x;
        stem_top = std::min<int>(p[i].y, p[i - 1].y);
      }
    ASSERT_GT(stem_x, -100);
    // Where a stroke leaves the stem to the right: its highest such point.
    int junction = 100;
    for (std::size_t i = 1; i < p.size(); ++i) {
      const raster::StrokePoint a = p[i - 1], b = p[i];
      if (a.x == raster::PEN_UP || b.x == raster::PEN_UP) continue;
      if (a.x == stem_x && b.x > stem_x) junction = std::min<int>(junction, a.y);
      if (b.x == stem_x && a.x > stem_x) junction = std::min<int>(junction, b.y);
    }
    ASSERT_LT(junction, 100) << "no stroke leaves the stem";
    // Hershey's own arch leaves 4 units below the top of 14: too little.
    EXPECT_GE(junction - stem_top, 7) << "the arch leaves the stem at y " << junction;
  }
}

// "ВНИМАНИЕ!!!" shows three marks at the sketch's size.
TEST_F(Lettering, ExclamationMarksStandApart) {
  for (int font : {raster::FONT_TRIP, sysv}) {
    SCOPED_TRACE(::testing::Message() << "font " << font);
    graph.surface().clear(0);
    graph.set_text_style(font, raster::DIR_HORIZONTAL, 4);
    graph.out_text_xy(10, 10, "!!!");
    EXPECT_EQ(separate_marks(), 3);
  }
}

}  // namespace
