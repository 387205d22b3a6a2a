/*
 * Queues closures on a GLib main context as one-shot sources, each owning a heap copy of its
 * closure that destroyFn frees.
 */
#include "core/main_context.hpp"

#include <glib.h>

#include <memory>

#include "core/log.hpp"

namespace lumarex {
namespace {

gboolean runOnce(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  try {
    (*fn)();
  } catch (...) {
    // Exceptions end here because they must not unwind through GLib's C frames.
    log::failure("Posted step failed", std::current_exception());
  }
  return G_SOURCE_REMOVE;
}

void destroyFn(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void postTo(GMainContext* context, std::function<void()> fn) {
  glib::Source source(g_idle_source_new());
  // Idle sources start at a lower priority; this ranks posted steps with ordinary events.
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(source.get(), runOnce, new std::function<void()>(std::move(fn)), destroyFn);
  // The context holds its own reference, so the source outlives the local handle.
  g_source_attach(source.get(), context);
}

glib::MainContext currentContextRef() {
  return glib::MainContext(g_main_context_ref_thread_default());
}

bool iterateCurrentContext(bool mayBlock) {
  glib::MainContext context = currentContextRef();
  return g_main_context_iteration(context.get(), mayBlock ? TRUE : FALSE);
}

}  // namespace lumarex
