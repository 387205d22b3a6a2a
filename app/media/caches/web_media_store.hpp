#pragma once

#include "core/task.hpp"

namespace lumarex {

// A media store kept in a browser's storage. The desktop has none: its
// store keeps nothing and clears at once.
class WebMediaStore {
 public:
  virtual ~WebMediaStore() = default;
  virtual Task<void> clear() = 0;
};

class UnsupportedWebMediaStore final : public WebMediaStore {
 public:
  Task<void> clear() override { co_return; }
};

}  // namespace lumarex
