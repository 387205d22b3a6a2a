#pragma once

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/async_queue.hpp"
#include "core/task.hpp"
#include "storage/box_store/box_store.hpp"

namespace lumarex {

class AppInstanceLock;

// An operation that the process's state does not allow.
class InstanceStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The only way the app opens a key-value box: refuses every box in a process
// that did not get the instance lock, and makes a box that failed to open
// fail again at once, with the same error, for as long as the opener lives.
// The composition root owns the app's one opener, bound to its instance lock.
class AppBoxOpener {
 public:
  explicit AppBoxOpener(AppInstanceLock& lock);

  // Start-up roots the box store in the application support directory once
  // it holds the instance lock.
  void rootAt(std::filesystem::path directory);
  bool rooted() const { return store_ != nullptr; }

  Task<std::shared_ptr<Box>> open(std::string name);

  // The one turn of the box `name` for steps that read a value and write
  // back what they made of it across a wait (an increment): every holder of
  // the box reaches the same open box, so it must take the same turn, or
  // one holder's write would undo another's.
  AsyncQueue& editTurn(const std::string& name) { return editTurns_[name]; }

 private:
  AppInstanceLock& lock_;
  std::unique_ptr<BoxStore> store_;
  std::map<std::string, std::exception_ptr> failures_;
  std::map<std::string, AsyncQueue> editTurns_;
};

}  // namespace lumarex
