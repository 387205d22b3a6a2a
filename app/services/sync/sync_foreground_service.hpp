#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/task.hpp"

namespace lumarex {

// The notice of a running sync. This desktop shows none: `show` and `hide`
// complete at once and nothing serves the channel.
class SyncForegroundService {
 public:
  static constexpr std::string_view kChannel = "lumarex/sync_service";

  explicit SyncForegroundService(std::function<void()> onStop = {}) : onStop_(std::move(onStop)) {}

  Task<void> show(std::string /*title*/, std::string /*text*/, std::int64_t /*done*/, std::int64_t /*total*/) {
    co_return;
  }
  Task<void> hide() { co_return; }

  // What the notice's stop action would call.
  const std::function<void()>& stopCallback() const { return onStop_; }
  bool shown() const { return shown_; }
  bool stopRequested() const { return stopRequested_; }

 private:
  std::function<void()> onStop_;
  bool shown_ = false;
  bool stopRequested_ = false;
};

}  // namespace lumarex
