#pragma once

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/box_store/box_store.hpp"
#include "core/task.hpp"

namespace lumarex {

class AppInstanceLock;

// An operation that the process's state does not allow.
class InstanceStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The only way the app opens a key-value box: refuses every box in a process
// that did not get the instance lock, and makes a box that failed to open
// fail again at once, with the same error, for the rest of the process.
class AppBoxOpener {
 public:
  explicit AppBoxOpener(AppInstanceLock& lock);

  // The opener of this process, bound to AppInstanceLock::process().
  static AppBoxOpener& process();

  // Start-up roots the box store in the application support directory once
  // it holds the instance lock.
  void rootAt(std::filesystem::path directory);
  bool rooted() const { return store_ != nullptr; }

  Task<std::shared_ptr<Box>> open(std::string name);

 private:
  AppInstanceLock& lock_;
  std::unique_ptr<BoxStore> store_;
  std::map<std::string, std::exception_ptr> failures_;
};

// AppBoxOpener::process().open(name).
Task<std::shared_ptr<Box>> openAppBox(std::string name);

}  // namespace lumarex
