/*
 * Forks a child to run a test body, gathers what it writes to a pipe and kills it if it outlasts
 * the deadline. The parent polls a pidfd and the pipe's read end together, reaps the child with
 * wait4, drains what is left in the pipe and turns the wait status and resource usage into the
 * outcome. A pipe or fork that fails returns early, with the reason in the outcome's report.
 */
#include "bounded_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>

namespace lumarex::testing {

void report(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is tried again; any other failure drops the rest silently.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

ChildOutcome runInChild(const std::function<int(int reportFd)>& body, std::chrono::milliseconds deadline) {
  ChildOutcome outcome;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    outcome.report = "cannot make a pipe";
    return outcome;
  }
  // Text still buffered here would be copied into the child and printed twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Kept when the body throws, as the assignment then never happens.
    int status = 99;
    try {
      status = body(fds[1]);
    } catch (const std::exception& e) {
      report(fds[1], std::string("exception: ") + e.what());
    } catch (...) {
      report(fds[1], "exception");
    }
    // _exit() skips exit handlers and static destructors inherited from the parent, and flushes
    // nothing itself.
    std::fflush(nullptr);
    ::_exit(status);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    outcome.report = "cannot fork";
    return outcome;
  }
  // Wait on the child's end and on its report at once, so that a long report
  // cannot stall a child blocked on a full pipe.
  // Through syscall(): glibc 2.36 declares pidfd_open without C linkage.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  const auto end = std::chrono::steady_clock::now() + deadline;
  bool reportOpen = true;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waits[2] = {{pidfd, POLLIN, 0}, {fds[0], POLLIN, 0}};
    // Once the report has ended, only the pidfd is polled: a pipe at end of file is always ready
    // and would make this loop spin.
    const int ready = ::poll(waits, reportOpen ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (reportOpen && waits[1].revents) {
      char buffer[4096];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) {
        outcome.report.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        reportOpen = false;
      }
    }
    if (waits[0].revents) {
      outcome.finished = true;
      break;
    }
  }
  // The child is not reaped until wait4() below, so its pid cannot have passed to another process.
  if (!outcome.finished) ::kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (pidfd >= 0) ::close(pidfd);
  // What the child wrote just before it ended.
  if (reportOpen) {
    // Not blocking: something the child started may still hold the pipe.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) outcome.report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  outcome.maxRssKb = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace lumarex::testing
