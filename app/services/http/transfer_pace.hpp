#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace lumarex {

// The pacing rule of one byte transfer: after each chunk, the bytes moved so
// far are compared with the rate, and a transfer more than 5 ms ahead of it
// waits until it is not. A rate of none, or below 1, never waits.
class TransferPace {
 public:
  explicit TransferPace(std::optional<std::int64_t> bytesPerSecond)
      : rate_(bytesPerSecond && *bytesPerSecond >= 1 ? *bytesPerSecond : 0) {}

  bool paced() const { return rate_ > 0; }

  // Counts a chunk of `bytes`; `elapsed` is the time since the transfer
  // started. Answers how long to wait before the next chunk (zero: none).
  std::chrono::milliseconds afterChunk(std::uint64_t bytes, std::chrono::milliseconds elapsed) {
    sent_ += bytes;
    if (rate_ <= 0) return std::chrono::milliseconds(0);
    const auto target = static_cast<std::int64_t>(sent_ * 1000 / static_cast<std::uint64_t>(rate_));
    const std::int64_t ahead = target - elapsed.count();
    return ahead > kSlackMs ? std::chrono::milliseconds(ahead) : std::chrono::milliseconds(0);
  }

  std::uint64_t sent() const { return sent_; }

 private:
  static constexpr std::int64_t kSlackMs = 5;
  std::int64_t rate_ = 0;
  std::uint64_t sent_ = 0;
};

}  // namespace lumarex
