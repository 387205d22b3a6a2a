/*
 * Hands the lock to the longest-waiting coroutine in a posted loop step, leaving held_ true in
 * between so that no newcomer can overtake it.
 */
#include "services/wallpaper/async_lock.hpp"

#include <glib.h>

#include "core/main_context.hpp"

namespace lumarex {

void AsyncLock::release() {
  if (waiters_.empty()) {
    held_ = false;
    return;
  }
  auto next = std::move(waiters_.front());
  waiters_.pop_front();
  GMainContext* home = currentContextRef();
  postTo(home, [this, next] {
    if (next->abandoned) {
      release();
    } else {
      next->handle.resume();
    }
  });
  g_main_context_unref(home);
}

}  // namespace lumarex
