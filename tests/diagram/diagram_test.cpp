// The result sketch: its fills, capacitors, texts and value column, and the
// way showing it registers, starts, reads the key and fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagram/result_diagram.h"
#include "memory_adapter.h"
#include "platform/raster/images.h"
#include "surface_png.h"
#include "tests/support/scripted_console.h"
#include "textui/cp866.h"

namespace {

using lorvexad::DesignState;
using raster_test::PixelCase;
using raster_test::pixels_are;
using namespace textui;

DesignState design_with(int n) {
  DesignState s;
  s.n_sections = static_cast<std::int16_t>(n);
  for (int i = 1; i <= n; ++i) s.strip_width[static_cast<std::size_t>(i)] = 2.5 + 0.25 * (i - 1);
  for (int i = 1; i < n; ++i) s.strip_gap[static_cast<std::size_t>(i)] = 0.5 + 0.125 * i;
  s.cs_pf = 12.34;
  s.tap_h1 = 3.21;
  s.tap_hn = 4.5;
  s.len_mm = 25.0;
  return s;
}

// Values whose texts run past six characters.
DesignState design_with_long_numbers() {
  DesignState s = design_with(8);
  s.strip_width[1] = -1234.5;
  s.strip_gap[7] = 10000.0;
  s.cs_pf = 123456.7;
  s.len_mm = 1234.56;
  return s;
}

// A started graphics library with both fonts, the sketch drawn on it and
// the log of the texts it drew.
struct Drawn {
  raster_test::MemoryAdapter adapter;
  raster::Graph graph{&adapter};
  std::vector<raster::DrawnText> texts;

  explicit Drawn(const DesignState& s, int cs_decimals = 1) {
    ScriptedConsole keys;
    Screen screen(keys);
    graph.register_driver(raster::egavga_driver_image());
    EXPECT_TRUE(lorvexad::register_stroked_font(graph, screen, "TRIP", raster::trip_font_image()));
    EXPECT_TRUE(lorvexad::register_stroked_font(graph, screen, "SYSV", raster::sysv_font_image()));
    int driver = 0, mode = 0;
    graph.init_graph(driver, mode, "");
    EXPECT_EQ(graph.graph_result(), 0);
    graph.set_text_log(&texts);
    lorvexad::draw_result_diagram(s, graph, cs_decimals);
    graph.set_text_log(nullptr);
  }
  const raster::DrawnText* find(std::string_view utf8) const {
    const std::string t = utf8_to_cp866(utf8);
    for (const auto& d : texts)
      if (d.text == t) return &d;
    return nullptr;
  }
};

// The pixels of a w x h block filled with an 8x8 pattern anchored to the screen.
void add_patterned_block(std::vector<PixelCase>& out, int x0, int y0, int w, int h,
                         const std::array<std::uint8_t, 8>& mask, int colour) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      out.push_back({x, y, (mask[static_cast<std::size_t>(y % 8)] >> (7 - x % 8)) & 1 ? colour : 0});
}

constexpr std::array<std::uint8_t, 8> SLANTED = {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70};
constexpr std::array<std::uint8_t, 8> CROSS_HATCH = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};

class Sketch : public ::testing::TestWithParam<int> {};

TEST_P(Sketch, FoilIsLightRedSlantsAndBareSubstrateYellowCrossHatch) {
  Drawn d(design_with(GetParam()));
  std::vector<PixelCase> expected;
  // Front foil: the top and bottom margin, the left margin, a strip, the left tap stub.
  add_patterned_block(expected, 180, 56, 8, 8, SLANTED, 12);
  add_patterned_block(expected, 200, 260, 8, 8, SLANTED, 12);
  add_patterned_block(expected, 60, 150, 8, 8, SLANTED, 12);
  add_patterned_block(expected, 193, 150, 8, 8, SLANTED, 12);
  add_patterned_block(expected, 97, 199, 8, 5, SLANTED, 12);
  add_patterned_block(expected, 277, 207, 8, 5, SLANTED, 12);  // the right tap stub
  // Bare substrate: a gap, both side bands, the band above the strips.
  add_patterned_block(expected, 140, 180, 8, 8, CROSS_HATCH, 14);
  add_patterned_block(expected, 226 + 15, 180, 8, 8, CROSS_HATCH, 14);
  add_patterned_block(expected, 85, 120, 8, 8, CROSS_HATCH, 14);
  add_patterned_block(expected, 300, 120, 8, 8, CROSS_HATCH, 14);
  add_patterned_block(expected, 141, 90, 8, 8, CROSS_HATCH, 14);
  // Outside the board nothing is filled.
  add_patterned_block(expected, 20, 60, 8, 8, SLANTED, 0);
  EXPECT_TRUE(pixels_are(d.graph.surface(), expected, "sketch_fills_n" + std::to_string(GetParam())));
}

TEST_P(Sketch, CapacitorPlatesAreThickAndWhite) {
  Drawn d(design_with(GetParam()));
  std::vector<PixelCase> expected;
  for (int xc : {266, 232, 197, 162, 127}) {
    const int yt = xc == 197 ? 97 : 96, yb = yt + 8;
    for (int x = xc - 10; x <= xc + 10; ++x)
      for (int dy = -1; dy <= 1; ++dy) {
        expected.push_back({x, yt + dy, 15});
        expected.push_back({x, yb + dy, 15});
      }
    for (int y = yt - 16; y <= yt; ++y) expected.push_back({xc + 1, y, 15});  // thick upper lead
    for (int y = yb; y <= yb + 16; ++y) expected.push_back({xc - 1, y, 15});  // thick lower lead
  }
  // The trimmer stroke of the lowered middle capacitor, and its end bar.
  expected.push_back({189, 112, 15});
  expected.push_back({205, 88, 15});
  expected.push_back({208, 90, 15});
  EXPECT_TRUE(pixels_are(d.graph.surface(), expected, "sketch_capacitors_n" + std::to_string(GetParam())));
  // Just above and below a thick plate the band shows through again.
  EXPECT_NE(d.graph.surface().at(256, 94), 15);
  EXPECT_NE(d.graph.surface().at(256, 98), 15);
}

TEST_P(Sketch, OutlinesAndDimensionLinesAreWhite) {
  Drawn d(design_with(GetParam()));
  // Both ends of every dimension line, as the drawing gives them.
  const int ends[25][4] = {
      {120, 118, 120, 18}, {135, 117, 135, 18}, {135, 243, 135, 324}, {155, 245, 155, 324},
      {279, 205, 381, 205}, {309, 248, 380, 248}, {273, 118, 420, 118}, {375, 248, 420, 248},
      {114, 28, 176, 28},  {129, 318, 210, 318}, {374, 256, 374, 197}, {411, 255, 411, 108},
      {37, 209, 46, 200},  {37, 252, 46, 243},   {130, 323, 140, 313}, {151, 323, 159, 314},
      {115, 33, 125, 23},  {131, 32, 139, 23},   {369, 253, 380, 242}, {369, 210, 379, 200},
      {406, 253, 417, 242}, {406, 123, 417, 113}, {84, 248, 24, 248},  {113, 205, 24, 205},
      {41, 198, 41, 256},
  };
  std::vector<PixelCase> expected;
  for (const auto& e : ends) {
    expected.push_back({e[0], e[1], 15});
    expected.push_back({e[2], e[3], 15});
  }
  for (auto p : lorvexad::COMB_OUTLINE) expected.push_back({p.x, p.y, 15});
  for (auto p : lorvexad::BOARD_OUTLINE) expected.push_back({p.x, p.y, 15});
  for (auto p : lorvexad::CS_LEADER) expected.push_back({p.x, p.y, 15});
  // Sides of the outlines between their corners.
  expected.push_back({200, 48, 15});
  expected.push_back({340, 150, 15});
  expected.push_back({250, 83, 15});
  expected.push_back({145, 248, 15});
  EXPECT_TRUE(pixels_are(d.graph.surface(), expected, "sketch_lines_n" + std::to_string(GetParam())));
  EXPECT_EQ(lorvexad::COMB_OUTLINE.front().x, lorvexad::COMB_OUTLINE.back().x);
  EXPECT_EQ(lorvexad::COMB_OUTLINE.front().y, lorvexad::COMB_OUTLINE.back().y);
}

TEST_P(Sketch, ValueColumnHasOneLinePerStripAndGapAtItsRows) {
  const int n = GetParam();
  Drawn d(design_with(n));
  for (int i = 1; i <= n; ++i) {
    const std::string label = "W(" + std::to_string(i) + ") = ";
    const raster::DrawnText* t = nullptr;
    for (const auto& x : d.texts)
      if (x.text.rfind(label, 0) == 0) t = &x;
    ASSERT_NE(t, nullptr) << label;
    EXPECT_EQ(t->box.x, 456);
    EXPECT_EQ(t->box.y, 88 + 19 * i);
  }
  for (int i = 1; i < n; ++i) {
    const std::string label = "S(" + std::to_string(i) + std::to_string(i + 1) + ") = ";
    const raster::DrawnText* t = nullptr;
    for (const auto& x : d.texts)
      if (x.text.rfind(label, 0) == 0) t = &x;
    ASSERT_NE(t, nullptr) << label;
    EXPECT_EQ(t->box.x, 455);
    EXPECT_EQ(t->box.y, 255 + 19 * i);
  }
  // 22 texts of the table, of which two rows stand for N and N - 1 lines.
  EXPECT_EQ(d.texts.size(), 20u + static_cast<std::size_t>(n) + static_cast<std::size_t>(n - 1));
}

TEST_P(Sketch, SketchIsTheSameWhateverTheDesign) {
  Drawn a(design_with(GetParam()));
  Drawn b(design_with_long_numbers());
  std::vector<PixelCase> same;
  for (int y = 0; y < raster::SURFACE_HEIGHT; ++y)
    for (int x = 0; x < raster::SURFACE_WIDTH; ++x)
      if (x < 400 || y < 88) same.push_back({x, y, a.graph.surface().at(x, y)});  // all but the value column
  EXPECT_TRUE(pixels_are(b.graph.surface(), same, "sketch_other_design"));
}

INSTANTIATE_TEST_SUITE_P(Sections, Sketch, ::testing::Values(2, 8));

TEST(ValueColumn, LinesAreBuiltFromTheValues) {
  Drawn d(design_with(2));
  const std::pair<const char*, std::pair<int, int>> lines[] = {
      {"W(1) =   2.50 мм", {456, 107}},  {"W(2) =   2.75 мм", {456, 126}},
      {"S(12) =   0.63 мм", {455, 274}}, {"Cs =   12.3 Пф", {455, 407}},
      {"H1 =   3.21 мм", {455, 426}},    {"Hn =   4.50 мм", {455, 445}},
      {"Длина резонаторов  25.00 мм", {400, 464}},
      {"Ширины полосков:", {456, 88}},   {"Зазоры:", {455, 255}},
  };
  for (const auto& [text, at] : lines) {
    const raster::DrawnText* t = d.find(text);
    ASSERT_NE(t, nullptr) << text;
    EXPECT_EQ(t->box.x, at.first) << text;
    EXPECT_EQ(t->box.y, at.second) << text;
    EXPECT_EQ(t->colour, 15) << text;
  }
}

// The accurate method's sketch: Cs with two decimals, in the same place.
TEST(ValueColumn, CsWithTwoDecimals) {
  Drawn d(design_with(2), 2);
  const raster::DrawnText* t = d.find("Cs =  12.34 Пф");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->box.x, 455);
  EXPECT_EQ(t->box.y, 407);
}

TEST(ValueColumn, LongNumbersAreWrittenInFull) {
  Drawn d(design_with_long_numbers());
  for (const char* text : {"W(1) = -1234.50 мм", "S(78) = 10000.00 мм", "Cs = 123456.7 Пф",
                           "Длина резонаторов 1234.56 мм"})
    EXPECT_NE(d.find(text), nullptr) << text;
}

// Every case the sketch is drawn for.
std::vector<DesignState> all_designs() {
  return {design_with(2), design_with(8), design_with_long_numbers()};
}

TEST(Texts, EveryTextLiesInsideTheScreenAndNoTwoOverlap) {
  for (const DesignState& s : all_designs()) {
    Drawn d(s);
    for (const auto& t : d.texts) {
      const raster::TextBox& b = t.box;
      EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.width <= 640 && b.y + b.height <= 480)
          << cp866_to_utf8(t.text) << ": (" << b.x << ", " << b.y << ") " << b.width << "x" << b.height;
    }
    for (std::size_t i = 0; i < d.texts.size(); ++i)
      for (std::size_t j = i + 1; j < d.texts.size(); ++j) {
        const raster::TextBox &p = d.texts[i].box, &q = d.texts[j].box;
        const bool apart = p.x + p.width <= q.x || q.x + q.width <= p.x || p.y + p.height <= q.y ||
                           q.y + q.height <= p.y;
        EXPECT_TRUE(apart) << cp866_to_utf8(d.texts[i].text) << " overlaps " << cp866_to_utf8(d.texts[j].text);
      }
  }
}

TEST(Texts, EveryCharacterHasAGlyphInItsFont) {
  Drawn d(design_with(8));
  for (const auto& t : d.texts) {
    const raster::StrokeFont* f = d.graph.font(t.font);
    ASSERT_NE(f, nullptr) << cp866_to_utf8(t.text);
    for (char c : t.text)
      EXPECT_TRUE(f->glyphs[static_cast<std::uint8_t>(c)].present)
          << "'" << cp866_to_utf8(std::string(1, c)) << "' of " << cp866_to_utf8(t.text);
  }
  // Labels in TRIP, the column and the notes in SYSV.
  EXPECT_EQ(d.find("МПЛ-фильтр")->font, raster::FONT_TRIP);
  EXPECT_EQ(d.find("L")->direction, raster::DIR_VERTICAL);
  EXPECT_EQ(d.find("Еще посчитаем [Y/N] ?")->font, d.graph.install_user_font("SYSV"));
}

// Pictures for a person to look at.
TEST(Pictures, WriteTheSketches) {
  const std::pair<const char*, DesignState> cases[] = {
      {"diagram_n2.png", design_with(2)},
      {"diagram_n8.png", design_with(8)},
      {"diagram_long_numbers.png", design_with_long_numbers()},
  };
  for (const auto& [name, s] : cases) {
    Drawn d(s);
    EXPECT_TRUE(raster_test::write_surface_png(d.graph.surface(), raster_test::output_path(name))) << name;
  }
}

// --- showing the diagram --------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

Bytes damaged(std::span<const std::uint8_t> image) {
  Bytes b(image.begin(), image.end());
  b[b.size() / 2] ^= 0x5A;
  return b;
}

struct Show {
  ScriptedConsole keys;  // empty: the text screen must read no key
  Screen screen{keys};
  raster_test::MemoryAdapter adapter;
  raster::Graph graph{&adapter};
  DesignState s = design_with(3);
  bool key_read = false;

  std::optional<int> run(const lorvexad::DiagramImages& images) {
    return lorvexad::show_result_diagram(s, screen, graph, images, key_read);
  }
  std::string row(int r) const { return screen_row_trimmed(screen, r); }
};

TEST(Show, DrawsReadsTheKeyAndLeavesTheTextScreenBlank) {
  Show t;
  t.s.again_key = 'N';
  t.adapter.keys = {'y'};
  t.screen.write_line("старый текст"_cp866);
  EXPECT_EQ(t.run(lorvexad::builtin_diagram_images()), std::nullopt);
  EXPECT_TRUE(t.key_read);
  EXPECT_EQ(t.s.again_key, 'y');
  EXPECT_EQ(t.adapter.opens, 1);
  EXPECT_EQ(t.adapter.presents, 1);
  EXPECT_EQ(t.adapter.closes, 1);
  EXPECT_FALSE(t.graph.is_open());
  // The adapter was shown the finished sketch.
  EXPECT_EQ(t.adapter.last_shown.at(256, 96), 15);
  for (int r = 1; r <= SCREEN_ROWS; ++r) EXPECT_EQ(t.row(r), "") << "row " << r;
  EXPECT_EQ(t.screen.cursor_row(), 1);
  EXPECT_EQ(t.screen.cursor_col(), 1);
}

TEST(Show, AnExtendedKeyGivesZeroAndEveryCycleDrawsTheSamePicture) {
  Show t;
  t.adapter.keys = {0, 59, 'n'};
  ASSERT_EQ(t.run(lorvexad::builtin_diagram_images()), std::nullopt);
  EXPECT_EQ(t.s.again_key, 0);
  const raster::Surface first = t.adapter.last_shown;
  // The second cycle registers everything again and starts from the defaults.
  ASSERT_EQ(t.run(lorvexad::builtin_diagram_images()), std::nullopt);
  EXPECT_TRUE(t.key_read);
  EXPECT_EQ(t.s.again_key, 59);
  EXPECT_TRUE(t.adapter.last_shown.pixels == first.pixels);
}

TEST(Show, FailuresEndTheProgramOrGoOnWithTheirLines) {
  const auto builtin = lorvexad::builtin_diagram_images();
  const Bytes bad_driver = damaged(builtin.driver), bad_trip = damaged(builtin.trip),
              bad_sysv = damaged(builtin.sysv);
  struct Case {
    const char* what;
    lorvexad::DiagramImages images;
    bool adapter_opens;
    std::optional<int> exit_code;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"damaged driver", {bad_driver, builtin.trip, builtin.sysv}, true, 1,
       {"Ошибка регистрации драйвера: драйвер поврежден",
        "Результаты расчета помещены в файл lorvexad.txt"}},
      {"damaged TRIP", {builtin.driver, bad_trip, builtin.sysv}, true, 0,
       {"Ошибка регистрации шрифта: шрифт поврежден"}},
      {"damaged SYSV", {builtin.driver, builtin.trip, bad_sysv}, true, 0,
       {"Ошибка регистрации шрифта: шрифт поврежден"}},
      {"TRIP image in SYSV's place", {builtin.driver, builtin.trip, builtin.trip}, true, 0,
       {"Ошибка регистрации шрифта: нет ошибки"}},
      {"no graphics hardware", builtin, false, std::nullopt,
       {"Ошибка графики: нет sixel/kitty и DISPLAY"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show t;
    t.s.again_key = 'Y';
    t.adapter.open_result = c.adapter_opens;
    t.adapter.keys = {'n'};
    EXPECT_EQ(t.run(c.images), c.exit_code);
    EXPECT_FALSE(t.key_read);
    EXPECT_EQ(t.s.again_key, 'Y');
    EXPECT_EQ(t.adapter.keys_read, 0);
    EXPECT_EQ(t.adapter.presents, 0);
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(t.row(static_cast<int>(i) + 1), c.lines[i]);
    EXPECT_EQ(t.row(static_cast<int>(c.lines.size()) + 1), "");
    // After the driver or a font failed, graphics were never asked for.
    if (c.exit_code) {
      EXPECT_EQ(t.adapter.opens, 0);
    }
  }
}

// After the gap search the progress window (columns 30..50, rows 15..22) is
// current and full; a failed start writes its report there, then the driver
// adds the results-file line and the again question. The whole report must
// still be in the window when the question waits, for every code the start
// can give; the cause after the head is wrapped at words (rows read with a
// blank between them give it back word for word).
TEST(Show, AFailedStartsReportReadsWholeInTheProgressWindow) {
  const std::string results_line(utf8_to_cp866("Результаты расчета помещены в файл lorvexad.txt"));
  const std::string question(utf8_to_cp866("Еще посчитаем [Y/N] ?"));
  for (int code = -22; code < 0; ++code) {
    SCOPED_TRACE(code);
    Show t;
    t.adapter.open_result = false;
    t.adapter.open_error_code = code;
    t.screen.set_window(30, 15, 50, 22);
    for (int i = 0; i < 12; ++i) t.screen.write_line("  0.1234"_cp866);
    ASSERT_EQ(t.run(lorvexad::builtin_diagram_images()), std::nullopt);
    t.screen.write_line(results_line);
    t.screen.write_line(question);
    std::string window;
    std::vector<std::string> rows;
    for (int row = 15; row <= 22; ++row) {
      rows.push_back(t.screen.row_text(row).substr(29, 21));
      window += rows.back();
    }
    const std::string head("Ошибка графики: "_cp866);
    const std::string report = head + std::string(raster::error_message(code));
    std::size_t first = 0;  // the report starts a row
    while (first < rows.size() && rows[first].rfind(head, 0) != 0) ++first;
    ASSERT_LT(first, rows.size()) << cp866_to_utf8(window);
    std::string words;
    for (std::size_t r = first; r < rows.size(); ++r)
      words += (r > first ? " " : "") + rows[r].substr(0, rows[r].find_last_not_of(' ') + 1);
    EXPECT_EQ(words.rfind(report, 0), 0u) << cp866_to_utf8(window);
    EXPECT_NE(window.find(question), std::string::npos);
  }
}

TEST(Show, ATripFailureSkipsTheSysvRegistration) {
  Show t;
  const auto builtin = lorvexad::builtin_diagram_images();
  const Bytes bad_trip = damaged(builtin.trip);
  EXPECT_EQ(t.run({builtin.driver, bad_trip, builtin.sysv}), 0);
  EXPECT_EQ(t.graph.font(t.graph.install_user_font("SYSV")), nullptr);
}

}  // namespace
