#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "media/caches/web_media_store.hpp"

namespace lumarex {

// Preview bytes of media that live on the service, in memory. Nothing stores
// into it on the desktop; it is emptied whenever a session starts or ends.
class MediaPreviewCache {
 public:
  explicit MediaPreviewCache(WebMediaStore& store) : store_(store) {}

  // Raises the generation and forgets every preview and fetch time.
  Task<void> clear();

  std::uint64_t generation() const { return generation_; }
  bool empty() const { return previews_.empty() && fetchTimes_.empty(); }
  WebMediaStore& webMediaStore() const { return store_; }

 private:
  WebMediaStore& store_;
  std::map<std::string, std::optional<std::vector<std::uint8_t>>> previews_;
  std::map<std::string, std::chrono::system_clock::time_point> fetchTimes_;
  std::uint64_t generation_ = 0;
};

}  // namespace lumarex
