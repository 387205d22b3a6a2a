#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumarex::testing {

// What a program run to its end printed and how it ended.
struct ProgramResult {
  bool exited = false;  // ended through exit (else by a signal or killed at the limit)
  int exitCode = -1;
  std::string output;  // standard output and standard error, interleaved

  bool ok() const { return exited && exitCode == 0; }
};

// How to run a short program: an argument vector with an absolute path, no
// shell. `environment` replaces the whole environment when given; `input`
// is written to its standard input, which is closed afterwards.
struct ProgramRun {
  std::vector<std::string> argv;
  std::optional<std::vector<std::pair<std::string, std::string>>> environment;
  std::string input;
  std::string workingDirectory;
  std::chrono::milliseconds limit{30000};
};

// Runs it to its end, killing it (and its process group) at the limit.
// Throws std::runtime_error only when it cannot be started at all.
ProgramResult runProgram(const ProgramRun& run);

// The argument vector as one line, for failure messages.
std::string commandLine(const std::vector<std::string>& argv);

}  // namespace lumarex::testing
