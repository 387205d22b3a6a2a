#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What the whole-process benchmarks share: starting programs with a given
// environment, a private X display with a window manager and a session bus
// in a temporary folder, and the median of the runs.
namespace lumarex::bench {

// Starts argv with exactly `env`. With `report`, the child's descriptor 3 is
// a pipe whose first line (read for up to 15 s) lands in `report`.
pid_t spawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   std::string* report = nullptr);

// SIGTERM, then SIGKILL after 5 s; always reaped.
void stopProcess(pid_t pid);

double median(std::vector<double> values);

// An Xvfb display managed by openbox, as on a desktop, and a dbus-daemon of
// their own, all stopped and the temporary folder removed when this goes.
// Without a window manager GDK asks the X server about one at every frame
// and waits for the answer, so frame times would carry the server's drawing.
// LUMAREX_BENCH_WINDOW_MANAGER=none leaves the display bare, to compare.
class PrivateSession {
 public:
  explicit PrivateSession(const std::string& name);
  ~PrivateSession();
  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;

  // The display, the bus and, unless left out, the window manager run.
  bool ok() const {
    return !displayNumber_.empty() && !busAddress_.empty() && (windowManagerRuns_ || !windowManagerWanted_);
  }
  bool windowManagerRuns() const { return windowManagerRuns_; }
  const std::string& root() const { return root_; }
  const std::string& displayNumber() const { return displayNumber_; }
  const std::string& busAddress() const { return busAddress_; }
  // "PATH=..." of this process, for child environments.
  const std::string& pathEntry() const { return pathEntry_; }

 private:
  std::string root_;
  std::string pathEntry_;
  std::string displayNumber_;
  std::string busAddress_;
  bool windowManagerWanted_ = true;
  bool windowManagerRuns_ = false;
  pid_t xserver_ = -1;
  pid_t windowManager_ = -1;
  pid_t busDaemon_ = -1;
};

}  // namespace lumarex::bench
