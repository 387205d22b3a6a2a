#pragma once

namespace lumarex {

// The decoded pictures the UI keeps in memory. Emptied when a session ends
// behind the app lock, so that no picture of that session stays in memory.
class DecodedImageMemory {
 public:
  virtual ~DecodedImageMemory() = default;
  // Drops every decoded picture; those still on screen are decoded again
  // when they are next asked for.
  virtual void evictDecodedImages() = 0;
};

}  // namespace lumarex
