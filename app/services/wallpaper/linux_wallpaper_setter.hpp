#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "services/wallpaper/wallpaper_types.hpp"

namespace lumarex {

using Environment = std::map<std::string, std::string>;

struct ProcessOutput {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A program that could not be started (not installed, not executable).
class ProgramStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sets the desktop background with the running desktop's own command-line
// tools, found through the absolute entries of PATH and started from an
// argument vector, never through a shell.
class LinuxWallpaperSetter {
 public:
  // Runs the program with the arguments and waits for it; throws
  // ProgramStartError when it cannot be started.
  using RunProcess = std::function<Task<ProcessOutput>(std::string program, std::vector<std::string> arguments)>;
  using IsOnPath = std::function<bool(const std::string& name)>;

  // With the defaults below, over the given environment.
  explicit LinuxWallpaperSetter(Environment environment);
  LinuxWallpaperSetter(Environment environment, RunProcess runProcess, IsOnPath isOnPath);

  const Environment& environment() const { return environment_; }
  LinuxDesktop desktop() const;

  Task<bool> canSet() const;
  // "applied", "failed" or "unavailable".
  Task<std::string> apply(std::string path) const;

  // Finds the program through the absolute PATH entries of `environment`
  // (relative and empty entries are skipped), starts it without a shell with
  // the app's environment and working folder, and waits for it. A program
  // that runs for more than a minute is killed and counts as failed.
  static RunProcess defaultRunProcess(const Environment& environment);
  // Whether a file (not a folder) of that name is in an absolute PATH entry
  // of `environment`; whether it may be executed is not checked.
  static IsOnPath defaultIsOnPath(const Environment& environment);

 private:
  Task<bool> runsWell(std::string program, std::vector<std::string> arguments) const;
  Task<std::string> applyXfce(std::string path) const;
  Task<std::string> applyFound(std::string program, std::vector<std::string> arguments) const;

  Environment environment_;
  RunProcess runProcess_;
  IsOnPath isOnPath_;
};

// The process environment, now.
Environment currentEnvironment();

// A setter over the current process environment with the default runner and
// PATH probe.
LinuxWallpaperSetter platformCreateLinuxWallpaperSetter();
inline LinuxWallpaperSetter createLinuxWallpaperSetter() {
  return platformCreateLinuxWallpaperSetter();
}

LinuxDesktop detectLinuxDesktop(const Environment& environment);

// "file://" and the absolute path, percent-encoded where a URI needs it.
std::string wallpaperFileUri(const std::string& path);

// The one-line script that gives every desktop of the Plasma shell the picture.
std::string kdeWallpaperScript(const std::string& path);

}  // namespace lumarex
