#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace lumarex::testing {

// Runs this thread's main context until `done` holds or `limit` passes;
// answers whether it held. Tests wait on conditions like this, never on a
// fixed time.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  GMainContext* context = g_main_context_ref_thread_default();
  bool held = done();
  while (!held && std::chrono::steady_clock::now() <= end) {
    if (!g_main_context_iteration(context, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    held = done();
  }
  g_main_context_unref(context);
  return held;
}

}  // namespace lumarex::testing
