#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lumarex {

// Which waiting job a free thread takes first. Work for what the user sees now
// goes ahead of ordinary work, and both go ahead of work done in advance.
enum class Priority {
  visible,
  normal,
  prefetch,
};

// A fixed set of threads that run blocking work: the highest priority first,
// and in the order it was posted within one priority. Threads are joined when
// the pool is destroyed; queued jobs still run.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  template <typename F>
  void post(F&& fn, Priority priority = Priority::normal) {
    enqueue(std::make_unique<Job<std::decay_t<F>>>(std::forward<F>(fn)), priority);
  }

  std::size_t size() const { return threads_.size(); }

 private:
  struct JobBase {
    virtual ~JobBase() = default;
    virtual void run() = 0;
  };
  template <typename F>
  struct Job final : JobBase {
    explicit Job(F f) : fn(std::move(f)) {}
    void run() override { fn(); }
    F fn;
  };

  void enqueue(std::unique_ptr<JobBase> job, Priority priority);
  std::unique_ptr<JobBase> takeNext();
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  // One queue per priority, in the order of `Priority`.
  std::array<std::deque<std::unique_ptr<JobBase>>, 3> queues_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lumarex
