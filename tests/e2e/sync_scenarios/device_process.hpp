#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumarex::testing {

// One lumarex-sync process of a device, both output streams in a log file.
// A test ends it with SIGKILL, to its own process id only.
class DeviceProcess {
 public:
  DeviceProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const std::string& logPath);
  ~DeviceProcess();
  DeviceProcess(const DeviceProcess&) = delete;
  DeviceProcess& operator=(const DeviceProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The wait status once it ended, none when still running after `timeoutMs`.
  std::optional<int> waitStatus(int timeoutMs);
  void kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace lumarex::testing
