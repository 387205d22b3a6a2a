#include "scenario_environment.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace lumarex::testing {

namespace fs = std::filesystem;

namespace {

// The library of the package faketime, preloaded through env rather than
// started by the faketime program, which forks: the device must stay the
// process the runner started, so that a kill reaches it.
constexpr const char* kFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
constexpr const char* kPrlimit = "/usr/bin/prlimit";
constexpr const char* kEnv = "/usr/bin/env";

bool usesVerb(const std::vector<ScenarioStep>& steps, const std::string& verb) {
  return std::any_of(steps.begin(), steps.end(),
                     [&](const ScenarioStep& step) { return step.device() && step.verb == verb; });
}

std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// A count of KiB, or none when the text is not one.
std::optional<unsigned long> kibOf(const std::string& text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoul(text);
}

// The folder of the device's sync box: where its "sync_state" files are.
fs::path boxFolder(const fs::path& home) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(home, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file() && it->path().filename().string().starts_with("sync_state"))
      return it->path().parent_path();
  }
  return {};
}

// The 4 KiB pages the files under `folder` take on a tmpfs.
unsigned long pagesHeld(const fs::path& folder) {
  unsigned long pages = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) pages += static_cast<unsigned long>((it->file_size(error) + 4095) / 4096);
  }
  return pages;
}

}  // namespace

ScenarioEnvironment::~ScenarioEnvironment() {
  // Inner mounts first.
  for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
}

bool ScenarioEnvironment::handles(const std::string& verb) {
  return verb == "tmpfs" || verb == "file-size-limit" || verb == "faketime";
}

std::string ScenarioEnvironment::unavailable(const std::vector<ScenarioStep>& steps) {
  if (usesVerb(steps, "tmpfs") && ::geteuid() != 0)
    return "mounting a tmpfs in a mount namespace of its own needs root (CI runs as root)";
  if (usesVerb(steps, "faketime") && ::access(kFaketime, R_OK) != 0)
    return std::string(kFaketime) + " is missing (package faketime, tools/test-packages.txt)";
  if (usesVerb(steps, "file-size-limit") && ::access(kPrlimit, X_OK) != 0)
    return std::string(kPrlimit) + " is missing (package util-linux)";
  return {};
}

std::string ScenarioEnvironment::apply(const ScenarioStep& step, const fs::path& home, const fs::path& albums) {
  const auto& words = step.words;
  const std::string& device = step.actor;
  if (step.verb == "faketime") {
    if (words.size() != 1) return "faketime takes +N[mhd], -N[mhd] or off";
    const std::string& shift = words[0];
    if (shift == "off") {
      clockShifts_.erase(device);
      return {};
    }
    const bool signFits = shift.size() >= 3 && (shift[0] == '+' || shift[0] == '-');
    const bool unitFits = signFits && std::string("mhd").find(shift.back()) != std::string::npos;
    if (!unitFits || !kibOf(shift.substr(1, shift.size() - 2))) return "faketime takes +N[mhd], -N[mhd] or off";
    clockShifts_[device] = shift;
    return {};
  }
  if (step.verb == "file-size-limit") {
    if (words.size() != 1) return "file-size-limit takes KIB, +KIB or off";
    if (words[0] == "off") {
      fileSizeLimits_.erase(device);
      return {};
    }
    // "+KIB": that much more than the sync box holds now.
    const bool more = words[0].starts_with("+");
    const auto kib = kibOf(more ? words[0].substr(1) : words[0]);
    if (!kib) return "file-size-limit takes KIB, +KIB or off";
    std::uintmax_t base = 0;
    if (more) {
      const fs::path box = boxFolder(home);
      if (box.empty()) return "the device has no sync box yet";
      std::error_code error;
      base = fs::file_size(box / "sync_state.box", error);
      if (error) return "the sync box has no file sync_state.box";
    }
    // A write past the limit then fails with EFBIG, as a full disk fails
    // with ENOSPC, rather than killing the device with SIGXFSZ. The runner
    // writes nothing under a limit; its devices inherit the disposition.
    ::signal(SIGXFSZ, SIG_IGN);
    fileSizeLimits_[device] = base + static_cast<unsigned long long>(*kib) * 1024;
    return {};
  }
  // tmpfs WHERE [TITLE] KIB
  const bool album = !words.empty() && words[0] == "album";
  if (words.size() != (album ? 3u : 2u)) return "tmpfs takes albums KIB, box KIB or album TITLE KIB";
  // "+N": N KiB more than the folder holds now.
  const bool more = words.back().starts_with("+");
  const auto kib = kibOf(more ? words.back().substr(1) : words.back());
  if (!kib || (*kib == 0 && !more)) return "tmpfs takes its size in KiB";
  fs::path target;
  if (words[0] == "albums") target = albums;
  if (words[0] == "box") target = boxFolder(home);
  if (album) target = albums / decodePath(words[1]);
  if (words[0] == "box" && target.empty()) return "the device has no sync box yet";
  if (target.empty()) return "tmpfs takes albums KIB, box KIB or album TITLE KIB";
  return mountTmpfs(target, more ? pagesHeld(target) * 4 + *kib : *kib);
}

std::string ScenarioEnvironment::mountTmpfs(const fs::path& target, unsigned long kib) {
  const std::string size = "size=" + std::to_string(kib) + "k,mode=0755";
  if (std::find(mounts_.begin(), mounts_.end(), target) != mounts_.end()) {
    if (::mount("tmpfs", target.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) != 0)
      return systemError("the tmpfs could not be resized");
    return {};
  }
  if (!unshared_) {
    // The runner's own mounts, seen by the devices it starts and gone with
    // it; nothing of the machine's mounts changes.
    if (::unshare(CLONE_NEWNS) != 0) return systemError("unshare -m");
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return systemError("the mounts could not be made private");
    unshared_ = true;
  }
  // What the folder holds already is copied onto the tmpfs.
  std::error_code error;
  fs::create_directories(target, error);
  const fs::path before = target.string() + ".before-tmpfs";
  fs::rename(target, before, error);
  if (error) return "the folder could not be set aside: " + error.message();
  fs::create_directory(target, error);
  if (::mount("tmpfs", target.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
    return systemError("the tmpfs could not be mounted");
  mounts_.push_back(target);
  fs::copy(before, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) return "the folder does not fit the tmpfs: " + error.message();
  fs::remove_all(before, error);
  return {};
}

std::vector<std::string> ScenarioEnvironment::wrappers(const std::string& device) const {
  std::vector<std::string> argv;
  if (const auto limit = fileSizeLimits_.find(device); limit != fileSizeLimits_.end())
    argv.insert(argv.end(), {kPrlimit, "--fsize=" + std::to_string(limit->second), "--"});
  if (const auto shift = clockShifts_.find(device); shift != clockShifts_.end()) {
    // Only the wall clock moves: timers and time-outs keep real time.
    argv.insert(argv.end(), {kEnv, std::string("LD_PRELOAD=") + kFaketime, "FAKETIME=" + shift->second,
                             "FAKETIME_DONT_FAKE_MONOTONIC=1"});
  }
  return argv;
}

}  // namespace lumarex::testing
