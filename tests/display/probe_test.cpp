// Reading the terminal's answers to the picture probe, and planning the
// picture for the text area they give.
#include <gtest/gtest.h>

#include "platform/display/probe.h"

using display::TerminalGraphics;

namespace {

TEST(ProbeReplies, Interpretation) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    bool tmux;
    bool sixel, kitty, answered;
    int text_w, text_h, cell_w, cell_h, registers;
  } cases[] = {
      {"xterm as a VT340",
       {"\x1b[4;520;660t", "\x1b[6;13;6t", "\x1b[?1;0;1024S", "\x1b[?63;1;2;3;4;6;8;9;15;16;22;29c"},
       false, true, false, true, 660, 520, 6, 13, 1024},
      {"kitty",
       {"\x1b_Gi=31;OK\x1b\\", "\x1b[4;800;1200t", "\x1b[6;20;10t", "\x1b[?62;c"},
       false, false, true, true, 1200, 800, 10, 20, 0},
      {"a plain VT220 answers only DA1", {"\x1b[?62;1;6;22c"}, false, false, false, true,
       0, 0, 0, 0, 0},
      {"kitty refusing the query format", {"\x1b_Gi=31;EINVAL:bad\x1b\\", "\x1b[?62c"}, false,
       false, false, true, 0, 0, 0, 0, 0},
      {"a kitty answer for another image", {"\x1b_Gi=7;OK\x1b\\", "\x1b[?62c"}, false, false,
       false, true, 0, 0, 0, 0, 0},
      {"DA1 whose class is 4 is no sixel", {"\x1b[?4;6c"}, false, false, false, true, 0, 0, 0,
       0, 0},
      {"no answer at all", {}, false, false, false, false, 0, 0, 0, 0, 0},
      {"tmux with sixel", {"\x1b[4;400;640t", "\x1b[?61;4;6c"}, true, true, false, true, 640,
       400, 0, 0, 0},
      {"tmux: a kitty answer passed through does not count",
       {"\x1b_Gi=31;OK\x1b\\", "\x1b[?1;2c"}, true, false, false, true, 0, 0, 0, 0, 0},
      {"zero sizes are no sizes", {"\x1b[4;0;0t", "\x1b[6;0;0t", "\x1b[?62;4c"}, false, true,
       false, true, 0, 0, 0, 0, 0},
      {"unrelated replies are ignored", {"\x1b[12;40R", "\x1b[?1;2;3$y", "\x1b[>41;379;0c"},
       false, false, false, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TerminalGraphics g = display::interpret_replies(c.replies, c.tmux);
    EXPECT_EQ(g.sixel, c.sixel) << c.name;
    EXPECT_EQ(g.kitty, c.kitty) << c.name;
    EXPECT_EQ(g.answered, c.answered) << c.name;
    EXPECT_EQ(g.text_w_px, c.text_w) << c.name;
    EXPECT_EQ(g.text_h_px, c.text_h) << c.name;
    EXPECT_EQ(g.cell_w_px, c.cell_w) << c.name;
    EXPECT_EQ(g.cell_h_px, c.cell_h) << c.name;
    EXPECT_EQ(g.sixel_registers, c.registers) << c.name;
  }
}

TEST(ProbeReplies, SixelGeometry) {
  // xterm answers the largest sixel picture even where it gives no window
  // sizes: its text area.
  TerminalGraphics g = display::interpret_replies(
      {"\x1b[?2;0;480;325S", "\x1b[?1;0;1024S", "\x1b[?63;1;2;4;6c"}, false);
  EXPECT_EQ(g.sixel_w_px, 480);
  EXPECT_EQ(g.sixel_h_px, 325);
  EXPECT_EQ(g.sixel_registers, 1024);
  // A failed read (status 3) or a size of nothing gives no geometry.
  g = display::interpret_replies({"\x1b[?2;3;0S", "\x1b[?2;0;0;0S", "\x1b[?62;4c"}, false);
  EXPECT_EQ(g.sixel_w_px, 0);
  EXPECT_EQ(g.sixel_h_px, 0);
}

TEST(ProbeReplies, CompleteOnlyOnceDa1Came) {
  EXPECT_FALSE(display::probe_complete({}));
  EXPECT_FALSE(display::probe_complete({"\x1b_Gi=31;OK\x1b\\", "\x1b[4;1;1t"}));
  EXPECT_FALSE(display::probe_complete({"\x1b[>41;379;0c"}));  // DA2 is not DA1
  EXPECT_TRUE(display::probe_complete({"\x1b[4;1;1t", "\x1b[?62;4c"}));
  // The request asks DA1 last, so its answer closes the others; inside
  // tmux it asks no kitty question.
  for (bool tmux : {false, true}) {
    const std::string req = display::probe_request(tmux);
    EXPECT_EQ(req.substr(req.size() - 3), "\x1b[c");
    EXPECT_EQ(req.rfind("\x1b_G", 0) == 0, !tmux);
    EXPECT_EQ(req.find("\x1b_G") == std::string::npos, tmux);
  }
}

TEST(PicturePlan, FullSizeOrScaledToTheTextArea) {
  struct Case {
    const char* name;
    TerminalGraphics g;
    int cols, rows;
    bool in_terminal, kitty, full;
    int w, h;
    int area_w_px = 0, area_h_px = 0;  // as the terminal device reports it
  } cases[] = {
      {"nothing", {}, 80, 25, false, false, true, 640, 480},
      {"sixel, big area", {.sixel = true, .text_w_px = 660, .text_h_px = 520, .cell_w_px = 6,
                           .cell_h_px = 13},
       110, 40, true, false, true, 640, 480},
      // 640x480 exactly: a sixel picture would scroll the screen by the
      // cursor's row, so it is scaled to 640x480-16 px.
      {"sixel, exactly 640x480", {.sixel = true, .text_w_px = 640, .text_h_px = 480,
                                  .cell_w_px = 8, .cell_h_px = 16},
       80, 30, true, false, false, 618, 464},
      {"kitty, exactly 640x480", {.kitty = true, .text_w_px = 640, .text_h_px = 480},
       80, 30, true, true, true, 640, 480},
      {"kitty and sixel: kitty", {.sixel = true, .kitty = true, .text_w_px = 1000,
                                  .text_h_px = 1000},
       80, 25, true, true, true, 640, 480},
      {"sixel, 80x25 of 6x13 from cell size only", {.sixel = true, .cell_w_px = 6,
                                                    .cell_h_px = 13},
       80, 25, true, false, false, 416, 312},
      {"sixel, no sizes given", {.sixel = true}, 80, 25, true, false, true, 640, 480},
      // xterm at 80x25 of 6x13 px with its window sizes kept to itself.
      {"sixel, only the sixel geometry", {.sixel = true, .sixel_w_px = 480, .sixel_h_px = 325},
       80, 25, true, false, false, 416, 312},
      {"sixel geometry large enough", {.sixel = true, .sixel_w_px = 660, .sixel_h_px = 546},
       110, 42, true, false, true, 640, 480},
      // Resized to 80x25 since the probe: the cells count, not the old area.
      {"sixel, resized smaller", {.sixel = true, .text_w_px = 1100, .text_h_px = 800,
                                  .cell_w_px = 8, .cell_h_px = 16},
       80, 25, true, false, false, 512, 384},
      // xterm answers only the sixel geometry: 800x500 at 80x25 when asked.
      // Shrunk to 40x12: 400x240, less a 20 px row, fits 293x220.
      {"sixel geometry, shrunk since", {.sixel = true, .sixel_w_px = 800, .sixel_h_px = 500,
                                        .probe_cols = 80, .probe_rows = 25},
       40, 12, true, false, false, 293, 220},
      // Grown to 160x50: no larger than the largest sixel picture, 480x325.
      {"sixel geometry, grown since", {.sixel = true, .sixel_w_px = 480, .sixel_h_px = 325,
                                       .probe_cols = 80, .probe_rows = 25},
       160, 50, true, false, false, 433, 325},
      // The text area reported at 80x25, now 120x40: 1200x800, kitty.
      {"kitty text area, grown since", {.kitty = true, .text_w_px = 600, .text_h_px = 400,
                                        .probe_cols = 80, .probe_rows = 25},
       120, 40, true, true, true, 640, 480},
      // The device's pixel size comes first: 640x400 less a 20 px row.
      {"device pixel size over the cell size", {.sixel = true, .cell_w_px = 10,
                                                .cell_h_px = 20},
       80, 25, true, false, false, 506, 380, 640, 400},
      // Sizes far past any screen neither overflow nor shrink the picture.
      {"3000 columns of 1e6 px cells, sixel", {.sixel = true, .cell_w_px = 1'000'000,
                                               .cell_h_px = 1'000'000},
       3000, 3000, true, false, true, 640, 480},
      {"65535 columns of 1e6 px cells, kitty", {.kitty = true, .cell_w_px = 1'000'000,
                                                .cell_h_px = 1'000'000},
       65535, 65535, true, true, true, 640, 480},
      {"1e6 px text area from one cell to 3000", {.kitty = true, .text_w_px = 1'000'000,
                                                  .text_h_px = 1'000'000, .probe_cols = 1,
                                                  .probe_rows = 1},
       3000, 3000, true, true, true, 640, 480},
      {"1e6 px sixel geometry from one cell to 65535", {.sixel = true,
                                                        .sixel_w_px = 1'000'000,
                                                        .sixel_h_px = 1'000'000,
                                                        .probe_cols = 1, .probe_rows = 1},
       65535, 65535, true, false, true, 640, 480},
  };
  for (const Case& c : cases) {
    const display::PicturePlan p =
        display::plan_picture(c.g, c.cols, c.rows, c.area_w_px, c.area_h_px);
    EXPECT_EQ(p.in_terminal, c.in_terminal) << c.name;
    EXPECT_EQ(p.use_kitty, c.kitty) << c.name;
    EXPECT_EQ(p.full_size, c.full) << c.name;
    EXPECT_EQ(p.width, c.w) << c.name;
    EXPECT_EQ(p.height, c.h) << c.name;
  }
}

}  // namespace
