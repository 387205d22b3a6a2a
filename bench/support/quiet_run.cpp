/*
 * Runs a helper program to its end while holding back its output, and reads whole files into
 * memory. The functions keep nothing between calls.
 */
#include "support/quiet_run.hpp"

#include <glib.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace lumarex::bench {

bool runQuiet(std::vector<std::string> args, std::string* output) {
  std::vector<gchar*> argv;
  // The pointers refer into args, this function's own copy, which stays alive and unchanged until
  // the spawn returns.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gint wait = 0;
  gchar* out = nullptr;
  gchar* err = nullptr;
  const bool ok =
      g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &wait, nullptr) &&
      g_spawn_check_wait_status(wait, nullptr);
  if (!ok && err) std::fputs(err, stderr);
  // Output is handed over even when the program failed, so callers should check the result first.
  if (output && out) *output = out;
  g_free(out);
  g_free(err);
  return ok;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace lumarex::bench
