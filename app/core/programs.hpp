#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarex::programs {

// Finds `name` through the PATH list `searchPath` (the process's PATH when
// not given). Only absolute entries are searched: empty and relative entries,
// "." among them, are skipped so that a program in the current folder is never
// picked by accident. A name with a slash is taken as it stands if absolute.
std::optional<std::filesystem::path> find(std::string_view name,
                                          std::optional<std::string_view> searchPath = std::nullopt);

struct Run {
  // argv[0] is the program's name (looked up with `find`) or absolute path.
  std::vector<std::string> argv;
  // Killed (with everything it started in its process group) when it runs
  // longer than this.
  std::optional<std::chrono::milliseconds> deadline;
  std::string input;
  std::optional<std::filesystem::path> workingDirectory;
  std::size_t maxOutputBytes = 64u << 20;
};

struct Result {
  enum class Outcome { exited, signalled, timedOut, notFound, failedToStart };
  Outcome outcome = Outcome::failedToStart;
  int exitCode = -1;
  int signal = 0;
  std::string out;
  std::string err;

  bool succeeded() const { return outcome == Outcome::exited && exitCode == 0; }
  // A short English account of a failure, for a log line.
  std::string describe() const;
};

// Starts the program directly, without a shell, waits for it and returns what
// it printed. Blocks: call it on a worker. A missing program or one that
// cannot be started is a result, not an exception.
Result run(const Run& request);

}  // namespace lumarex::programs
