#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace lumarex::testing {

// How a child process ended.
struct ChildOutcome {
  bool finished = false;  // ended by itself before the deadline (else killed)
  bool exited = false;    // ended through exit, not a signal
  int exitCode = -1;
  int signal = 0;
  long maxRssKb = 0;   // the most memory it held at once
  std::string report;  // what it wrote to its report descriptor
};

// Runs `body` in a forked child and waits for it at most `deadline`; a child
// still running then is killed. `body` writes what the parent should know to
// the descriptor it is given; its answer is the child's exit status (an
// exception is status 99). Fork only from a process without other threads.
ChildOutcome runInChild(const std::function<int(int reportFd)>& body, std::chrono::milliseconds deadline);

// Writes all of `text` to `fd` (a report line from the child).
void report(int fd, const std::string& text);

}  // namespace lumarex::testing
