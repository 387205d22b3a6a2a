#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// What the timed command-line benchmarks share: running a helper program (a
// fixture maker, a peer tool, the benchmark itself in a child process),
// reading a generated file back and printing durations.
namespace lumarex::bench {

// Runs argv (looked up on PATH) and waits for it. True when it exited with 0;
// otherwise its error output goes to ours. Its standard output lands in
// `output` when given, else it is dropped.
bool runQuiet(std::vector<std::string> args, std::string* output = nullptr);

std::string readWholeFile(const std::filesystem::path& path);

// Keeps this process on the first `cores` processors (all of them when
// `cores` reaches the machine's count), so one run can show both a small
// machine and this one.
void restrictToFirstCores(unsigned cores);

inline double milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace lumarex::bench
