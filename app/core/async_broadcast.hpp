#pragma once

#include <glib.h>
#include <sigc++/sigc++.h>

#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <tuple>
#include <utility>

#include "core/log.hpp"
#include "core/main_context.hpp"

namespace lumarex {

// A source of events for any number of listeners. An event is delivered in a
// later step of the loop it was emitted on, in emission order, to exactly the
// listeners that were connected when it was emitted and are still connected
// when it arrives. Nothing is kept for listeners that connect later. A
// listener bound to a sigc::trackable is dropped when that object goes. An
// error thrown by a listener is logged and does not keep the event from the
// others. Events still on their way when the source goes are dropped.
template <typename... Args>
class AsyncBroadcast {
 public:
  using Slot = sigc::slot<void(const Args&...)>;

  AsyncBroadcast() : state_(std::make_shared<State>()) {}
  AsyncBroadcast(const AsyncBroadcast&) = delete;
  AsyncBroadcast& operator=(const AsyncBroadcast&) = delete;

  // Disconnecting the answer stops delivery, also of events already emitted.
  sigc::connection connect(Slot slot) {
    state_->prune();
    state_->listeners.push_back({std::move(slot), state_->emitted});
    return sigc::connection(state_->listeners.back().slot);
  }

  void emit(Args... args) {
    std::uint64_t serial = ++state_->emitted;
    std::weak_ptr<State> weak = state_;
    postTo(currentContextRef().get(), [weak, serial, event = std::make_tuple(std::move(args)...)] {
      if (auto state = weak.lock()) state->deliver(serial, event);
    });
  }

 private:
  struct Listener {
    Slot slot;
    std::uint64_t joinedAfter;  // the number of events emitted before it connected
  };

  struct State {
    std::list<Listener> listeners;
    std::uint64_t emitted = 0;
    int delivering = 0;

    void prune() {
      if (delivering == 0) listeners.remove_if([](const Listener& l) { return l.slot.empty(); });
    }

    void deliver(std::uint64_t serial, const std::tuple<Args...>& event) {
      prune();
      ++delivering;
      // A listener may connect or disconnect others meanwhile: entries are
      // only appended or emptied while this runs, never erased.
      for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (it->joinedAfter >= serial || it->slot.empty()) continue;
        try {
          std::apply([&](const auto&... values) { it->slot(values...); }, event);
        } catch (...) {
          log::failure("Event listener failed", std::current_exception());
        }
      }
      --delivering;
    }
  };

  std::shared_ptr<State> state_;
};

}  // namespace lumarex
