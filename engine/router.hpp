#pragma once

#include <memory>

#include "engine/binary_messenger.hpp"

namespace lumarex::engine {

// Joins two messengers, the host's end and the app's end, inside one process.
// A message sent on one end reaches the handler of the same channel on the
// other end, and every message and every reply is delivered as a later step
// of the GLib main loop (the default context), in the order sent. Deliveries
// still queued when the router is destroyed are dropped.
class Router {
 public:
  Router();
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  BinaryMessenger& hostSide();
  BinaryMessenger& appSide();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace lumarex::engine
