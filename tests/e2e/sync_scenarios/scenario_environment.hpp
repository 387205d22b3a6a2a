#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scenario_script.hpp"

namespace lumarex::testing {

// What a device's processes run in beyond their home: a small tmpfs over
// its albums folder, one album folder or the folder of its sync box; a
// limit on the size of the files it writes; a wall clock moved by
// faketime. Set by device steps, kept for every later process of that
// device:
//   a tmpfs albums|box|album TITLE KIB   mounts (or resizes) a tmpfs; "+KIB"
//                                       is that much more than it holds now
//   a file-size-limit KIB|+KIB|off       RLIMIT_FSIZE of its processes; "+KIB"
//                                       is that much above its sync box now
//   a faketime +2d|-10h|off              its wall clock, monotonic time kept
// The mounts live in a mount namespace of the runner's own (the first
// tmpfs step unshares it from the machine's) and go when the scenario ends.
class ScenarioEnvironment {
 public:
  ScenarioEnvironment() = default;
  ~ScenarioEnvironment();
  ScenarioEnvironment(const ScenarioEnvironment&) = delete;
  ScenarioEnvironment& operator=(const ScenarioEnvironment&) = delete;

  static bool handles(const std::string& verb);
  // Why the steps cannot run on this machine (a tmpfs needs root, faketime
  // its package), empty when they can.
  static std::string unavailable(const std::vector<ScenarioStep>& steps);

  // Applies the step to the device whose home and albums folder are given;
  // an error message when it could not.
  std::string apply(const ScenarioStep& step, const std::filesystem::path& home, const std::filesystem::path& albums);
  // The programs (with their words) a run of the device starts under, in
  // front of the device's own program. Dumps and sign-ins, which only read
  // and set up for the runner, run without them.
  std::vector<std::string> wrappers(const std::string& device) const;

 private:
  std::string mountTmpfs(const std::filesystem::path& target, unsigned long kib);

  bool unshared_ = false;
  std::vector<std::filesystem::path> mounts_;
  std::map<std::string, unsigned long long> fileSizeLimits_;
  std::map<std::string, std::string> clockShifts_;
};

}  // namespace lumarex::testing
