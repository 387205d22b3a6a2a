/*
 * Checks that a frame pads its rows, aligns its pixel memory, reuses that memory for a smaller
 * size, and counts as empty once a side is zero.
 */
#include "services/media_player/video_frame.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace lumarex {
namespace {

TEST(VideoFrame, RowsAndPixelsAreAlignedAndMemoryIsKeptWhenItFits) {
  VideoFrame frame;
  EXPECT_TRUE(frame.empty());
  frame.resize(17, 3);
  EXPECT_EQ(frame.stride() % VideoFrame::kAlignment, 0U);
  // At 4 bytes a pixel, 17 pixels need 68 bytes.
  EXPECT_GE(frame.stride(), 17U * 4);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame.pixels()) % VideoFrame::kAlignment, 0U);
  const std::uint8_t* first = frame.pixels();
  frame.resize(8, 2);
  EXPECT_EQ(frame.pixels(), first) << "a smaller frame reuses the memory";
  EXPECT_EQ(frame.width(), 8);
  frame.resize(0, 2);
  EXPECT_TRUE(frame.empty());
}

}  // namespace
}  // namespace lumarex
