#include "core/single_flight.hpp"

#include "core/cancelled.hpp"
#include "core/main_context.hpp"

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

namespace {

// Lives in the running caller's frame. When that frame is destroyed before
// the run ends, the run is given up: later callers start a new one, and those
// waiting for this one end with Cancelled, woken in a later step rather than
// inside the frame's destruction.
class Abandon {
 public:
  Abandon(std::shared_ptr<SingleFlight::Flight>& current, std::shared_ptr<SingleFlight::Flight> flight)
      : current_(current), flight_(std::move(flight)) {}
  Abandon(const Abandon&) = delete;
  Abandon& operator=(const Abandon&) = delete;
  ~Abandon() {
    if (flight_->done) return;
    flight_->done = true;
    flight_->error = std::make_exception_ptr(Cancelled());
    if (current_ == flight_) current_.reset();
    postTo(currentContextRef().get(), [flight = flight_] {
      while (!flight->waiters.empty()) {
        auto* waiter = flight->waiters.front();
        flight->waiters.pop_front();
        waiter->wake();
      }
    });
  }

 private:
  std::shared_ptr<SingleFlight::Flight>& current_;
  std::shared_ptr<SingleFlight::Flight> flight_;
};

}  // namespace

Task<void> SingleFlight::run(std::function<Task<void>()> work) {
  if (flight_) {
    co_await Join(flight_);
    co_return;
  }
  auto flight = std::make_shared<Flight>();
  flight_ = flight;
  Abandon abandon(flight_, flight);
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
