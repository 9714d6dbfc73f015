#include "platform/display/probe.h"

#include <algorithm>
#include <cstdint>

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

std::string probe_request(bool inside_tmux) {
  return (inside_tmux ? std::string() : kitty_query()) +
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

namespace {

std::int64_t held_to_area(std::int64_t px) { return std::clamp<std::int64_t>(px, 0, MAX_AREA_PX); }

// `px` for `then` cells, scaled to `now` cells.
std::int64_t scaled(std::int64_t px, int now, int then) {
  return then > 0 && now > 0 ? held_to_area(px * now / then) : px;
}

}  // namespace

PicturePlan plan_picture(const TerminalGraphics& g, int cols, int rows, int area_w_px,
                         int area_h_px) {
  PicturePlan plan;
  plan.in_terminal = g.kitty || g.sixel;
  plan.use_kitty = g.kitty;
  constexpr int W = raster::SURFACE_WIDTH;
  constexpr int H = raster::SURFACE_HEIGHT;
  const bool sixel = !g.kitty;
  std::int64_t area_w = 0, area_h = 0;
  if (area_w_px > 0 && area_h_px > 0) {
    area_w = area_w_px;
    area_h = area_h_px;
  } else if (g.cell_w_px > 0 && g.cell_h_px > 0 && cols > 0 && rows > 0) {
    area_w = std::int64_t{g.cell_w_px} * cols;
    area_h = std::int64_t{g.cell_h_px} * rows;
  } else {
    // What the terminal said then, for the cells it had then.
    area_w = g.text_w_px;
    area_h = g.text_h_px;
    if ((area_w <= 0 || area_h <= 0) && sixel) {
      area_w = g.sixel_w_px;
      area_h = g.sixel_h_px;
    }
    area_w = scaled(area_w, cols, g.probe_cols);
    area_h = scaled(area_h, rows, g.probe_rows);
  }
  area_w = held_to_area(area_w);
  area_h = held_to_area(area_h);
  if (area_w <= 0 || area_h <= 0) {
    plan.full_size = true;
    plan.width = W;
    plan.height = H;
    return plan;
  }
  if (sixel) {
    // One row for the cursor below a sixel picture, and no larger a picture
    // than the terminal takes.
    const std::int64_t cell_h = g.cell_h_px > 0 ? g.cell_h_px : (rows > 0 ? area_h / rows : 0);
    area_h -= cell_h;
    if (g.sixel_w_px > 0 && g.sixel_h_px > 0) {
      area_w = std::min<std::int64_t>(area_w, g.sixel_w_px);
      area_h = std::min<std::int64_t>(area_h, g.sixel_h_px);
    }
  }
  plan.full_size = area_w >= W && area_h >= H;
  if (plan.full_size) {
    plan.width = W;
    plan.height = H;
  } else {
    fit_size(W, H, static_cast<int>(area_w), static_cast<int>(area_h), plan.width, plan.height);
  }
  return plan;
}

}  // namespace display
