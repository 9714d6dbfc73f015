// Test support: an adapter in memory that records what the library asked of
// it and answers read_key from a script of keys.
#pragma once

#include <deque>

#include "platform/raster/adapter.h"

namespace raster_test {

class MemoryAdapter : public raster::Adapter {
 public:
  bool open_result = true;
  int open_error_code = -2;     // what open_error() gives after a refused open
  int opens = 0, presents = 0, closes = 0, keys_read = 0;
  std::deque<int> keys;         // read_key pops from the front; 0 when empty
  raster::Surface last_shown;   // the surface at the last present

  bool open() override {
    ++opens;
    return open_result;
  }
  void present(const raster::Surface& surface) override {
    ++presents;
    last_shown = surface;
  }
  int read_key() override {
    ++keys_read;
    if (keys.empty()) return 0;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  int open_error() const override { return open_error_code; }
  void close() override { ++closes; }
};

}  // namespace raster_test
