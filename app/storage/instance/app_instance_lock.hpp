#pragma once

#include <filesystem>

#include "core/task.hpp"

namespace lumarex {

// Lets exactly one process of the user own the library: an exclusive,
// advisory, non-blocking lock on "instance.lock" in the application support
// directory, held while this object lives. The composition root owns the
// one lock of the app and keeps it until the process ends.
class AppInstanceLock {
 public:
  AppInstanceLock() = default;
  ~AppInstanceLock();
  AppInstanceLock(const AppInstanceLock&) = delete;
  AppInstanceLock& operator=(const AppInstanceLock&) = delete;

  // Takes the lock and records the attempt; answers whether this process
  // owns the library. Runs the file work on a worker.
  Task<bool> acquire(std::filesystem::path supportDirectory);

  // The lock alone, without recording an attempt: true when held (or when
  // the lock file cannot be made, so the process runs rather than not at
  // all), false only when another process holds it.
  Task<bool> tryLock(std::filesystem::path supportDirectory);

  bool attempted() const { return attempted_; }
  bool acquired() const { return acquired_; }
  // Attempted and not acquired: this process must leave the app's data alone.
  bool refused() const { return attempted_ && !acquired_; }

  static inline constexpr const char* kFileName = "instance.lock";

 private:
  int fd_ = -1;
  bool held_ = false;
  bool attempted_ = false;
  bool acquired_ = false;
};

}  // namespace lumarex
