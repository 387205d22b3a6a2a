/*
 * Builds the two pools and picks their thread counts.
 */
#include "core/worker_lanes.hpp"

#include <algorithm>
#include <thread>

namespace lumarex {

WorkerLanes::WorkerLanes(Sizes sizes) : cpu_(sizes.cpu), io_(sizes.io) {}

WorkerLanes::Sizes WorkerLanes::sizesForThisMachine() {
  // May be 0 when unknown, giving 2 and 8 threads; 6 cores give 6 and 12.
  const std::size_t cores = std::thread::hardware_concurrency();
  return {.cpu = std::max<std::size_t>(2, cores), .io = std::max<std::size_t>(8, 2 * cores)};
}

WorkerLanes& WorkerLanes::process() {
  static WorkerLanes lanes(sizesForThisMachine());
  return lanes;
}

}  // namespace lumarex
