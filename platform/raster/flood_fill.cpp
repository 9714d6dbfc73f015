// Flood fill in two passes: the region is found first, then painted, so
// that pattern pixels of the background colour painted into it can neither
// make it leak nor stop it early.
#include <algorithm>
#include <vector>

#include "platform/raster/graph.h"

namespace raster {

void Graph::flood_fill(int x, int y, int border) {
  if (!Surface::inside(x, y)) return;
  const auto b = static_cast<std::uint8_t>(border & 15);
  if (surface_.at(x, y) == b) return;

  // Scanline search with an explicit stack of seeds: each seed grows into
  // its whole run on the row, and the rows above and below are seeded once
  // per run of open pixels. Every pixel joins the region at most once, so
  // the work is bounded by the surface's size.
  std::vector<std::uint8_t> in_region(surface_.pixels.size(), 0);
  const auto idx = [](int px, int py) { return static_cast<std::size_t>(py * SURFACE_WIDTH + px); };
  const auto open = [&](int px, int py) {
    return surface_.at(px, py) != b && in_region[idx(px, py)] == 0;
  };
  struct Seed {
    int x, y;
  };
  std::vector<Seed> stack;
  stack.push_back({x, y});
  int x_min = x, x_max = x, y_min = y, y_max = y;  // the region's bounds
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    if (!open(s.x, s.y)) continue;
    int left = s.x, right = s.x;
    while (left > 0 && open(left - 1, s.y)) --left;
    while (right < SURFACE_WIDTH - 1 && open(right + 1, s.y)) ++right;
    for (int px = left; px <= right; ++px) in_region[idx(px, s.y)] = 1;
    x_min = std::min(x_min, left);
    x_max = std::max(x_max, right);
    y_min = std::min(y_min, s.y);
    y_max = std::max(y_max, s.y);
    for (int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= SURFACE_HEIGHT) continue;
      bool in_run = false;
      for (int px = left; px <= right; ++px) {
        const bool o = open(px, ny);
        if (o && !in_run) stack.push_back({px, ny});
        in_run = o;
      }
    }
  }

  const auto fill = static_cast<std::uint8_t>(fill_colour_);
  for (int py = y_min; py <= y_max; ++py) {
    const std::uint8_t row = fill_mask_[static_cast<std::size_t>(py & 7)];
    for (int px = x_min; px <= x_max; ++px) {
      if (in_region[idx(px, py)] == 0) continue;
      surface_.pixels[idx(px, py)] = (row & (0x80u >> (px & 7))) ? fill : std::uint8_t{0};
    }
  }
}

}  // namespace raster
