/*
 * Runs timers as GLib timeout sources, with a map from id to entry deciding which are still alive.
 * `start` attaches a source whose user data is the raw entry pointer, and `fire` gets back from it
 * to the owner. A `Timer` handle holds only the owner and an id, so the owner must outlive its
 * handles.
 */
#include "core/timers.hpp"

#include <glib.h>

#include "core/log.hpp"

namespace lumarex {

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    owner_ = std::exchange(other.owner_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Timer::cancel() {
  // After a one-shot has fired, its id is no longer in the map, so this call does nothing.
  if (owner_) owner_->cancel(id_);
  owner_ = nullptr;
  id_ = 0;
}

bool Timer::active() const {
  return owner_ && owner_->active(id_);
}

struct GLibTimers::Entry {
  GLibTimers* owner;
  std::uint64_t id;
  bool repeat;
  std::function<void()> fn;
  glib::Source source;
};

GLibTimers::GLibTimers() : context_(g_main_context_ref_thread_default()) {}

GLibTimers::~GLibTimers() {
  // The context keeps its own reference to an attached source; without the destroy it could still
  // call `fire` with a freed entry.
  for (auto& [id, entry] : entries_) g_source_destroy(entry->source.get());
}

Timer GLibTimers::once(Duration after, std::function<void()> fn) {
  return start(after, false, std::move(fn));
}

Timer GLibTimers::every(Duration period, std::function<void()> fn) {
  return start(period, true, std::move(fn));
}

Timer GLibTimers::start(Duration interval, bool repeat, std::function<void()> fn) {
  auto ms = interval.count() < 0 ? 0 : static_cast<guint>(interval.count());
  auto entry =
      std::unique_ptr<Entry>(new Entry{this, nextId_++, repeat, std::move(fn), glib::Source(g_timeout_source_new(ms))});
  const std::uint64_t id = entry->id;
  // The entry lives on the heap, so its address stays valid when the pointer moves into the map.
  // No destroy notify is given because the map owns it.
  g_source_set_callback(entry->source.get(), reinterpret_cast<GSourceFunc>(&GLibTimers::fire), entry.get(), nullptr);
  g_source_attach(entry->source.get(), context_.get());
  entries_.emplace(id, std::move(entry));
  return Timer(this, id);
}

int GLibTimers::fire(void* data) {
  auto* entry = static_cast<Entry*>(data);
  GLibTimers* self = entry->owner;
  if (!entry->repeat) {
    // Taken out before the call: the callback may start new timers or drop
    // the handle of this one.
    auto fn = std::move(entry->fn);
    const std::uint64_t id = entry->id;
    self->entries_.erase(id);  // frees the entry
    // Exceptions stop here, as they must not unwind through GLib's C frames.
    try {
      fn();
    } catch (...) {
      log::failure("Timer callback failed", std::current_exception());
    }
    return G_SOURCE_REMOVE;
  }
  auto id = entry->id;
  auto fn = entry->fn;  // the callback may cancel this timer and free the entry
  try {
    fn();
  } catch (...) {
    log::failure("Timer callback failed", std::current_exception());
  }
  // `entry` may be gone by now, so the saved id is looked up instead; `self` must still exist
  // after the callback.
  return self->entries_.count(id) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void GLibTimers::cancel(std::uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  // The entry leaves the map before it is freed, so destructors of the callback's captures can
  // cancel other timers without meeting a half-erased map.
  std::unique_ptr<Entry> entry = std::move(it->second);
  entries_.erase(it);
  g_source_destroy(entry->source.get());
}

bool GLibTimers::active(std::uint64_t id) const {
  return entries_.count(id) != 0;
}

}  // namespace lumarex
