/*
 * Checks which way video is drawn for a given renderer name: software rasterisers and a missing
 * context draw in memory, hardware renderers may use OpenGL.
 */
#include "ui/toolkit/video_drawing.hpp"

#include <gtest/gtest.h>

namespace lumarex::ui {
namespace {

TEST(VideoDrawing, SoftwareRasterisersAndMissingContextsDrawInMemory) {
  struct Case {
    std::optional<std::string> renderer;
    VideoDrawing expected;
  };
  // The Radeon name contains "LLVM 15.0.6" just as the llvmpipe one does, so matching on "LLVM"
  // alone would wrongly class it as software.
  const Case cases[] = {
      {std::nullopt, VideoDrawing::softwareOnly},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", VideoDrawing::softwareOnly},
      {"softpipe", VideoDrawing::softwareOnly},
      {"Software Rasterizer (swrast)", VideoDrawing::softwareOnly},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", VideoDrawing::openGlWhenPossible},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", VideoDrawing::openGlWhenPossible},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", VideoDrawing::openGlWhenPossible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer.value_or("no context"));
    EXPECT_EQ(videoDrawingFor(c.renderer), c.expected);
  }
}

}  // namespace
}  // namespace lumarex::ui
