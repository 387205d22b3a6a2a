/*
 * Helpers for command-line benchmarks that run other programs, read back what they wrote and limit
 * the processors in use. They share no state.
 */
#include "support/cli_bench.hpp"

#include <glib.h>
#include <sched.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace lumarex::bench {

bool runQuiet(std::vector<std::string> args, std::string* output) {
  std::vector<gchar*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gint wait = 0;
  gchar* out = nullptr;
  gchar* err = nullptr;
  // The wait status is looked at only when the spawn worked. A program that could not be started
  // leaves err null, so nothing is printed.
  const bool ok =
      g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &wait, nullptr) &&
      g_spawn_check_wait_status(wait, nullptr);
  if (!ok && err) std::fputs(err, stderr);
  if (output && out) *output = out;
  g_free(out);
  g_free(err);
  return ok;
}

std::string readWholeFile(const std::filesystem::path& path) {
  // A file that cannot be opened yields an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The mask applies to the calling thread and to threads it starts later, so call this before
// starting workers. With 2 on an 8-core machine, processors 0 and 1 remain.
void restrictToFirstCores(unsigned cores) {
  if (cores >= std::thread::hardware_concurrency()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned c = 0; c < cores; ++c) CPU_SET(c, &set);
  ::sched_setaffinity(0, sizeof set, &set);
}

}  // namespace lumarex::bench
