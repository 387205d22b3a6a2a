#pragma once

#include <exception>

#include "core/task.hpp"

namespace lumarex {

// Awaits `task` and answers the exception it ended with, or null when it
// ended well (a value it gives is dropped). For screens that show a
// failure only after checking they are still there.
template <class T>
Task<std::exception_ptr> failureOf(Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    co_return std::current_exception();
  }
  co_return nullptr;
}

}  // namespace lumarex
