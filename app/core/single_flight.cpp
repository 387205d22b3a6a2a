#include "core/single_flight.hpp"

namespace lumarex {

SingleFlight::Join::~Join() {
  // A waiter destroyed before the run ended must not be resumed.
  if (queued_) flight_->waiters.erase(entry_);
}

void SingleFlight::Join::await_suspend(std::coroutine_handle<> waiting) {
  waiting_ = waiting;
  entry_ = flight_->waiters.insert(flight_->waiters.end(), this);
  queued_ = true;
}

void SingleFlight::Join::wake() {
  queued_ = false;
  waiting_.resume();
}

void SingleFlight::Join::await_resume() const {
  if (flight_->error) std::rethrow_exception(flight_->error);
}

Task<void> SingleFlight::run(std::function<Task<void>()> work) {
  if (flight_) {
    co_await Join(flight_);
    co_return;
  }
  auto flight = std::make_shared<Flight>();
  flight_ = flight;
  try {
    co_await work();
  } catch (...) {
    flight->error = std::current_exception();
  }
  flight->done = true;
  if (flight_ == flight) flight_.reset();
  while (!flight->waiters.empty()) {
    Join* waiter = flight->waiters.front();
    flight->waiters.pop_front();
    waiter->wake();
  }
  if (flight->error) std::rethrow_exception(flight->error);
}

}  // namespace lumarex
