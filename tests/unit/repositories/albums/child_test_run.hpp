#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace lumarex::testing {

// Runs the one test `childTest` of this executable in a child process,
// behind `wrapper` (unshare, setpriv, …), with `variable` set to `value` so
// the child knows it is one. True when that test passed; the child's output
// becomes a failure otherwise.
inline bool runTestInChild(const std::string& childTest, const char* variable, const std::string& value,
                           std::vector<std::string> wrapper = {}) {
  std::vector<std::string> args = std::move(wrapper);
  args.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
  args.push_back("--gtest_filter=" + childTest);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar** env = g_environ_setenv(g_get_environ(), variable, value.c_str(), TRUE);
  // The child runs its one test whatever shard this process is, and writes
  // no result file of its own (it may not even be allowed to).
  for (const char* own : {"GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
    env = g_environ_unsetenv(env, own);
  gint status = -1;
  gchar* out = nullptr;
  const bool ran =
      g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status, nullptr);
  g_strfreev(env);
  const bool passed = ran && g_spawn_check_wait_status(status, nullptr) && out &&
                      std::string(out).find("[  PASSED  ] 1 test") != std::string::npos;
  if (!passed && out) ADD_FAILURE() << out;
  g_free(out);
  return passed;
}

// How a child run that may end itself with SIGKILL (as a crash would)
// ended: killed, through its one test, or otherwise (a failure).
enum class ChildEnd { killed, finished, failed };

// Runs the one test `childTest` of this executable in a child process with
// `variable` set to `value`; its output becomes a failure when it neither
// passed nor was killed.
inline ChildEnd runKillableTestInChild(const std::string& childTest, const char* variable, const std::string& value) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + childTest;
  char* argv[] = {self.data(), filter.data(), nullptr};
  gchar** env = g_environ_setenv(g_get_environ(), variable, value.c_str(), TRUE);
  for (const char* own : {"GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
    env = g_environ_unsetenv(env, own);
  gint status = -1;
  gchar* out = nullptr;
  const bool ran = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, nullptr);
  g_strfreev(env);
  const std::string output = out ? out : "";
  g_free(out);
  if (ran && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd::killed;
  if (ran && WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find("[  PASSED  ] 1 test") != std::string::npos)
    return ChildEnd::finished;
  ADD_FAILURE() << output;
  return ChildEnd::failed;
}

}  // namespace lumarex::testing
