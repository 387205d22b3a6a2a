#include "media/thumbnails/decode_gate.hpp"

#include <utility>

#include "core/main_context.hpp"

namespace lumarex {

DecodeGate::Pass::Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}

DecodeGate::Pass& DecodeGate::Pass::operator=(Pass&& other) noexcept {
  if (this != &other) {
    release();
    gate_ = std::exchange(other.gate_, nullptr);
  }
  return *this;
}

void DecodeGate::Pass::release() {
  if (auto* gate = std::exchange(gate_, nullptr)) gate->passOn();
}

bool DecodeGate::Waiter::await_suspend(std::coroutine_handle<> waiting) {
  std::lock_guard lock(gate_.mutex_);
  if (!gate_.busy_) {
    gate_.busy_ = true;
    granted_ = true;
    return false;
  }
  waiting_ = waiting;
  context_ = currentContextRef().get();
  entry_ = gate_.waiters_.insert(gate_.waiters_.end(), this);
  queued_ = true;
  return true;
}

DecodeGate::Pass DecodeGate::Waiter::await_resume() {
  std::lock_guard lock(gate_.mutex_);
  waiting_ = nullptr;
  return Pass(&gate_);
}

// Called with the gate's lock held.
void DecodeGate::Waiter::grant() {
  queued_ = false;
  granted_ = true;
  postTo(context_, [life = life_.token(), handle = waiting_] {
    if (life) handle.resume();
  });
}

DecodeGate::Waiter::~Waiter() {
  bool passOn = false;
  {
    std::lock_guard lock(gate_.mutex_);
    if (queued_) gate_.waiters_.erase(entry_);
    // Let through but gone before it ran (its task was dropped): the next
    // one goes. One that ran gave its way to its Pass and cleared the handle.
    passOn = granted_ && waiting_;
  }
  if (!passOn) return;
  life_.revoke();
  gate_.passOn();
}

bool DecodeGate::busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

std::size_t DecodeGate::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

void DecodeGate::passOn() {
  std::lock_guard lock(mutex_);
  if (waiters_.empty()) {
    busy_ = false;
    return;
  }
  Waiter* next = waiters_.front();
  waiters_.pop_front();
  next->grant();
}

DecodeGate& fullSizeHeifDecodeGate() {
  // Never destroyed: passes may be released while the process ends.
  static auto* gate = new DecodeGate;
  return *gate;
}

}  // namespace lumarex
