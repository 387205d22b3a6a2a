#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include "core/own_json.hpp"
#include "worker/job_table.hpp"

// The killable worker: runs the one job kind named on its command line on the
// JSON text read from standard input and writes the result as JSON text to
// standard output. Any other exit than 0 means there is no result.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: lumarex-worker JOB-KIND < INPUT.json\n", stderr);
    return 64;
  }
  const auto* job = lumarex::worker::findJob(argv[1]);
  if (!job) {
    std::fprintf(stderr, "lumarex-worker: unknown job kind %s\n", argv[1]);
    return 64;
  }
  std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  // Depth-limited: a job's input is a small record, and answering or copying
  // a value recurses once per level.
  auto input = lumarex::parseOwnJson(text);
  if (!input) {
    std::fputs("lumarex-worker: the input is not JSON of a depth the jobs take\n", stderr);
    return 65;
  }
  try {
    std::cout << job->run(*input).dump();
    std::cout.flush();
    return std::cout ? 0 : 74;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumarex-worker: %s\n", e.what());
    return 70;
  }
}
