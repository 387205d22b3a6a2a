/*
 * Finds a program on disk and runs it as a child process, feeding its input and collecting both
 * output streams as they come. `run` resolves argv[0] through `find`, spawns the child on fresh
 * pipes, polls those pipes until both outputs end, and only then reaps the child. One deadline
 * covers the polling and the reaping. The result starts out as failedToStart, so an early return
 * reports that unless another outcome was set first.
 */
#include "core/programs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace lumarex::programs {
namespace {

// Directories usually pass the X_OK check too, hence the test for a regular file; stat follows
// symlinks, so a link to a program counts.
bool isExecutableFile(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// An end that is closed or was never opened holds -1, so `run` can close ends early and the
// destructor closes just what is left.
struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~Pipe() {
    closeFd(read);
    closeFd(write);
  }
};

using SteadyClock = std::chrono::steady_clock;

// Poll timeout: -1 waits without limit. With 2500 ms left it gives 1000, which keeps the cast to
// int in range; the caller loops and asks again.
int remainingMs(std::optional<SteadyClock::time_point> end) {
  if (!end) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*end - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

// Writing input to a program that has already exited raises SIGPIPE; keep it
// from the process by blocking it on this thread and taking it back.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeBlock() {
    // A SIGPIPE raised meanwhile must be taken while still blocked, or restoring the mask would
    // deliver it. One that was pending beforehand is not ours and stays.
    if (!wasPending_) {
      timespec zero{};
      while (sigtimedwait(&set_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t set_{};
  sigset_t old_{};
  bool wasPending_ = false;
};

}  // namespace

std::optional<std::filesystem::path> find(std::string_view name, std::optional<std::string_view> searchPath) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path p(name);
    if (p.is_absolute() && isExecutableFile(p)) return p;
    return std::nullopt;
  }
  std::string_view list;
  if (searchPath) {
    list = *searchPath;
  } else if (const char* env = std::getenv("PATH")) {
    list = env;
  }
  while (!list.empty()) {
    auto colon = list.find(':');
    std::string_view entry = list.substr(0, colon);
    // After the last entry the list becomes empty and ends the loop: "/usr/bin:bin:/bin" tries
    // /usr/bin, skips bin, then tries /bin.
    list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    if (entry.empty() || entry.front() != '/') continue;
    auto candidate = std::filesystem::path(entry) / name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string Result::describe() const {
  switch (outcome) {
    case Outcome::exited:
      return "exited with status " + std::to_string(exitCode);
    case Outcome::signalled:
      return "killed by signal " + std::to_string(signal);
    case Outcome::timedOut:
      return "timed out";
    case Outcome::notFound:
      return "program not found";
    case Outcome::failedToStart:
      return "could not be started";
  }
  return "unknown outcome";
}

Result run(const Run& request) {
  Result result;
  if (request.argv.empty()) return result;
  auto program = find(request.argv.front());
  if (!program) {
    result.outcome = Result::Outcome::notFound;
    return result;
  }

  Pipe in, out, err;
  if (!out.open() || !err.open() || (!request.input.empty() && !in.open())) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.input.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  if (request.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory->c_str());

  // Own process group, so the deadline kills helpers the program started too;
  // default signal handling and an empty mask whatever this process set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, empty;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(request.argv.size() + 1);
  for (const auto& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return result;

  // While this process held a write end, reading would never reach end of file and the loop below
  // would not finish.
  Pipe::closeFd(out.write);
  Pipe::closeFd(err.write);
  Pipe::closeFd(in.read);

  std::optional<SteadyClock::time_point> end;
  if (request.deadline) end = SteadyClock::now() + *request.deadline;

  SigpipeBlock sigpipe;
  std::string_view pendingInput = request.input;
  if (pendingInput.empty()) Pipe::closeFd(in.write);
  // A blocking write of a large input could stall here while the child stalls on a full output
  // pipe that nobody reads.
  if (in.write >= 0) ::fcntl(in.write, F_SETFL, O_NONBLOCK);

  bool timedOut = false;
  char buffer[65536];
  // Ends at end of file on both pipes, not at the program's exit: a helper that inherited them
  // keeps it going.
  while (out.read >= 0 || err.read >= 0) {
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (out.read >= 0) outIdx = n, fds[n++] = {out.read, POLLIN, 0};
    if (err.read >= 0) errIdx = n, fds[n++] = {err.read, POLLIN, 0};
    if (in.write >= 0) inIdx = n, fds[n++] = {in.write, POLLOUT, 0};
    if (end && SteadyClock::now() >= *end) {
      timedOut = true;
      break;
    }
    int ready = ::poll(fds, static_cast<nfds_t>(n), remainingMs(end));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    auto drain = [&](int idx, int& fd, std::string& sink) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        // Bytes over the limit are still read but dropped, so that a full pipe does not stall the
        // child. With a limit of 100000 and two full reads, 65536 bytes are kept, then 34464.
        std::size_t room = request.maxOutputBytes > sink.size() ? request.maxOutputBytes - sink.size() : 0;
        sink.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(got)));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        Pipe::closeFd(fd);
      }
    };
    drain(outIdx, out.read, result.out);
    drain(errIdx, err.read, result.err);
    if (inIdx >= 0 && fds[inIdx].revents) {
      ssize_t put = ::write(in.write, pendingInput.data(), pendingInput.size());
      if (put > 0) pendingInput.remove_prefix(static_cast<std::size_t>(put));
      // Closing tells the program its input has ended; a write error such as EPIPE just ends the
      // feeding and is not a failure of the run.
      if (pendingInput.empty() || (put < 0 && errno != EAGAIN && errno != EINTR)) Pipe::closeFd(in.write);
    }
  }
  Pipe::closeFd(in.write);

  int status = 0;
  for (;;) {
    if (timedOut) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      // Reaps the killed child so no zombie remains; output gathered so far stays in the result.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      result.outcome = Result::Outcome::timedOut;
      return result;
    }
    // The program may close its outputs and keep running, so with a deadline this checks every 2
    // ms or so instead of blocking.
    pid_t done = ::waitpid(pid, &status, end ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (end && SteadyClock::now() >= *end) {
      timedOut = true;
      continue;
    }
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  if (WIFEXITED(status)) {
    result.outcome = Result::Outcome::exited;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.outcome = Result::Outcome::signalled;
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace lumarex::programs
