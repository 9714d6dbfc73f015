// A graphics adapter: whatever shows the raster surface to the user and reads
// the key that answers it. "Start graphics" asks its adapter to open; tests
// use an adapter in memory.
#pragma once

#include "platform/raster/surface.h"

namespace raster {

class Adapter {
 public:
  virtual ~Adapter() = default;
  // Switches to graphics; false when no way to show a picture was found
  // (start graphics then reports open_error()).
  virtual bool open() = 0;
  // Why the last open() failed, as a graph result code (graph.h).
  virtual int open_error() const { return -2; }  // GR_NOT_DETECTED
  // Shows the surface as it now is.
  virtual void present(const Surface& surface) = 0;
  // Waits for one key with read_key semantics: a character code, or 0 for
  // an extended key whose scan code the next call returns.
  virtual int read_key() = 0;
  // Back to the text screen, blank, cursor top-left.
  virtual void close() = 0;
};

}  // namespace raster
