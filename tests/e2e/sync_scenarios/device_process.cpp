/*
 * Spawns a program with its own environment and log file, then polls for its end or kills it.
 * waitStatus() and kill() both reap the child into status_; once that is set, neither touches the
 * pid again, as the system may have reused it. The destructor kills a child not yet reaped.
 */
#include "device_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace lumarex::testing {

DeviceProcess::DeviceProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                             const std::string& logPath) {
  std::vector<std::string> pairs;
  for (const auto& [name, value] : env) pairs.push_back(name + "=" + value);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  // Points into pairs, which must not grow from here on: a reallocation would leave these pointers
  // dangling.
  for (std::string& pair : pairs) environment.push_back(pair.data());
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the open of descriptor 1, which it copies.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environment.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

DeviceProcess::~DeviceProcess() {
  if (started() && !status_) {
    kill();
  }
}

std::optional<int> DeviceProcess::waitStatus(int timeoutMs) {
  if (status_ || !started()) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // The raw wait status, not the exit code: on Linux, exit(1) gives 256 and SIGKILL gives 9.
      status_ = status;
      return status_;
    }
    // Checked after waitpid, so a timeout of 0 still polls once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void DeviceProcess::kill() {
  if (!started() || status_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  if (::waitpid(pid_, &status, 0) == pid_) status_ = status;
}

}  // namespace lumarex::testing
