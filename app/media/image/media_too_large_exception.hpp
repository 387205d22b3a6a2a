#pragma once

#include <cstdint>
#include <stdexcept>

namespace lumarex {

// The most pixels (width times height) an image may have to be decoded or
// made; exactly this many are allowed.
inline constexpr std::int64_t kMaxMediaPixels = 80'000'000;

// An image, or a requested output, has more pixels than kMaxMediaPixels.
class MediaTooLargeException : public std::runtime_error {
 public:
  MediaTooLargeException() : std::runtime_error("MediaTooLargeException") {}
};

}  // namespace lumarex
