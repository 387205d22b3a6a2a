#pragma once

#include <cstddef>

#include "core/worker_pool.hpp"

namespace lumarex {

// The kind of blocking a job does, which decides the threads it runs on.
enum class Lane {
  // Work that keeps a core busy: decoding, resizing, hashing.
  cpu,
  // Work that mostly waits: file system walks, HTTP, SFTP, the keyring, child
  // processes.
  io,
};

// One pool per lane, so that jobs waiting on a slow disk or peer never hold
// up the decoding of what is on screen, and a burst of decoding never delays
// a keyring answer.
class WorkerLanes {
 public:
  struct Sizes {
    std::size_t cpu = 1;
    std::size_t io = 1;
  };

  explicit WorkerLanes(Sizes sizes);
  WorkerLanes(const WorkerLanes&) = delete;
  WorkerLanes& operator=(const WorkerLanes&) = delete;

  WorkerPool& pool(Lane lane) noexcept { return lane == Lane::cpu ? cpu_ : io_; }

  // One CPU thread per core (at least two); I/O threads do not compete for
  // cores while they wait, so there are more of them: twice the cores, at
  // least eight.
  static Sizes sizesForThisMachine();

  // The lanes that `onWorker` uses unless given a pool, made on first use.
  //
  // One of the process's few globals, on purpose: the lanes are sized to the
  // machine's cores, so a second set would only oversubscribe them, and
  // `onWorker` is reached from free functions at every depth (readers,
  // stores, platform calls) that have no owner to hand a pool down from.
  // Code that needs its own threads (tests, a helper with its own limits)
  // makes a WorkerPool or WorkerLanes and passes it to `onWorker`.
  static WorkerLanes& process();

 private:
  WorkerPool cpu_;
  WorkerPool io_;
};

}  // namespace lumarex
