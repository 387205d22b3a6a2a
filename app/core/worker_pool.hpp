#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lumarex {

// A fixed set of threads that run blocking work in the order it was posted.
// Threads are joined when the pool is destroyed; queued jobs still run.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The pool that `onWorker` uses unless given another: one thread per core,
  // at least two, made on first use.
  static WorkerPool& shared();

  template <typename F>
  void post(F&& fn) {
    enqueue(std::make_unique<Job<std::decay_t<F>>>(std::forward<F>(fn)));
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

  void enqueue(std::unique_ptr<JobBase> job);
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<JobBase>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lumarex
