#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "media/caches/web_media_store.hpp"

namespace lumarex {

// Originals of remote media downloaded for viewing, in memory. Built once at
// start-up and emptied whenever a session starts or ends.
class RemoteMediaCache {
 public:
  explicit RemoteMediaCache(WebMediaStore& store) : store_(store) {}

  // Forgets every original, then clears the web media store; never fails.
  Task<void> clear();

  bool empty() const { return originals_.empty(); }

 private:
  WebMediaStore& store_;
  std::map<std::string, std::vector<std::uint8_t>> originals_;
};

}  // namespace lumarex
