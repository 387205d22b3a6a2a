#pragma once

#include <functional>

#include "core/generation.hpp"

namespace lumarex::ui {

// Runs a view's rebuild at the loop's next idle step, once however often it
// is asked for before then: never inside a handler of a widget that the
// rebuild replaces. Nothing runs after the owner of this object is gone.
class DeferredRebuild {
 public:
  explicit DeferredRebuild(std::function<void()> rebuild) : rebuild_(std::move(rebuild)) {}
  DeferredRebuild(const DeferredRebuild&) = delete;
  DeferredRebuild& operator=(const DeferredRebuild&) = delete;
  ~DeferredRebuild() { life_.revoke(); }

  void schedule();
  bool pending() const { return queued_; }

 private:
  std::function<void()> rebuild_;
  bool queued_ = false;
  LifeGuard life_;
};

}  // namespace lumarex::ui
