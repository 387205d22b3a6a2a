/*
 * Resumes a coroutine that waits on a signal, either when the signal fires or when its time limit
 * ends. Both go through one helper, which queues a single resume as a later loop step.
 */
#include "media/video/one_shot_wait.hpp"

#include "core/main_context.hpp"

namespace lumarex {
namespace {

void resumeLater(const std::shared_ptr<OneShotSignal::State>& state) {
  if (!state->waiting || state->resumeScheduled) return;
  state->resumeScheduled = true;
  postTo(currentContextRef().get(), [state] {
    if (state->abandoned) return;
    std::exchange(state->waiting, nullptr).resume();
  });
}

}  // namespace

void OneShotSignal::fire() {
  if (state_->fired) return;
  state_->fired = true;
  resumeLater(state_);
}

OneShotSignal::Awaiter::~Awaiter() {
  // Still set means it was never resumed, so a resume already queued must leave the destroyed
  // frame alone.
  if (state_->waiting) state_->abandoned = true;
}

void OneShotSignal::Awaiter::await_suspend(std::coroutine_handle<> waiting) {
  state_->waiting = waiting;
  const auto limit = std::max(limit_, std::chrono::milliseconds(0));
  timer_ = timers_.once(limit, [state = state_] {
    if (state->fired) return;
    state->timedOut = true;
    resumeLater(state);
  });
}

bool OneShotSignal::Awaiter::await_resume() noexcept {
  timer_.cancel();
  return state_->fired;
}

}  // namespace lumarex
