#pragma once

#include <memory>
#include <string>

#include "core/async_queue.hpp"
#include "core/task.hpp"
#include "storage/box_store/box.hpp"

namespace lumarex {

class AppBoxOpener;

// One named box of the app, opened through the app's opener on first use
// and kept. Two holders of the same name get the same open box, because the
// opener hands out one box per name.
class AppBox {
 public:
  AppBox(AppBoxOpener& opener, std::string name);

  const std::string& name() const { return name_; }

  // The open box; an open failure reaches the caller (and the opener
  // refuses the same name again at once).
  Task<std::shared_ptr<Box>> open();

  // The open box, or null when it cannot be opened (the failure is logged
  // once per call as a debug line).
  Task<std::shared_ptr<Box>> openOrNull();

  // The box's one turn for read-then-write steps, shared with every other
  // holder of the same name (AppBoxOpener::editTurn).
  AsyncQueue& editTurn();

 private:
  AppBoxOpener& opener_;
  std::string name_;
  std::shared_ptr<Box> box_;
};

}  // namespace lumarex
