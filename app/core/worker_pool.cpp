/*
 * Runs posted jobs on a set of threads that share the queues, a stop flag and a condition
 * variable, with one mutex guarding the queues and the flag. enqueue adds a job and wakes one
 * thread; loop takes a job out under the lock but runs it with the lock released, so jobs can run
 * side by side and post more work.
 */
#include "core/worker_pool.hpp"

#include <algorithm>

#include "core/log.hpp"

namespace lumarex {

WorkerPool::WorkerPool(std::size_t threads) {
  threads = std::max<std::size_t>(threads, 1);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::enqueue(std::unique_ptr<JobBase> job, Priority priority) {
  {
    std::lock_guard lock(mutex_);
    queues_[static_cast<std::size_t>(priority)].push_back(std::move(job));
  }
  wake_.notify_one();
}

std::unique_ptr<WorkerPool::JobBase> WorkerPool::takeNext() {
  for (auto& queue : queues_) {
    if (queue.empty()) continue;
    auto job = std::move(queue.front());
    queue.pop_front();
    return job;
  }
  return nullptr;
}

void WorkerPool::loop() {
  for (;;) {
    std::unique_ptr<JobBase> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] {
        return stopping_ || std::any_of(queues_.begin(), queues_.end(), [](const auto& q) { return !q.empty(); });
      });
      job = takeNext();
      // The wait ends without a job only when stopping, so threads drain the queues before they
      // leave.
      if (!job) return;
    }
    try {
      job->run();
    } catch (...) {
      log::failure("Worker job failed", std::current_exception());
    }
  }
}

}  // namespace lumarex
