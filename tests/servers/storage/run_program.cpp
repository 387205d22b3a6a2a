#include "servers/storage/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace lumarex::testing {
namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string commandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& argument : argv) {
    if (!line.empty()) line += ' ';
    const bool plain = !argument.empty() && argument.find_first_of(" \t\"'\\;") == std::string::npos;
    line += plain ? argument : "'" + argument + "'";
  }
  return line;
}

ProgramResult runProgram(const ProgramRun& run) {
  if (run.argv.empty() || run.argv.front().empty() || run.argv.front().front() != '/')
    throw std::runtime_error("a program is started by its absolute path: " + commandLine(run.argv));
  std::vector<std::string> argv = run.argv;
  std::vector<std::string> environment;
  if (run.environment) {
    for (const auto& [name, value] : *run.environment) environment.push_back(name + "=" + value);
  }
  auto argvPointers = pointers(argv);
  auto environmentPointers = pointers(environment);

  int output[2];
  int input[2];
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make pipes for " + commandLine(run.argv));
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork for " + commandLine(run.argv));
  if (pid == 0) {
    setpgid(0, 0);
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    if (!run.workingDirectory.empty() && chdir(run.workingDirectory.c_str()) != 0) _exit(126);
    if (run.environment) {
      execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
    } else {
      execv(argvPointers[0], argvPointers.data());
    }
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  // Small inputs only (passwords, batch files): written before reading.
  std::size_t written = 0;
  while (written < run.input.size()) {
    const ssize_t step = write(input[1], run.input.data() + written, run.input.size() - written);
    if (step <= 0) break;
    written += static_cast<std::size_t>(step);
  }
  close(input[1]);

  ProgramResult result;
  const auto end = std::chrono::steady_clock::now() + run.limit;
  bool killed = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(-pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd watched{output[0], POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(std::min<long>(left.count(), 200)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(output[0]);
  int status = 0;
  if (!killed) {
    // The output closed; the program is ending (or left a child holding
    // nothing). It is still held to the limit.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(-pid, SIGKILL);
        killed = true;
        break;
      }
      usleep(2000);
    }
  }
  if (killed) {
    waitpid(pid, &status, 0);
    result.output += "\n[killed at the time limit]";
    return result;
  }
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace lumarex::testing
