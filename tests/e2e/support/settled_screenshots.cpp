/*
 * Retakes a step's picture into the same file until two in a row have equal bytes that differ from
 * the last step's, or time runs out.
 */
#include "settled_screenshots.hpp"

#include <chrono>
#include <thread>

#include "probe_dump.hpp"

namespace lumarex::testing {

void SettledScreenshots::take(const std::string& label) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::string previous;
  for (;;) {
    input_.screenshot(path(label));
    const std::string now = readWholeFile(path(label));
    // previous starts empty, so settling takes at least two pictures.
    if ((now == previous && now != lastStep_) || std::chrono::steady_clock::now() > deadline) {
      lastStep_ = now;
      return;
    }
    previous = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

}  // namespace lumarex::testing
