#pragma once

#include <functional>

#include "engine/glib_handles.hpp"

namespace lumarex {

// Runs `fn` as a later step of `context`'s loop (callable from any thread).
// A null context means the process's default context, the UI thread's.
void postTo(GMainContext* context, std::function<void()> fn);

// The context that code on the calling thread runs on: the thread-default
// context, or the default context.
glib::MainContext currentContextRef();

// Runs one step of the calling thread's context; for drivers and tests.
bool iterateCurrentContext(bool mayBlock);

}  // namespace lumarex
