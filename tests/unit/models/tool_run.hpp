/*
 * Starts a child process through GLib, feeds it one string on standard input, waits for it to
 * finish and hands back both output streams with the exit status. A failure to start or to
 * communicate is reported in the same result, as text in `err` with `exited` left false, so a
 * caller looks at `exited` before `status`.
 */
#pragma once

#include <gio/gio.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs a program of the build as a real process, for the tests of the
// command-line tools.
namespace lumarex::testing {

// `status` means something only when `exited` is true. A child that could not start or was ended
// by a signal leaves it at -1.
struct ToolRun {
  bool exited = false;
  int status = -1;
  std::string out;
  std::string err;
};

// `environment`: a value sets a variable, none removes it; the rest is
// inherited.
inline ToolRun runTool(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::optional<std::string>>& environment = {},
                       const std::string& input = "") {
  std::vector<const char*> argv;
  for (const auto& a : arguments) argv.push_back(a.c_str());
  // The spawn call finds the end of the array by this null.
  argv.push_back(nullptr);
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  for (const auto& [name, value] : environment) {
    if (value) {
      g_subprocess_launcher_setenv(launcher, name.c_str(), value->c_str(), TRUE);
    } else {
      g_subprocess_launcher_unsetenv(launcher, name.c_str());
    }
  }
  ToolRun run;
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (process == nullptr) {
    run.err = error->message;
    g_error_free(error);
    return run;
  }
  GBytes* in = g_bytes_new(input.data(), input.size());
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  // Writes the input and drains both pipes together, so a child that fills one of them cannot
  // block for good.
  const bool communicated = g_subprocess_communicate(process, in, nullptr, &out, &err, &error);
  g_bytes_unref(in);
  const auto text = [](GBytes* bytes) {
    if (bytes == nullptr) return std::string();
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Pointer and size keep embedded zero bytes; GLib may give null data for empty bytes.
    std::string copy(data ? data : "", size);
    g_bytes_unref(bytes);
    return copy;
  };
  run.out = text(out);
  run.err = text(err);
  if (!communicated) {
    run.err += error->message;
    g_error_free(error);
  } else {
    // GLib allows the exit status to be asked for only after a normal exit.
    run.exited = g_subprocess_get_if_exited(process);
    if (run.exited) run.status = g_subprocess_get_exit_status(process);
  }
  g_object_unref(process);
  return run;
}

}  // namespace lumarex::testing
