// What the user's terminal can show, read from its answers to a few queries:
// the kitty graphics query, the text area and cell sizes in pixels (CSI 14 t,
// CSI 16 t), the number of sixel colour registers and the largest sixel
// picture (XTSMGRAPHICS; xterm answers that one even where it keeps its
// window sizes to itself) and, last, the primary device attributes (DA1),
// whose parameter 4 means sixel. Every
// terminal answers DA1, and answers in order, so its reply ends the wait.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace display {

// How long the terminal gets to answer before it counts as showing no
// pictures. A terminal that did not answer in time is asked again at the
// next sketch, each time with twice the time, up to PROBE_TRIES in a run.
inline constexpr int PROBE_TIMEOUT_MS = 600;
inline constexpr int PROBE_TRIES = 3;

// The largest text area in pixels that a plan works with: more than any
// screen, small enough that no sum of sizes overflows.
inline constexpr int MAX_AREA_PX = 1 << 20;

struct TerminalGraphics {
  bool sixel = false;
  bool kitty = false;
  // Pixel sizes, 0 where the terminal did not say.
  int text_w_px = 0, text_h_px = 0;
  int cell_w_px = 0, cell_h_px = 0;
  // Sixel colour registers, and the largest sixel picture in pixels; 0
  // where the terminal did not say.
  int sixel_registers = 0;
  int sixel_w_px = 0, sixel_h_px = 0;
  // DA1 came back (the terminal answered at all).
  bool answered = false;
  // The terminal's size in cells when it answered, 0 where not known: the
  // pixel sizes above were true for it.
  int probe_cols = 0, probe_rows = 0;
};

// The queries, sent as one write. Inside tmux the kitty query is left out:
// tmux would show it as the pane's title, and no answer to it counts there.
std::string probe_request(bool inside_tmux);

// The DA1 reply is among `replies`: nothing more is coming.
bool probe_complete(const std::vector<std::string>& replies);

// Reads the replies (whole escape sequences, in any order, unrelated ones
// ignored). Inside tmux only tmux's own answers count: it answers DA1 and
// the size reports itself and draws sixel when built for it, while a kitty
// answer could only have been passed through from the terminal outside,
// where tmux would not let our picture go.
TerminalGraphics interpret_replies(const std::vector<std::string>& replies, bool inside_tmux);

// How the sketch goes into this terminal.
struct PicturePlan {
  bool in_terminal = false;  // sixel or kitty available
  bool use_kitty = false;
  bool full_size = false;    // 640x480 fits the text area
  int width = 0, height = 0; // the picture's size in pixels
};

// Plans the picture for a terminal of cols x rows cells now, whose text
// area the terminal device reports as area_w_px x area_h_px (0: not
// reported). Kitty is preferred where both work (true colour, no register
// limit). The full size fits when the text area is at least 640x480; a sixel
// picture also needs one text row below it, where the cursor goes after it
// without scrolling the screen, and stays within the largest sixel picture
// where the terminal gave one.
// The text area is, in this order: the one the device reports now; the cell
// size times cols x rows; the text area the terminal reported (else, for
// sixel, the largest sixel picture) scaled from the cells it had then to
// the cells now; when the terminal gives no pixel sizes the full size is
// assumed. Sizes are worked out in 64 bits and held to MAX_AREA_PX.
PicturePlan plan_picture(const TerminalGraphics& graphics, int cols, int rows,
                         int area_w_px = 0, int area_h_px = 0);

}  // namespace display
