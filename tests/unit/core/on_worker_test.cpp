/*
 * Checks how coroutines hand jobs to pool threads: what a stop does before and during a job, which
 * queued job goes first, and that blocked I/O jobs leave CPU jobs running. Most tests use a pool
 * of one thread, so a Blocker can hold it while jobs queue up, and a drain afterwards shows that
 * the queue has been worked off. Awaiting coroutines resume as the test turns the current event
 * loop, and latches put the steps of the two threads in order without sleeping.
 */
#include "core/on_worker.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/generation.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

// Holds the only thread of a pool until released, so that jobs posted
// meanwhile wait in its queue. The gates are shared with the job: the worker
// may still be inside a wait when the Blocker goes away.
class Blocker {
 public:
  // Returns only once its job is running, so whatever is posted next to a one-thread pool has to
  // queue.
  explicit Blocker(WorkerPool& pool) {
    pool.post([gates = gates_] {
      gates->started.count_down();
      gates->release.wait();
    });
    gates_->started.wait();
  }
  ~Blocker() { release(); }
  void release() {
    // Counting a latch below zero is undefined behaviour, and the destructor releases again after
    // an explicit release, so the flag lets only the first call count.
    if (!released_) gates_->release.count_down();
    released_ = true;
  }

 private:
  struct Gates {
    std::latch started{1};
    std::latch release{1};
  };
  std::shared_ptr<Gates> gates_ = std::make_shared<Gates>();
  bool released_ = false;
};

// Waits until every job posted to `pool` before this call has run.
void drain(WorkerPool& pool) {
  // Shared with the job, because the worker may still be inside count_down when the wait here
  // returns.
  auto done = std::make_shared<std::latch>(1);
  // Prefetch is the lowest priority, so this job lands behind everything already queued. At normal
  // priority it would overtake waiting prefetch jobs and the drain would end too early.
  pool.post([done] { done->count_down(); }, Priority::prefetch);
  done->wait();
}

// There is no deadline: a condition that never comes true keeps the test here. Where nothing is
// expected to happen, the tests turn the loop a fixed number of times instead.
void iterateUntil(const std::function<bool()>& condition) {
  while (!condition()) iterateCurrentContext(true);
}

enum class Ending { pending, value, cancelled };

// The ways a caller ties the stop of its work to something that ends.
struct StopCase {
  const char* name;
  // Every case receives all three sources and uses one, so a single test body can drive them all.
  // The guard sits in an optional so that a case can end its life in the middle of the test.
  std::function<std::stop_token(std::stop_source&, Generation&, std::optional<LifeGuard>&)> token;
  std::function<void(std::stop_source&, Generation&, std::optional<LifeGuard>&)> stop;
};

const StopCase kStopCases[] = {
    {"its own stop source", [](auto& source, auto&, auto&) { return source.get_token(); },
     [](auto& source, auto&, auto&) { source.request_stop(); }},
    {"a new generation", [](auto&, auto& generation, auto&) { return generation.stopToken(); },
     [](auto&, auto& generation, auto&) { generation.next(); }},
    {"its owner's guard", [](auto&, auto&, auto& guard) { return guard->stopToken(); },
     [](auto&, auto&, auto& guard) { guard.reset(); }},
};

TEST(OnWorker, AJobStoppedWhileQueuedNeverRunsAndItsAwaiterIsCancelledAtOnce) {
  for (const auto& c : kStopCases) {
    SCOPED_TRACE(c.name);
    WorkerPool pool(1);
    std::stop_source source;
    Generation generation;
    std::optional<LifeGuard> guard(std::in_place);
    std::atomic<bool> ran{false};
    Ending ending = Ending::pending;
    // The closure is named and outlives its coroutine, because the coroutine reaches the captured
    // variables through the closure object, which the frame does not copy.
    auto body = [&](std::stop_token stop) -> Task<void> {
      try {
        co_await onWorker(pool, [&] { ran = true; }, {.stop = std::move(stop)});
        ending = Ending::value;
      } catch (const Cancelled&) {
        ending = Ending::cancelled;
      }
    };
    // Declared after the pool and therefore destroyed first, so the thread is let go before the
    // pool is torn down, even when the test leaves early.
    Blocker blocker(pool);
    spawn(body(c.token(source, generation, guard)));
    c.stop(source, generation, guard);
    // The thread is still held: the awaiter learns of the stop without
    // waiting for its job's turn.
    iterateUntil([&] { return ending != Ending::pending; });
    EXPECT_EQ(ending, Ending::cancelled);
    blocker.release();
    // Looking at `ran` means something only after the thread has passed the place where the
    // dropped job stood in the queue.
    drain(pool);
    EXPECT_FALSE(ran);
  }
}

TEST(OnWorker, AnAwaitWithAStopAlreadyRequestedIsCancelledWithoutRunning) {
  WorkerPool pool(1);
  std::stop_source source;
  source.request_stop();
  std::atomic<bool> ran{false};
  auto body = [&]() -> Task<void> { co_await onWorker(pool, [&] { ran = true; }, {.stop = source.get_token()}); };
  EXPECT_THROW(runUntilComplete(body()), Cancelled);
  drain(pool);
  EXPECT_FALSE(ran);
}

TEST(OnWorker, DestroyingTheAwaitingCoroutineDropsItsQueuedJob) {
  WorkerPool pool(1);
  std::atomic<bool> ran{false};
  bool resumed = false;
  Blocker blocker(pool);
  {
    auto body = [&]() -> Task<void> {
      co_await onWorker(pool, [&] { ran = true; });
      resumed = true;
    };
    Task<void> t = body();
    // Runs the body up to its await, which queues the job behind the blocker. The end of the block
    // then destroys the suspended coroutine.
    t.start();
  }
  blocker.release();
  drain(pool);
  // A stray wake-up would need a turn of the loop to resume anything, so it gets several before
  // the check.
  for (int i = 0; i < 10; ++i) iterateCurrentContext(false);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(resumed);
}

// A job that blocks until told to stop, then answers how it ended.
struct WaitsForStop {
  std::latch* started;
  std::string operator()(std::stop_token stop) const {
    std::mutex mutex;
    // The _any variant is needed because its wait accepts a stop token.
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    started->count_down();
    // The predicate is never true, so only a stop ends the wait. A stop requested between the
    // count-down and this line is not lost: the wait then returns at once.
    wake.wait(lock, stop, [] { return false; });
    return stop.stop_requested() ? "stopped early" : "finished";
  }
};

TEST(OnWorker, ARunningJobSeesTheCallersStopAndItsAnswerArrives) {
  WorkerPool pool(1);
  std::latch started(1);
  std::stop_source source;
  std::optional<std::string> answer;
  auto body = [&]() -> Task<void> {
    answer = co_await onWorker(pool, WaitsForStop{&started}, {.stop = source.get_token()});
  };
  spawn(body());
  // A stop before this point could still find the job in the queue and cancel the await, and
  // `answer` would stay empty.
  started.wait();
  source.request_stop();
  iterateUntil([&] { return answer.has_value(); });
  EXPECT_EQ(*answer, "stopped early");
}

TEST(OnWorker, ARunningJobSeesTheStopWhenItsCoroutineIsDestroyed) {
  WorkerPool pool(1);
  std::latch started(1);
  std::latch ended(1);
  std::string seen;
  bool resumed = false;
  {
    auto body = [&]() -> Task<void> {
      // No stop token is passed in, yet the job receives one: destroying the awaiting coroutine is
      // what requests the stop.
      co_await onWorker(pool, [&](std::stop_token stop) {
        seen = WaitsForStop{&started}(std::move(stop));
        ended.count_down();
      });
      resumed = true;
    };
    Task<void> t = body();
    t.start();
    started.wait();
  }
  // The job outlives the coroutine that asked for it. Waiting on the latch orders the worker's
  // write to `seen` before the read below, and keeps the locals alive until then.
  ended.wait();
  EXPECT_EQ(seen, "stopped early");
  drain(pool);
  for (int i = 0; i < 10; ++i) iterateCurrentContext(false);
  EXPECT_FALSE(resumed);
}

TEST(OnWorker, AJobThatGivesUpOnItsStopEndsASpawnedTaskQuietly) {
  testing::LogCapture log;
  WorkerPool pool(1);
  std::latch started(1);
  std::stop_source source;
  bool ended = false;
  auto body = [&]() -> Task<void> {
    co_await onWorker(pool,
                      [&](std::stop_token stop) {
                        WaitsForStop{&started}(stop);
                        throw Cancelled();
                      },
                      {.stop = source.get_token()});
  };
  auto watcher = [&]() -> Task<void> {
    try {
      co_await body();
    } catch (const Cancelled&) {
      ended = true;
      // Passed on so that spawn meets the Cancelled itself; the empty log shows that it does not
      // report it as a failure.
      throw;
    }
  };
  spawn(watcher(), "Thumbnail failed");
  started.wait();
  source.request_stop();
  iterateUntil([&] { return ended; });
  EXPECT_TRUE(log.lines().empty());
}

// The order in which one thread ran the jobs queued behind a blocker.
std::vector<std::string> runOrder(const std::vector<std::pair<std::string, Priority>>& posted) {
  WorkerPool pool(1);
  std::vector<std::string> order;
  {
    // Leaving the block releases the thread with all jobs already queued. Only that one thread
    // appends to `order`, and the drain comes before the read, so no lock is needed.
    Blocker blocker(pool);
    for (const auto& [name, priority] : posted) pool.post([&order, name] { order.push_back(name); }, priority);
  }
  drain(pool);
  return order;
}

TEST(WorkerPool, VisibleWorkOvertakesOrdinaryWorkWhichOvertakesPrefetch) {
  using P = Priority;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Priority>> posted;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {"one priority keeps the posting order", {{"a", P::normal}, {"b", P::normal}, {"c", P::normal}}, {"a", "b", "c"}},
      {"visible after prefetch", {{"p1", P::prefetch}, {"p2", P::prefetch}, {"v", P::visible}}, {"v", "p1", "p2"}},
      {"all three mixed",
       {{"p1", P::prefetch},
        {"n1", P::normal},
        {"p2", P::prefetch},
        {"v1", P::visible},
        {"n2", P::normal},
        {"v2", P::visible}},
       {"v1", "v2", "n1", "n2", "p1", "p2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runOrder(c.posted), c.ran);
  }
}

TEST(OnWorker, AVisibleRequestOvertakesQueuedPrefetch) {
  WorkerPool pool(1);
  std::vector<std::string> done;
  auto request = [&](std::string name, Priority priority) -> Task<void> {
    // The name is added when the coroutine resumes, so the list records the order in which answers
    // came back, not the order of the requests.
    done.push_back(co_await onWorker(pool, [name] { return name; }, {.priority = priority}));
  };
  {
    Blocker blocker(pool);
    spawn(request("tile 90 (prefetch)", Priority::prefetch));
    spawn(request("tile 91 (prefetch)", Priority::prefetch));
    spawn(request("tile 3 (on screen)", Priority::visible));
  }
  iterateUntil([&] { return done.size() == 3; });
  EXPECT_EQ(done, (std::vector<std::string>{"tile 3 (on screen)", "tile 90 (prefetch)", "tile 91 (prefetch)"}));
}

// Closes both ends of a pipe.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

TEST(WorkerLanes, IoJobsBlockedOnAPipeDoNotDelayCpuJobs) {
  WorkerPool& io = WorkerLanes::process().pool(Lane::io);
  const auto ioThreads = static_cast<std::ptrdiff_t>(io.size());
  Pipe pipe;
  // Reaches zero only when every I/O thread holds a job: each job blocks in its read, so no thread
  // can take a second one.
  std::latch allBlocked(ioThreads);
  std::atomic<int> ioDone{0};
  auto readOne = [&]() -> Task<void> {
    co_await onWorker(Lane::io, [&, fd = pipe.fds[0]] {
      allBlocked.count_down();
      char byte = 0;
      EXPECT_EQ(::read(fd, &byte, 1), 1);
    });
    ++ioDone;
  };
  for (std::ptrdiff_t i = 0; i < ioThreads; ++i) spawn(readOne());
  allBlocked.wait();

  // Every I/O thread now waits on the pipe; CPU work still runs, both on the
  // lane named and on the one `onWorker` uses by default.
  auto cpu = []() -> Task<int> {
    int named = co_await onWorker(Lane::cpu, [] { return 40; });
    int unnamed = co_await onWorker([] { return 2; });
    co_return named + unnamed;
  };
  EXPECT_EQ(runUntilComplete(cpu()), 42);
  EXPECT_EQ(ioDone, 0);

  // One byte for each blocked read, so a single write lets all of them finish.
  const std::string bytes(static_cast<std::size_t>(ioThreads), 'x');
  ASSERT_EQ(::write(pipe.fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The jobs and coroutines refer to locals of this test, so it must not return before the last of
  // them is done.
  iterateUntil([&] { return ioDone == ioThreads; });
}

}  // namespace
}  // namespace lumarex
