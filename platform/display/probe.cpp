#include "platform/display/probe.h"

#include <algorithm>

#include "platform/display/image.h"
#include "platform/display/kitty.h"
#include "platform/raster/surface.h"

namespace display {

namespace {

// The numeric parameters of a CSI reply "ESC [ <lead> p1 ; p2 ... <final>"
// (an empty parameter is 0). False when `reply` is not of that shape.
bool csi_params(std::string_view reply, char lead, char final_byte, std::vector<int>& params) {
  params.clear();
  if (reply.size() < 3 || reply[0] != '\x1b' || reply[1] != '[' || reply.back() != final_byte)
    return false;
  std::string_view body = reply.substr(2, reply.size() - 3);
  if (lead != 0) {
    if (body.empty() || body.front() != lead) return false;
    body.remove_prefix(1);
  }
  int value = 0;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 1'000'000);
    } else if (c == ';') {
      params.push_back(value);
      value = 0;
    } else {
      return false;
    }
  }
  params.push_back(value);
  return true;
}

bool is_da1(std::string_view reply) {
  std::vector<int> p;
  return csi_params(reply, '?', 'c', p);
}

// "ESC _ G i=31;OK ESC \" (other keys may stand before the ';').
bool is_kitty_ok(std::string_view reply) {
  if (reply.size() < 5 || reply.substr(0, 3) != "\x1b_G") return false;
  const std::size_t semi = reply.find(';');
  if (semi == std::string_view::npos) return false;
  const std::string_view keys = reply.substr(3, semi - 3);
  const std::string id = "i=" + std::to_string(KITTY_IMAGE_ID);
  bool ours = false;
  for (std::size_t pos = 0; pos <= keys.size();) {
    const std::size_t comma = std::min(keys.find(',', pos), keys.size());
    if (keys.substr(pos, comma - pos) == id) ours = true;
    pos = comma + 1;
  }
  return ours && reply.substr(semi + 1, 2) == "OK";
}

}  // namespace

std::string probe_request() {
  return kitty_query() +
         "\x1b[14t"          // text area in pixels: CSI 4 ; h ; w t
         "\x1b[16t"          // cell in pixels: CSI 6 ; h ; w t
         "\x1b[?1;1;0S"      // sixel colour registers: CSI ? 1 ; 0 ; n S
         "\x1b[?2;1;0S"      // sixel picture size: CSI ? 2 ; 0 ; w ; h S
         "\x1b[c";           // DA1, answered by every terminal, last
}

bool probe_complete(const std::vector<std::string>& replies) {
  return std::any_of(replies.begin(), replies.end(),
                     [](const std::string& r) { return is_da1(r); });
}

TerminalGraphics interpret_replies(const std::vector<std::string>& replies, bool inside_tmux) {
  TerminalGraphics g;
  std::vector<int> p;
  for (const std::string& r : replies) {
    if (csi_params(r, '?', 'c', p)) {
      g.answered = true;
      // The first parameter is the terminal's class (62, 63, 64, ...), the
      // rest its features.
      g.sixel = std::find(p.begin() + 1, p.end(), 4) != p.end();
    } else if (csi_params(r, 0, 't', p) && p.size() == 3 && p[1] > 0 && p[2] > 0) {
      if (p[0] == 4) {
        g.text_h_px = p[1];
        g.text_w_px = p[2];
      } else if (p[0] == 6) {
        g.cell_h_px = p[1];
        g.cell_w_px = p[2];
      }
    } else if (csi_params(r, '?', 'S', p) && p.size() >= 3 && p[0] == 1 && p[1] == 0) {
      g.sixel_registers = p[2];
    } else if (csi_params(r, '?', 'S', p) && p.size() >= 4 && p[0] == 2 && p[1] == 0 &&
               p[2] > 0 && p[3] > 0) {
      g.sixel_w_px = p[2];
      g.sixel_h_px = p[3];
    } else if (!inside_tmux && is_kitty_ok(r)) {
      g.kitty = true;
    }
  }
  return g;
}

PicturePlan plan_picture(const TerminalGraphics& g, int cols, int rows) {
  PicturePlan plan;
  plan.in_terminal = g.kitty || g.sixel;
  plan.use_kitty = g.kitty;
  constexpr int W = raster::SURFACE_WIDTH;
  constexpr int H = raster::SURFACE_HEIGHT;
  // The cell size times the cells now on screen follows a resize since the
  // probe; the text area as reported is the fallback.
  int area_w = g.text_w_px, area_h = g.text_h_px;
  if ((area_w <= 0 || area_h <= 0) && !g.kitty) {
    area_w = g.sixel_w_px;
    area_h = g.sixel_h_px;
  }
  if (g.cell_w_px > 0 && g.cell_h_px > 0 && cols > 0 && rows > 0) {
    area_w = g.cell_w_px * cols;
    area_h = g.cell_h_px * rows;
  }
  if (area_w <= 0 || area_h <= 0) {
    plan.full_size = true;
    plan.width = W;
    plan.height = H;
    return plan;
  }
  if (!g.kitty) {
    // One row for the cursor below a sixel picture.
    const int cell_h = g.cell_h_px > 0 ? g.cell_h_px : (rows > 0 ? area_h / rows : 0);
    area_h -= cell_h;
  }
  plan.full_size = area_w >= W && area_h >= H;
  if (plan.full_size) {
    plan.width = W;
    plan.height = H;
  } else {
    fit_size(W, H, area_w, area_h, plan.width, plan.height);
  }
  return plan;
}

}  // namespace display
