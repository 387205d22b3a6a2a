#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

#include "services/media_player/video_frame.hpp"

namespace lumarex {

// Hands rendered frames from one writer thread to one reader thread ahead of
// their time: the writer queues each frame with the time it is due on
// screen; the reader, once per frame it paints, takes the newest frame due
// by then, so that frames rendered in a burst still show one a paint, each
// at its time. Neither waits for the other's work; only the hand-overs are
// locked.
class TimedFrameQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // The writer's frame to fill: a free one, or else the oldest queued frame
  // (never shown, counted in `overwritten`). Only the writer touches it
  // until `push`.
  VideoFrame& back();
  // Queues the back frame, due at `due`; frames are pushed in their order.
  void push(Clock::time_point due);

  // The frame to show at `time`: the newest queued frame due by then, which
  // replaces the one shown; older queued frames are passed over. The same
  // frame as last time when none is due. Valid until the reader's next call;
  // null before the first frame is due.
  const VideoFrame* dueBy(Clock::time_point time);
  // The newest queued frame whatever its time (as `dueBy` the far future).
  const VideoFrame* latest();
  // Whether a queued frame is due by `time`, without taking it.
  bool hasDueBy(Clock::time_point time) const;
  // Frames the writer overwrote before the reader could take them.
  std::size_t overwritten() const;

 private:
  static constexpr std::size_t kFrames = 6;
  struct Slot {
    VideoFrame frame;
    Clock::time_point due;
  };

  std::array<Slot, kFrames> slots_;
  // Queued slots in push order, oldest first.
  std::array<std::size_t, kFrames> queue_{};
  std::size_t queued_ = 0;
  std::optional<std::size_t> front_;
  std::size_t back_ = 0;
  std::size_t overwritten_ = 0;
  mutable std::mutex mutex_;

  bool inUse(std::size_t slot) const;
};

}  // namespace lumarex
