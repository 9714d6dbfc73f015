// Stroke texts: where their ink falls, the vertical direction, the sizes.
#include <string>

#include "open_graph.h"
#include "surface_png.h"
#include "textui/cp866.h"

namespace {

using namespace textui;
using raster_test::OpenGraph;

class Text : public OpenGraph {
 protected:
  void SetUp() override {
    OpenGraph::SetUp();
    ASSERT_EQ(graph.register_font(raster::trip_font_image()), raster::FONT_TRIP);
    sysv = graph.install_user_font("SYSV");
    ASSERT_EQ(graph.register_font(raster::sysv_font_image()), sysv);
  }
  // The smallest box holding every lit pixel; width 0 when none is lit.
  raster::TextBox ink() const {
    int x0 = 640, y0 = 480, x1 = -1, y1 = -1;
    for (int y = 0; y < raster::SURFACE_HEIGHT; ++y)
      for (int x = 0; x < raster::SURFACE_WIDTH; ++x)
        if (graph.surface().at(x, y) != 0) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    return x1 < 0 ? raster::TextBox{} : raster::TextBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  int sysv = 0;
};

bool contains(const raster::TextBox& outer, const raster::TextBox& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

std::string describe(const raster::TextBox& b) {
  return (::testing::Message() << "(" << b.x << ", " << b.y << ") " << b.width << "x" << b.height).GetString();
}

TEST_F(Text, InkStaysInsideTheBoxInBothDirectionsAndSizes) {
  struct Case {
    int direction, mx, dx, my, dy;  // mx == 0: no user size
  };
  const Case cases[] = {
      {raster::DIR_HORIZONTAL, 0, 0, 0, 0},   {raster::DIR_HORIZONTAL, 43, 54, 37, 28},
      {raster::DIR_HORIZONTAL, 6, 11, 4, 7},  {raster::DIR_VERTICAL, 0, 0, 0, 0},
      {raster::DIR_VERTICAL, 113, 154, 4, 7},
  };
  // Tall and deep letters, brackets and the breve of Й.
  const std::string_view text = "[Йф]Щру(gjy)|"_cp866;
  for (int font : {raster::FONT_TRIP, sysv}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "font " << font << " direction " << c.direction << " user size "
                                        << c.mx << "/" << c.dx);
      graph.surface().clear(0);
      graph.set_text_style(font, c.direction, 4);
      if (c.mx != 0) graph.set_user_char_size(c.mx, c.dx, c.my, c.dy);
      graph.out_text_xy(100, 80, text);
      const raster::TextBox box = graph.text_box(100, 80, text);
      const raster::TextBox drawn = ink();
      EXPECT_EQ(box.x, 100);
      EXPECT_EQ(box.y, 80);
      ASSERT_GT(drawn.width, 0);
      EXPECT_TRUE(contains(box, drawn)) << "ink " << describe(drawn) << " outside " << describe(box);
      // The box is tight: the brackets reach its top and bottom.
      if (c.direction == raster::DIR_HORIZONTAL) {
        EXPECT_LE(drawn.y - box.y, 1);
        EXPECT_LE(box.y + box.height - (drawn.y + drawn.height), 1);
      }
    }
  }
}

TEST_F(Text, VerticalTextIsTheHorizontalTextTurnedToReadUpward) {
  const std::string_view text = "Hn L1"_cp866;
  graph.set_text_style(raster::FONT_TRIP, raster::DIR_HORIZONTAL, 4);
  graph.set_user_char_size(113, 154, 4, 7);
  graph.out_text_xy(0, 0, text);
  const raster::Surface flat = graph.surface();
  const raster::TextBox flat_box = graph.text_box(0, 0, text);

  graph.surface().clear(0);
  graph.set_text_style(raster::FONT_TRIP, raster::DIR_VERTICAL, 4);
  graph.set_user_char_size(113, 154, 4, 7);
  graph.out_text_xy(200, 100, text);
  const raster::TextBox box = graph.text_box(200, 100, text);
  ASSERT_EQ(box.width, flat_box.height);
  ASSERT_EQ(box.height, flat_box.width);
  // Turning a quarter anticlockwise: the start of the line (left) goes to
  // the bottom, the tops of the letters to the left.
  int lit = 0;
  for (int y = 0; y < flat_box.height; ++y)
    for (int x = 0; x < flat_box.width; ++x) {
      const bool want = flat.at(x, y) != 0;
      lit += want;
      const int vx = 200 + y, vy = 100 + (flat_box.width - 1) - x;
      ASSERT_EQ(graph.surface().at(vx, vy) != 0, want)
          << "pixel (" << vx << ", " << vy << ") of the turned text, from (" << x << ", " << y << ")";
    }
  EXPECT_GT(lit, 50);
}

TEST_F(Text, UserSizeScalesTheDesignSizeUntilTheNextTextStyle) {
  const std::string_view text = "W(i)"_cp866;
  graph.set_text_style(raster::FONT_TRIP, raster::DIR_HORIZONTAL, 4);
  const raster::TextBox design = graph.text_box(0, 0, text);
  graph.set_user_char_size(2, 1, 1, 2);
  const raster::TextBox scaled = graph.text_box(0, 0, text);
  EXPECT_NEAR(scaled.width - 1, 2 * (design.width - 1), 1);
  EXPECT_NEAR(scaled.height - 1, (design.height - 1) / 2.0, 1);
  graph.set_text_style(raster::FONT_TRIP, raster::DIR_HORIZONTAL, 4);
  const raster::TextBox again = graph.text_box(0, 0, text);
  EXPECT_EQ(again.width, design.width);
  EXPECT_EQ(again.height, design.height);
  graph.set_text_style(raster::FONT_TRIP, raster::DIR_HORIZONTAL, 8);  // size 8: twice size 4
  EXPECT_NEAR(graph.text_box(0, 0, text).width - 1, 2 * (design.width - 1), 1);
}

TEST_F(Text, TextTakesTheCurrentColourAndTheDefaultFontDrawsNothing) {
  graph.set_colour(11);
  graph.set_text_style(sysv, raster::DIR_HORIZONTAL, 4);
  graph.out_text_xy(10, 10, "Вход"_cp866);
  EXPECT_GT(count(11), 20);
  EXPECT_EQ(count(11) + count(0), 640 * 480);

  graph.surface().clear(0);
  graph.set_text_style(raster::FONT_DEFAULT, raster::DIR_HORIZONTAL, 4);
  graph.out_text_xy(10, 10, "Text"_cp866);
  EXPECT_EQ(count(0), 640 * 480);
}

}  // namespace

namespace {

// Every code page 866 letter А..Я, а..я, then the Latin letters, digits and
// the punctuation the program's texts use.
std::string letters_and_signs() {
  std::string s;
  for (int c = 0x80; c <= 0xAF; ++c) s += static_cast<char>(c);
  for (int c = 0xE0; c <= 0xEF; ++c) s += static_cast<char>(c);
  for (char c = 'A'; c <= 'Z'; ++c) s += c;
  for (char c = 'a'; c <= 'z'; ++c) s += c;
  for (char c = '0'; c <= '9'; ++c) s += c;
  s += "()=.,-![]/?:";
  return s;
}

// The pixels of one character drawn alone at the font's design size.
std::vector<std::uint8_t> drawing_of(raster::Graph& graph, char c) {
  graph.surface().clear(0);
  graph.out_text_xy(10, 10, std::string_view(&c, 1));
  return graph.surface().pixels;
}

TEST_F(Text, EveryLetterAndSignHasItsOwnDrawingInBothFaces) {
  const std::string all = letters_and_signs();
  for (int font : {raster::FONT_TRIP, sysv}) {
    SCOPED_TRACE(::testing::Message() << "font " << font);
    const raster::StrokeFont* f = graph.font(font);
    ASSERT_NE(f, nullptr);
    graph.set_text_style(font, raster::DIR_HORIZONTAL, 8);  // twice the design size: fine detail shows
    std::vector<std::vector<std::uint8_t>> drawings;
    for (char c : all) {
      const auto code = static_cast<std::uint8_t>(c);
      EXPECT_TRUE(f->glyphs[code].present) << "no glyph for " << cp866_to_utf8(std::string(1, c));
      drawings.push_back(drawing_of(graph, c));
    }
    for (std::size_t i = 0; i < all.size(); ++i)
      for (std::size_t j = i + 1; j < all.size(); ++j) {
        // Latin and Cyrillic letters of the same shape (A and А, o and о)
        // may share a drawing; letters within one alphabet may not.
        const bool cyr_i = static_cast<std::uint8_t>(all[i]) >= 0x80;
        const bool cyr_j = static_cast<std::uint8_t>(all[j]) >= 0x80;
        if (cyr_i != cyr_j) continue;
        // The simplex Roman draws capital I and small l as the same stroke.
        if (all[i] == 'I' && all[j] == 'l') continue;
        EXPECT_TRUE(drawings[i] != drawings[j]) << cp866_to_utf8(std::string(1, all[i])) << " and "
                                            << cp866_to_utf8(std::string(1, all[j])) << " look the same";
      }
  }
}

// A sheet of both faces for a person to look at.
TEST_F(Text, FontSheetPicture) {
  const std::string all = letters_and_signs();
  int y = 4;
  for (int font : {raster::FONT_TRIP, sysv}) {
    graph.set_text_style(font, raster::DIR_HORIZONTAL, 4);
    for (std::size_t at = 0; at < all.size(); at += 24) {
      graph.out_text_xy(4, y, std::string_view(all).substr(at, 24));
      y += graph.text_box(0, 0, "A").height + 2;
    }
  }
  ASSERT_TRUE(raster_test::write_surface_png(graph.surface(), raster_test::output_path("font_sheet.png")));
}

}  // namespace
