#include "services/media_player/timed_frame_queue.hpp"

#include <algorithm>

namespace lumarex {

bool TimedFrameQueue::inUse(std::size_t slot) const {
  if (front_ == slot) return true;
  return std::find(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queued_), slot) !=
         queue_.begin() + static_cast<std::ptrdiff_t>(queued_);
}

VideoFrame& TimedFrameQueue::back() {
  return slots_[back_].frame;
}

void TimedFrameQueue::push(Clock::time_point due) {
  std::lock_guard lock(mutex_);
  slots_[back_].due = due;
  queue_[queued_++] = back_;
  // The next back frame: a free slot, else the oldest queued one, which
  // is then never shown. One slot is the front and one is queued here, so
  // with six slots a free one remains unless the reader fell four behind.
  for (std::size_t slot = 0; slot < kFrames; ++slot) {
    if (!inUse(slot)) {
      back_ = slot;
      return;
    }
  }
  back_ = queue_[0];
  std::copy(queue_.begin() + 1, queue_.begin() + static_cast<std::ptrdiff_t>(queued_), queue_.begin());
  --queued_;
  ++overwritten_;
}

const VideoFrame* TimedFrameQueue::dueBy(Clock::time_point time) {
  std::lock_guard lock(mutex_);
  std::size_t taken = 0;
  while (taken < queued_ && slots_[queue_[taken]].due <= time) ++taken;
  if (taken > 0) {
    front_ = queue_[taken - 1];
    std::copy(queue_.begin() + static_cast<std::ptrdiff_t>(taken),
              queue_.begin() + static_cast<std::ptrdiff_t>(queued_), queue_.begin());
    queued_ -= taken;
  }
  return front_ ? &slots_[*front_].frame : nullptr;
}

const VideoFrame* TimedFrameQueue::latest() {
  return dueBy(Clock::time_point::max());
}

bool TimedFrameQueue::hasDueBy(Clock::time_point time) const {
  std::lock_guard lock(mutex_);
  return queued_ > 0 && slots_[queue_[0]].due <= time;
}

std::size_t TimedFrameQueue::overwritten() const {
  std::lock_guard lock(mutex_);
  return overwritten_;
}

}  // namespace lumarex
