/*
 * Exercises the coroutine layer: tasks, worker jobs, delays, yields to the loop, and the helpers
 * that drop stale results or share a run. Time comes from a ManualTime, whose advance() wakes the
 * sleepers due, so those tests need no real waiting. Where the main loop matters,
 * runUntilComplete() or iterateCurrentContext() turns it. Many tests destroy a task while it is
 * suspended and then let the awaited event happen, to show that nothing resumes it.
 */
#include "core/async.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/generation.hpp"
#include "core/single_flight.hpp"
#include "core/task_scope.hpp"
#include "core/testing/manual_time.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

Task<int> answer() {
  co_return 41;
}

Task<int> plusOne() {
  int v = co_await answer();
  co_return v + 1;
}

// The co_return after the throw is not reached, but it makes this a coroutine. Without it the
// error would leave the call itself instead of the await.
Task<std::string> failing() {
  throw std::runtime_error("disk on fire");
  co_return "never";
}

Task<std::string> passesErrorOn() {
  std::string s = co_await failing();
  co_return s + "!";
}

TEST(Task, NestedValuesTravelUp) {
  EXPECT_EQ(runUntilComplete(plusOne()), 42);
}

TEST(Task, ExceptionsTravelThroughEveryAwait) {
  // The inner catch checks the message and throws the error again, so that EXPECT_THROW can check
  // the type.
  EXPECT_THROW(
      {
        try {
          runUntilComplete(passesErrorOn());
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "disk on fire");
          throw;
        }
      },
      std::runtime_error);
}

TEST(Task, IsLazyUntilAwaitedOrStarted) {
  bool ran = false;
  // The lambda has a name because a coroutine reads its captures through the lambda object, which
  // therefore has to outlive the task.
  auto body = [&]() -> Task<void> {
    ran = true;
    co_return;
  };
  Task<void> t = body();
  EXPECT_FALSE(ran);
  // start() runs the body up to its first suspension. There is none here, so the task is done when
  // the call returns.
  t.start();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(t.done());
}

TEST(Task, AStartedTaskCanBeMovedAndThenAwaited) {
  ManualTime time;
  auto body = [&]() -> Task<int> {
    co_await delay(time, 10ms);
    co_return 7;
  };
  Task<int> first = body();
  first.start();
  // The move happens while the coroutine waits on its timer. The one advance() below then finishes
  // the inner task and, through it, the waiter.
  Task<int> moved = std::move(first);
  auto waiter = [&]() -> Task<int> { co_return co_await std::move(moved); };
  Task<int> w = waiter();
  w.start();
  EXPECT_FALSE(w.done());
  time.advance(10ms);
  ASSERT_TRUE(w.done());
  EXPECT_EQ(w.result(), 7);
}

// Only an rvalue task can be awaited: awaiting a named one would leave it
// looking whole after its value had been moved out.
template <typename T>
concept AwaitableAsLvalue = requires(T& task) {
  // A name is an lvalue, so this compiles only if co_await may be called on one.
  task.operator co_await();
};
template <typename T>
concept AwaitableAsRvalue = requires(T&& task) {
  // Even a parameter declared T&& is an lvalue when named, hence the move.
  std::move(task).operator co_await();
};
static_assert(!AwaitableAsLvalue<Task<std::string>>);
static_assert(!AwaitableAsLvalue<Task<void>>);
static_assert(AwaitableAsRvalue<Task<std::string>>);
static_assert(AwaitableAsRvalue<Task<void>>);

// 64 characters do not fit the small-string buffers of the common standard libraries, so moving
// the value out really takes its memory away.
Task<std::string> movableValue() {
  co_return std::string(64, 'v');
}

TEST(Task, ASecondAwaitOfTheSameTaskIsAnError) {
  Task<std::string> task = movableValue();
  // std::move is only a cast and the task is captured by reference, so the same task object is
  // still there for the second await and for result(). Both have to throw instead of handing out a
  // moved-from string.
  auto take = [&]() -> Task<std::string> { co_return co_await std::move(task); };
  EXPECT_EQ(runUntilComplete(take()), std::string(64, 'v'));
  EXPECT_THROW(runUntilComplete(take()), std::logic_error);
  EXPECT_THROW(task.result(), std::logic_error);
}

TEST(Task, ASecondWaiterWhileTheFirstWaitsIsRefusedAndTheFirstStillResumes) {
  ManualTime time;
  auto slow = [&]() -> Task<int> {
    co_await delay(time, 10ms);
    co_return 7;
  };
  Task<int> task = slow();
  auto take = [&]() -> Task<int> { co_return co_await std::move(task); };
  Task<int> first = take();
  first.start();
  // The refused await must leave the waiter already registered alone. If it took its place, first
  // would not be done after the advance below.
  EXPECT_THROW(runUntilComplete(take()), std::logic_error);
  time.advance(10ms);
  ASSERT_TRUE(first.done());
  EXPECT_EQ(first.result(), 7);
}

// Temporaries with destructors inside a co_await expression (a lambda that
// captures a string, an aggregate) must be destroyed exactly once.
TEST(OnWorker, CapturingTemporariesInTheAwaitAreDestroyedOnce) {
  struct Named {
    std::string text;
  };
  auto body = []() -> Task<std::size_t> {
    std::size_t total = 0;
    for (int i = 0; i < 50; ++i) {
      // 100 characters live on the heap, so destroying a captured copy twice would free the same
      // memory twice. Each round adds 100 + 100, and 50 rounds make the 10,000 expected.
      std::string s(100, 'x');
      total += co_await onWorker([s] { return s.size(); });
      total += co_await onWorker([n = Named{std::string(100, 'y')}] { return n.text.size(); });
    }
    co_return total;
  };
  EXPECT_EQ(runUntilComplete(body()), 10'000u);
}

TEST(OnWorker, RunsOffTheLoopThreadAndResumesOnIt) {
  const auto loopThread = std::this_thread::get_id();
  auto body = [&]() -> Task<std::pair<std::thread::id, std::thread::id>> {
    // The job returns the id of the thread it ran on; the id taken after the await shows where the
    // coroutine went on.
    auto workerThread = co_await onWorker([] { return std::this_thread::get_id(); });
    co_return std::make_pair(workerThread, std::this_thread::get_id());
  };
  auto [worker, resumed] = runUntilComplete(body());
  EXPECT_NE(worker, loopThread);
  EXPECT_EQ(resumed, loopThread);
}

TEST(OnWorker, WorkerErrorsReachTheAwaiter) {
  // The error is thrown on a worker thread and has to come out of the co_await on the loop thread.
  auto body = []() -> Task<void> { co_await onWorker([]() -> int { throw std::invalid_argument("bad input"); }); };
  EXPECT_THROW(runUntilComplete(body()), std::invalid_argument);
}

TEST(OnWorker, AbandonedCoroutineIsNeverResumed) {
  // Declared before the pool, so they outlive its threads.
  std::atomic<bool> release{false};
  bool resumed = false;
  WorkerPool pool(1);
  {
    auto body = [&]() -> Task<void> {
      // The job spins until release is set, so it is sure to be unfinished when the task is
      // destroyed.
      co_await onWorker(pool, [&] {
        while (!release) std::this_thread::yield();
      });
      resumed = true;
    };
    Task<void> t = body();
    t.start();
  }  // the task and its frame are gone while the job still runs
  release = true;
  // A round trip through a worker and ten loop turns that do not block give a stray resumption
  // time to show itself.
  auto settle = []() -> Task<void> { co_await onWorker([] {}); };
  runUntilComplete(settle());
  for (int i = 0; i < 10; ++i) iterateCurrentContext(false);
  EXPECT_FALSE(resumed);
}

// Cancelled is a normal way for a task to end, so spawn() keeps quiet about it, unlike the error
// in the next test.
TEST(Spawn, ATaskThatEndsInCancelledIsNotLogged) {
  testing::LogCapture log;
  auto body = []() -> Task<void> {
    throw Cancelled();
    co_return;
  };
  spawn(body(), "Thumbnail refresh failed");
  EXPECT_TRUE(log.lines().empty());
}

TEST(Spawn, AnEscapingErrorIsLoggedAndTheProcessLives) {
  testing::LogCapture log;
  spawn(passesErrorOn(), "Thumbnail refresh failed");
  // The log can be read straight after spawn(), as nothing in passesErrorOn() suspends.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines().front(), "Thumbnail refresh failed: disk on fire");
}

TEST(Delay, WakesInOrderOfDueTimeUnderTheManualClock) {
  ManualTime time;
  std::vector<std::string> order;
  // The name is taken by value: it is kept in the coroutine frame and is still there after the
  // delay.
  auto sleeper = [&](std::string name, std::chrono::milliseconds d) -> Task<void> {
    co_await delay(time, d);
    order.push_back(name);
  };
  spawn(sleeper("c", 300ms));
  spawn(sleeper("a", 100ms));
  spawn(sleeper("b", 200ms));
  spawn(sleeper("a2", 100ms));
  // At 150 ms only the two sleepers of 100 ms are due, and they wake in the order they were
  // started. The next second takes the clock to 1150 ms, past 200 and 300, so b comes before c.
  time.advance(150ms);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "a2"}));
  time.advance(1s);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "a2", "b", "c"}));
}

TEST(Delay, DestroyingTheWaitingTaskCancelsItsTimer) {
  ManualTime time;
  bool woke = false;
  {
    auto body = [&]() -> Task<void> {
      co_await delay(time, 100ms);
      woke = true;
    };
    Task<void> t = body();
    t.start();
    EXPECT_EQ(time.pendingTimers(), 1u);
  }
  // The timer has to go with the frame; one left behind would resume a destroyed coroutine at 100
  // ms.
  EXPECT_EQ(time.pendingTimers(), 0u);
  time.advance(1s);
  EXPECT_FALSE(woke);
}

TEST(YieldToLoop, ResumesInALaterStep) {
  bool resumed = false;
  auto body = [&]() -> Task<void> {
    co_await yieldToLoop();
    resumed = true;
  };
  Task<void> t = body();
  t.start();
  EXPECT_FALSE(resumed);
  while (!t.done()) iterateCurrentContext(true);
  EXPECT_TRUE(resumed);
}

TEST(YieldToLoop, DestroyingTheWaitingTaskForgetsIt) {
  bool resumed = false;
  auto body = [&]() -> Task<void> {
    co_await yieldToLoop();
    resumed = true;
  };
  {
    Task<void> t = body();
    t.start();
  }  // the frame is gone while its step is queued
  // Turns the loop until nothing is ready, so the queued step would have run if it were still
  // there.
  while (iterateCurrentContext(false)) {
  }
  EXPECT_FALSE(resumed);
}

TEST(Generation, AStaleResultIsDropped) {
  ManualTime time;
  Generation screen;
  std::vector<std::string> shown;
  auto load = [&](std::string query, std::chrono::milliseconds latency) -> Task<void> {
    // The token is taken before the first suspension, so it marks the order in which the loads
    // began. The fast load takes the newer one and shows its result at 100 ms; the slow one wakes
    // at 500 ms, finds its token out of date and leaves.
    auto token = screen.next();
    co_await delay(time, latency);
    if (!screen.isCurrent(token)) co_return;
    shown.push_back(query);
  };
  spawn(load("slow", 500ms));
  spawn(load("fast", 100ms));
  time.advance(1s);
  EXPECT_EQ(shown, std::vector<std::string>{"fast"});
}

TEST(LifeGuard, TokenOutlivesItsOwnerAndTellsSo) {
  LifeToken token;
  {
    LifeGuard guard;
    token = guard.token();
    EXPECT_TRUE(token);
  }
  EXPECT_FALSE(token);
}

TEST(LifeGuard, RevokeEndsEveryTokenBeforeTheGuardGoes) {
  LifeGuard guard;
  LifeToken before = guard.token();
  guard.revoke();
  EXPECT_FALSE(before);
  EXPECT_FALSE(guard.token()) << "a token taken after the revocation is dead from the start";
  // Copied from a guard already revoked, so the copy shows that neither the revocation nor the
  // life is shared.
  LifeGuard copy(guard);
  EXPECT_TRUE(copy.token()) << "a copy guards a life of its own";
}

TEST(SingleFlight, ALateCallerJoinsTheRunInFlight) {
  ManualTime time;
  SingleFlight flight;
  int runs = 0;
  int finished = 0;
  auto work = [&]() -> Task<void> {
    ++runs;
    co_await delay(time, 100ms);
  };
  auto caller = [&]() -> Task<void> {
    co_await flight.run(work);
    ++finished;
  };
  spawn(caller());
  // The second caller finds the first one's run waiting on its timer and joins it, so one run ends
  // two callers.
  spawn(caller());
  EXPECT_TRUE(flight.running());
  time.advance(100ms);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(finished, 2);
  EXPECT_FALSE(flight.running());
  // Nothing is kept from a finished run, so this caller starts the work again.
  spawn(caller());
  time.advance(100ms);
  EXPECT_EQ(runs, 2);
}

TEST(SingleFlight, JoinersShareTheFailure) {
  ManualTime time;
  SingleFlight flight;
  testing::LogCapture log;
  auto work = [&]() -> Task<void> {
    co_await delay(time, 10ms);
    throw std::runtime_error("service down");
  };
  // Each caller is spawned with a prefix of its own, so the log shows that the one error reached
  // both.
  spawn(flight.run(work), "first");
  spawn(flight.run(work), "second");
  time.advance(10ms);
  EXPECT_TRUE(log.contains("first: service down"));
  EXPECT_TRUE(log.contains("second: service down"));
}

TEST(SingleFlight, ARunWhoseCallerGoesIsGivenUpAndTheNextCallerRunsAnew) {
  ManualTime time;
  SingleFlight flight;
  int runs = 0;
  bool joinerCancelled = false;
  auto work = [&]() -> Task<void> {
    ++runs;
    co_await delay(time, 100ms);
  };
  auto joiner = [&]() -> Task<void> {
    try {
      co_await flight.run(work);
    } catch (const Cancelled&) {
      joinerCancelled = true;
    }
  };
  {
    // The scope owns the task that began the run, and its end destroys that task while the work is
    // still waiting. The joiner is spawned outside the scope and outlives it.
    TaskScope owner;
    owner.start(flight.run(work));
    spawn(joiner());
    EXPECT_TRUE(flight.running());
  }
  // The run went with its caller; nothing is left in flight, and the joiner
  // hears so in a later step.
  EXPECT_FALSE(flight.running());
  EXPECT_FALSE(joinerCancelled);
  // The turns are limited and do not block, so a joiner that hears nothing fails the check below
  // instead of hanging the test.
  for (int i = 0; i < 5 && !joinerCancelled; ++i) iterateCurrentContext(false);
  EXPECT_TRUE(joinerCancelled);
  bool finished = false;
  auto caller = [&]() -> Task<void> {
    co_await flight.run(work);
    finished = true;
  };
  spawn(caller());
  time.advance(100ms);
  // One run was given up and one was made by the new caller; the joiner did not start one of its
  // own.
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace lumarex
