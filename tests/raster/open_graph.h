// Test support: a graphics library started on an in-memory adapter.
#pragma once

#include <gtest/gtest.h>

#include "memory_adapter.h"
#include "platform/raster/graph.h"
#include "platform/raster/images.h"

namespace raster_test {

class OpenGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(graph.register_driver(raster::egavga_driver_image()), raster::DRIVER_EGAVGA);
    int driver = raster::DRIVER_DETECT, mode = 0;
    graph.init_graph(driver, mode, "");
    ASSERT_EQ(graph.graph_result(), raster::GR_OK);
  }
  // The number of pixels of `colour` on the surface.
  int count(int colour) const {
    int n = 0;
    for (auto p : graph.surface().pixels) n += p == colour;
    return n;
  }

  MemoryAdapter adapter;
  raster::Graph graph{&adapter};
};

}  // namespace raster_test
