#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/task.hpp"

namespace lumarex {

// Runs one job of the helper program `lumarex-worker` in a process of its own
// and waits for its answer for at most a given time; at the deadline the
// process (and everything it started) is killed and reaped. The job is one of
// the helper's fixed table of kinds, chosen by its id; its input and result
// travel as JSON text over pipes. Every failure - the helper missing, the job
// unknown, throwing, crashing, answering garbage or running too long - is an
// absent result; nothing is thrown to the caller and nothing is logged.
class KillableWorker {
 public:
  // The helper is looked up beside the library or program this code is part
  // of (see `locateHelper`).
  KillableWorker();
  explicit KillableWorker(std::optional<std::filesystem::path> helper);
  KillableWorker(const KillableWorker&) = delete;
  KillableWorker& operator=(const KillableWorker&) = delete;

  // The deadline counts from the moment the helper process has started. A
  // JSON null answer is an absent result too.
  Task<std::optional<nlohmann::json>> run(std::string jobKind, nlohmann::json input, std::chrono::milliseconds timeout);

  const std::optional<std::filesystem::path>& helper() const { return helper_; }

  // "lumarex-worker" in the folder of the loaded image that holds this code,
  // its parent folder, or the parent's "tools" folder (the build tree).
  static std::optional<std::filesystem::path> locateHelper();

  // The process-wide instance that `runPlatformKillableWorker` uses.
  static KillableWorker& platform();

 private:
  std::optional<std::filesystem::path> helper_;
};

Task<std::optional<nlohmann::json>> runPlatformKillableWorker(std::string jobKind, nlohmann::json input,
                                                              std::chrono::milliseconds timeout);

// The entry that the media readers use.
Task<std::optional<nlohmann::json>> runKillableWorker(std::string jobKind, nlohmann::json input,
                                                      std::chrono::milliseconds timeout);

// The deadline of a job that reads the metadata of `itemCount` files.
constexpr std::chrono::milliseconds exifWorkerDeadline(int itemCount) {
  return std::chrono::milliseconds(2000 + 50 * static_cast<long long>(itemCount));
}

}  // namespace lumarex
