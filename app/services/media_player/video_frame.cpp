/*
 * Manages a frame's pixel memory, which grows when a larger size arrives and is otherwise reused.
 */
#include "services/media_player/video_frame.hpp"

#include <cstdlib>
#include <new>

namespace lumarex {

void VideoFrame::FreeAligned::operator()(std::uint8_t* p) const {
  std::free(p);
}

void VideoFrame::resize(int width, int height) {
  if (width <= 0 || height <= 0) {
    width_ = height_ = 0;
    stride_ = 0;
    return;
  }
  // Rounds the row up to 64 bytes: width 100 needs 400, so (400 + 63) / 64 * 64 = 448. The total
  // is then a multiple of the alignment too.
  const std::size_t stride = (static_cast<std::size_t>(width) * 4 + kAlignment - 1) / kAlignment * kAlignment;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  if (bytes > capacity_) {
    void* memory = std::aligned_alloc(kAlignment, bytes);
    if (memory == nullptr) throw std::bad_alloc();
    memory_.reset(static_cast<std::uint8_t*>(memory));
    capacity_ = bytes;
  }
  pixels_ = memory_.get();
  width_ = width;
  height_ = height;
  stride_ = stride;
}

}  // namespace lumarex
