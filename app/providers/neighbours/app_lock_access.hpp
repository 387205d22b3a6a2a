#pragma once

#include <functional>

#include "core/task.hpp"

namespace lumarex {

// What the screens use of the app lock. Screens hold it as a pointer: none
// means the app has no lock, and the free functions below then do the plain
// thing.
class AppLockAccess {
 public:
  virtual ~AppLockAccess() = default;
  // True while the lock covers the app.
  virtual bool locked() const = 0;
  // The user is active (a slideshow tick counts): the idle lock waits anew.
  virtual void noteActivity() = 0;
  // Runs `action`, which opens a system dialog, while the lock tolerates the
  // app losing the focus; an error of the action is passed on after that.
  virtual Task<void> whileAwayFromApp(std::function<Task<void>()> action) = 0;
  // True while an action runs through whileAwayFromApp: the time in which a
  // system dialog may open.
  virtual bool awayFromApp() const = 0;
};

// The app without a lock: never locked, nothing to note, and a system dialog
// may open at any time.
class NoAppLock final : public AppLockAccess {
 public:
  bool locked() const override { return false; }
  void noteActivity() override {}
  // The frame keeps `action` alive until its task ends.
  Task<void> whileAwayFromApp(std::function<Task<void>()> action) override { co_await action(); }
  bool awayFromApp() const override { return true; }
};

// Notes activity when there is a lock; nothing otherwise.
inline void noteAppActivity(AppLockAccess* lock) {
  if (lock != nullptr) lock->noteActivity();
}

// Runs `action` inside the lock's tolerance, or plainly without a lock. A
// coroutine itself, so that `action` (and a lambda's captures, which its
// task reads once started) lives until the task ends.
inline Task<void> whileAwayFromApp(AppLockAccess* lock, std::function<Task<void>()> action) {
  if (lock != nullptr) {
    co_await lock->whileAwayFromApp(std::move(action));
  } else {
    co_await action();
  }
}

}  // namespace lumarex
