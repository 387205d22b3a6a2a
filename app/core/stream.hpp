#pragma once

#include <glib.h>

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include "core/async.hpp"
#include "core/cancelled.hpp"
#include "core/main_context.hpp"
#include "core/task.hpp"

namespace lumarex {

namespace detail {

// Shared by a stream's producer and its one subscription.
struct StreamControl {
  bool cancelled = false;
  std::stop_source stop;
  glib::MainContext home;
};

}  // namespace detail

// The listener's hold on a running stream. Dropping it (or `cancel`) stops
// delivery at once, also of values already on their way, and tells the
// producer to stop: its stop token fires and `cancelled()` turns true, so it
// can close what it holds at its next step.
class StreamSubscription {
 public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::shared_ptr<detail::StreamControl> control) : control_(std::move(control)) {}
  StreamSubscription(StreamSubscription&&) noexcept = default;
  StreamSubscription& operator=(StreamSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      control_ = std::move(other.control_);
    }
    return *this;
  }
  StreamSubscription(const StreamSubscription&) = delete;
  StreamSubscription& operator=(const StreamSubscription&) = delete;
  ~StreamSubscription() { cancel(); }

  void cancel() {
    if (auto control = std::exchange(control_, nullptr)) {
      control->cancelled = true;
      control->stop.request_stop();
    }
  }

 private:
  std::shared_ptr<detail::StreamControl> control_;
};

template <typename T>
class Stream;

// What a stream's producer hands its values to. Values, the error and the
// end reach the listener as later steps of the loop the stream was listened
// on, in the order they were given.
template <typename T>
class StreamSink {
 public:
  // Queues one value for the listener; nothing happens once cancelled.
  void add(T value) const {
    if (state_->control->cancelled) return;
    post([value = std::move(value)](auto& state) { state.onData(std::move(value)); });
  }

  bool cancelled() const { return state_->control->cancelled; }
  // Fires when the listener cancels; hand it to `onWorker` so that queued
  // work is dropped and running work can end early.
  std::stop_token stopToken() const { return state_->control->stop.get_token(); }

 private:
  friend class Stream<T>;

  struct State {
    std::shared_ptr<detail::StreamControl> control;
    std::function<void(T)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
  };

  explicit StreamSink(std::shared_ptr<State> state) : state_(std::move(state)) {}

  template <typename F>
  void post(F deliver) const {
    postTo(state_->control->home.get(), [state = state_, deliver = std::move(deliver)]() mutable {
      if (!state->control->cancelled) deliver(*state);
    });
  }

  std::shared_ptr<State> state_;
};

// A single-listener stream of values that a coroutine produces while the
// loop runs: nothing is produced until `listen`, and the producer stops when
// the subscription goes. The end of the producer (returning, or an error
// escaping it) is delivered after the last value as onDone or onError; a
// producer that ends in Cancelled delivers neither.
template <typename T>
class Stream {
 public:
  using Producer = std::function<Task<void>(StreamSink<T>)>;

  explicit Stream(Producer producer) : producer_(std::move(producer)) {}

  // Starts the producer (it runs up to its first suspension within this
  // call). A stream is listened to once.
  [[nodiscard]] StreamSubscription listen(std::function<void(T)> onData,
                                          std::function<void(std::exception_ptr)> onError = {},
                                          std::function<void()> onDone = {}) {
    auto state = std::make_shared<typename StreamSink<T>::State>();
    state->control = std::make_shared<detail::StreamControl>();
    state->control->home = currentContextRef();
    state->onData = std::move(onData);
    state->onError = onError ? std::move(onError) : [](std::exception_ptr) {};
    state->onDone = onDone ? std::move(onDone) : [] {};
    StreamSubscription subscription(state->control);
    spawn(drive(std::exchange(producer_, {}), StreamSink<T>(state)), "Stream producer failed");
    return subscription;
  }

 private:
  static Task<void> drive(Producer producer, StreamSink<T> sink) {
    std::exception_ptr error;
    try {
      if (!producer) throw std::logic_error("stream is already listened to");
      co_await producer(sink);
    } catch (const Cancelled&) {
      co_return;
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      sink.post([error](auto& state) { state.onError(error); });
    } else {
      sink.post([](auto& state) { state.onDone(); });
    }
  }

  Producer producer_;
};

}  // namespace lumarex
