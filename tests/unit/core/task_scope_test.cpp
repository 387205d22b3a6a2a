/*
 * Checks that coroutines started in a scope live no longer than the scope, and that work run
 * through it can outlive whoever waits for it. ManualTime stands in for the clock: waits end when
 * a test advances it, and its count of pending timers shows whether a destroyed coroutine took its
 * timer along. Where a worker thread or a delayed wake-up is involved, the tests also turn the
 * event loop by hand.
 */
#include "core/task_scope.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "core/timers.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// An object whose member coroutine writes to a member after a wait, the way
// a screen fills itself once its data came.
class Screen {
 public:
  explicit Screen(Timers& timers) : timers_(timers) {}
  // The title moves into the coroutine's own parameter, so it survives the wait after this call
  // has returned.
  void open(std::string title) { scope_.start(fill(std::move(title)), "Filling failed"); }
  const std::vector<std::string>& shown() const { return shown_; }
  std::size_t running() const { return scope_.running(); }
  void restart() { scope_.stopAll(); }

 private:
  Task<void> fill(std::string title) {
    co_await delay(timers_, 100ms);
    shown_.push_back(title);
  }

  Timers& timers_;
  std::vector<std::string> shown_;
  // Declared last and so destroyed first: waiting tasks end while the members they use are still
  // there.
  TaskScope scope_;
};

TEST(TaskScope, ATaskRunsToItsEndWhileItsOwnerLives) {
  ManualTime time;
  Screen screen(time);
  screen.open("Holiday");
  EXPECT_EQ(screen.running(), 1u);
  time.advance(150ms);
  EXPECT_EQ(screen.shown(), (std::vector<std::string>{"Holiday"}));
  EXPECT_EQ(screen.running(), 0u);
}

TEST(TaskScope, AWaitingTaskGoesWithItsOwnerAndWakesNothing) {
  ManualTime time;
  {
    Screen screen(time);
    screen.open("Holiday");
    EXPECT_EQ(time.pendingTimers(), 1u);
  }
  // The timer went with the task; nothing is left to resume a gone screen.
  EXPECT_EQ(time.pendingTimers(), 0u);
  // Moves past the 100 ms wait, so that a wake-up left behind would fire now and touch the
  // destroyed screen.
  time.advance(1s);
}

TEST(TaskScope, StopAllEndsWaitingTasksAndTheScopeStartsAnew) {
  ManualTime time;
  Screen screen(time);
  screen.open("first");
  screen.restart();
  EXPECT_EQ(time.pendingTimers(), 0u);
  screen.open("second");
  time.advance(150ms);
  // "first" was dropped in the middle of its wait, and the same scope then carried "second" to its
  // end.
  EXPECT_EQ(screen.shown(), (std::vector<std::string>{"second"}));
}

TEST(TaskScope, AWorkerJobIsAbandonedWhenTheScopeGoes) {
  // The job holds its own share of the flag: it may still be looking at it
  // after this test has returned.
  const auto release = std::make_shared<std::atomic<bool>>(false);
  bool resumed = false;
  {
    TaskScope scope;
    auto body = [&]() -> Task<void> {
      co_await onWorker([release] {
        while (!release->load()) std::this_thread::yield();
      });
      resumed = true;
    };
    // Hands the job to a worker; the end of the block then destroys the scope while that job is
    // still spinning on the flag.
    scope.start(body());
  }
  *release = true;
  // Let the finished job's wake-up reach the loop; it must resume nothing.
  auto settle = []() -> Task<void> { co_await onWorker([] {}); };
  runUntilComplete(settle());
  for (int i = 0; i < 10; ++i) iterateCurrentContext(false);
  EXPECT_FALSE(resumed);
}

TEST(TaskScope, TheStopTokenStopsWhenTheScopeGoes) {
  std::stop_token token;
  {
    TaskScope scope;
    // The token shares the stop state, so it can still be asked after the scope that gave it out
    // is gone.
    token = scope.stopToken();
    EXPECT_FALSE(token.stop_requested());
  }
  EXPECT_TRUE(token.stop_requested());
}

TEST(TaskScope, EscapingErrorsAreLoggedAndCancelledIsNot) {
  testing::LogCapture log;
  TaskScope scope;
  auto failing = []() -> Task<int> {
    throw std::runtime_error("disk on fire");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself, before the scope had a task to watch.
    co_return 0;
  };
  auto cancelled = []() -> Task<void> {
    throw Cancelled();
    co_return;
  };
  scope.start(failing(), "Loading the album failed");
  scope.start(cancelled(), "Never logged");
  // Neither task waits for anything, so both have already failed and ended inside start.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines().front(), "Loading the album failed: disk on fire");
  EXPECT_EQ(scope.running(), 0u);
}

TEST(TaskScope, ATaskMayStartAnotherInTheSameScope) {
  ManualTime time;
  TaskScope scope;
  std::vector<int> order;
  auto inner = [&]() -> Task<void> {
    co_await delay(time, 10ms);
    order.push_back(2);
  };
  auto outer = [&]() -> Task<void> {
    // Enough starts to make the list grow while this task runs.
    for (int i = 0; i < 8; ++i) scope.start(inner());
    order.push_back(1);
    co_return;
  };
  scope.start(outer());
  // The outer task has finished by now; the eight that remain are the inner ones in their 10 ms
  // wait.
  EXPECT_EQ(scope.running(), 8u);
  time.advance(20ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 2, 2}));
}

// Runs the loop until `done` holds, a bounded number of steps.
template <typename Done>
bool stepUntil(Done done) {
  // The limit of 20 turns makes a condition that never holds fail the test instead of hanging it.
  for (int i = 0; i < 20 && !done(); ++i) iterateCurrentContext(false);
  return done();
}

TEST(TaskScopeRun, TheWaiterGetsTheValueAsTheWorkEnds) {
  ManualTime time;
  TaskScope scope;
  auto work = [&]() -> Task<int> {
    co_await delay(time, 100ms);
    co_return 42;
  };
  std::optional<int> got;
  // The work belongs to the scope and only its result comes back to this coroutine, so the two can
  // end independently.
  auto waiter = [&]() -> Task<void> { got = co_await scope.run(work()); };
  spawn(waiter());
  time.advance(100ms);
  // In the same step, as a plain await would.
  EXPECT_EQ(got, 42);
  EXPECT_EQ(scope.running(), 0u);
}

TEST(TaskScopeRun, TheWorkFinishesWhenItsWaiterGoesFirst) {
  ManualTime time;
  TaskScope scope;
  bool written = false;
  bool resumed = false;
  auto write = [&]() -> Task<void> {
    co_await delay(time, 100ms);
    written = true;
  };
  {
    // The waiter lives in this second scope and the work in the first, so the end of the block
    // destroys the waiter alone.
    TaskScope screen;
    screen.start([&]() -> Task<void> {
      co_await scope.run(write());
      resumed = true;
    }());
  }
  time.advance(100ms);
  for (int i = 0; i < 5; ++i) iterateCurrentContext(false);
  EXPECT_TRUE(written);
  EXPECT_FALSE(resumed);
}

TEST(TaskScopeRun, TheWaiterHearsCancelledWhenTheScopeGoesFirst) {
  ManualTime time;
  bool cancelled = false;
  auto work = [&]() -> Task<void> { co_await delay(time, 100ms); };
  auto scope = std::make_unique<TaskScope>();
  auto waiter = [&]() -> Task<void> {
    try {
      co_await scope->run(work());
    } catch (const Cancelled&) {
      cancelled = true;
    }
  };
  spawn(waiter());
  // Destroying the scope drops the work and its timer at once, but the waiter hears of it only in
  // a later turn of the loop, so its code does not run in the middle of the destructor.
  scope.reset();
  EXPECT_EQ(time.pendingTimers(), 0u);
  EXPECT_FALSE(cancelled);  // not inside the scope's destruction
  EXPECT_TRUE(stepUntil([&] { return cancelled; }));
}

TEST(TaskScopeRun, AnErrorGoesToItsWaiterOrIsLoggedWhenNobodyWaits) {
  testing::LogCapture log;
  TaskScope scope;
  auto failing = []() -> Task<int> {
    throw std::runtime_error("disk on fire");
    co_return 0;
  };
  std::string heard;
  auto waiter = [&]() -> Task<void> {
    try {
      co_await scope.run(failing(), "Saving failed");
    } catch (const std::runtime_error& e) {
      heard = e.what();
    }
  };
  runUntilComplete(waiter());
  EXPECT_EQ(heard, "disk on fire");
  // The waiter received the error, so it is not reported a second time in the log.
  EXPECT_TRUE(log.lines().empty());

  { Task<int> dropped = scope.run(failing(), "Saving failed"); }
  // The returned task was destroyed without being awaited, so nobody could receive the error and
  // it went to the log under the given text.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines().front(), "Saving failed: disk on fire");
}

TEST(TaskScopeRun, AWaiterMayEndTheScopesOwnerWhenItResumes) {
  ManualTime time;
  auto owner = std::make_unique<TaskScope>();
  bool after = false;
  auto work = [&]() -> Task<void> { co_await delay(time, 10ms); };
  auto waiter = [&]() -> Task<void> {
    co_await owner->run(work());
    // This runs while the scope is still finishing the work that woke the waiter, so the scope
    // must not touch its own members after resuming one.
    owner.reset();
    after = true;
  };
  spawn(waiter());
  time.advance(10ms);
  EXPECT_TRUE(after);
  EXPECT_EQ(owner, nullptr);
}

}  // namespace
}  // namespace lumarex
