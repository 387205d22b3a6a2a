#include "services/media_player/timed_frame_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using Clock = TimedFrameQueue::Clock;

void pushFrame(TimedFrameQueue& queue, std::uint64_t serial, Clock::time_point due) {
  queue.back().resize(8, 2);
  queue.back().serial = serial;
  queue.push(due);
}

std::uint64_t serialOf(const VideoFrame* frame) {
  return frame != nullptr ? frame->serial : 0;
}

// Frames rendered in a burst ahead of their time show one at a time, each
// from its own time on; a paint that comes late takes the newest due and
// passes over the older ones.
TEST(TimedFrameQueue, EachPaintTakesTheNewestFrameDueByItsTime) {
  TimedFrameQueue queue;
  const Clock::time_point t0{};
  for (std::uint64_t serial = 1; serial <= 4; ++serial) pushFrame(queue, serial, t0 + serial * 16ms);

  struct Paint {
    std::chrono::milliseconds at;
    bool newFrame;
    std::uint64_t shows;
  };
  const std::vector<Paint> paints{
      {0ms, false, 0},                     // before the first frame's time: nothing yet
      {16ms, true, 1},                     // each frame from its own time on
      {20ms, false, 1},                    // the same frame until a newer one is due
      {32ms, true, 2},   {70ms, true, 4},  // a late paint: the newest due; frame 3 passed over
      {200ms, false, 4},
  };
  for (const auto& paint : paints) {
    EXPECT_EQ(queue.hasDueBy(t0 + paint.at), paint.newFrame) << paint.at.count() << " ms";
    EXPECT_EQ(serialOf(queue.dueBy(t0 + paint.at)), paint.shows) << paint.at.count() << " ms";
  }
  EXPECT_EQ(queue.overwritten(), 0U);
}

// A reader that stops taking frames never blocks the writer: the oldest
// queued frames are written over, the frame shown is kept, and the newest
// one still arrives.
TEST(TimedFrameQueue, AWriterAheadOfTheReaderOverwritesTheOldestQueuedFrame) {
  TimedFrameQueue queue;
  const Clock::time_point t0{};
  pushFrame(queue, 1, t0);
  const VideoFrame* shown = queue.dueBy(t0);
  ASSERT_EQ(serialOf(shown), 1U);
  for (std::uint64_t serial = 2; serial <= 20; ++serial) pushFrame(queue, serial, t0 + serial * 1ms);
  EXPECT_GT(queue.overwritten(), 0U);
  EXPECT_EQ(shown->serial, 1U) << "the frame shown was written";
  EXPECT_EQ(serialOf(queue.latest()), 20U);
  EXPECT_EQ(queue.latest()->stride() % VideoFrame::kAlignment, 0U);
}

// A frame the reader holds is never written: each frame's bytes all carry
// its serial, so a torn frame shows as mixed bytes.
TEST(TimedFrameQueue, AFrameBeingReadIsNeverWritten) {
  TimedFrameQueue queue;
  std::atomic<bool> stop{false};
  const auto start = Clock::now();
  std::thread writer([&] {
    for (std::uint64_t serial = 1; !stop; ++serial) {
      VideoFrame& back = queue.back();
      back.resize(64, 64);
      std::memset(back.pixels(), static_cast<int>(serial & 0xFF), back.stride() * 64);
      back.serial = serial;
      queue.push(start + std::chrono::microseconds(serial * 10));
    }
  });
  std::uint64_t last = 0;
  for (int i = 0; i < 2000; ++i) {
    const VideoFrame* frame = queue.dueBy(Clock::now());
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
