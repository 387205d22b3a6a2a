#include "services/media_player/frame_triple_buffer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace lumarex {
namespace {

TEST(FrameTripleBuffer, ReaderGetsTheNewestFrameAndKeepsItUntilANewerOne) {
  FrameTripleBuffer buffer;
  EXPECT_EQ(buffer.latest(), nullptr);
  for (std::uint64_t serial : {1, 2}) {
    buffer.back().resize(8, 2);
    buffer.back().serial = serial;
    buffer.publish();
  }
  const VideoFrame* frame = buffer.latest();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->serial, 2U);  // the older unread frame was dropped
  EXPECT_EQ(buffer.latest()->serial, 2U);
  EXPECT_EQ(frame->stride() % VideoFrame::kAlignment, 0U);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame->pixels()) % VideoFrame::kAlignment, 0U);
}

// A frame the reader holds is never written: each frame's bytes all carry
// its serial, so a torn frame shows as mixed bytes.
TEST(FrameTripleBuffer, AFrameBeingReadIsNeverWritten) {
  FrameTripleBuffer buffer;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (std::uint64_t serial = 1; !stop; ++serial) {
      VideoFrame& back = buffer.back();
      back.resize(64, 64);
      std::memset(back.pixels(), static_cast<int>(serial & 0xFF), back.stride() * 64);
      back.serial = serial;
      buffer.publish();
    }
  });
  std::uint64_t last = 0;
  for (int i = 0; i < 2000; ++i) {
    const VideoFrame* frame = buffer.latest();
    if (frame == nullptr) continue;
    ASSERT_GE(frame->serial, last);
    last = frame->serial;
    const std::uint8_t expected = static_cast<std::uint8_t>(frame->serial & 0xFF);
    for (std::size_t at = 0; at < frame->stride() * 64; at += 61) ASSERT_EQ(frame->pixels()[at], expected);
  }
  stop = true;
  writer.join();
}

}  // namespace
}  // namespace lumarex
