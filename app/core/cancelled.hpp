#pragma once

#include <exception>

namespace lumarex {

// Thrown where work was asked to stop before it produced its result: by
// `co_await onWorker(...)` when its job was stopped before it started, and by
// a job that sees its stop token and gives up. It is not a failure: `spawn`
// ends such a task without logging it.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace lumarex
