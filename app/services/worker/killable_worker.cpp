/*
 * Runs a job in a child process, with the job kind as its argument, the input as JSON text and the
 * answer parsed from its output. The input is turned into text first, then the blocking wait moves
 * to the I/O lane, and failures on the way end as an absent result. The helper's path is settled
 * at construction, so an instance that found none answers every run with an absent result. The
 * free functions share one instance.
 */
#include "services/worker/killable_worker.hpp"

#include <dlfcn.h>

#include <string>
#include <utility>

#include "core/async.hpp"
#include "core/programs.hpp"

namespace lumarex {
namespace {

constexpr const char* kHelperName = "lumarex-worker";

std::optional<nlohmann::json> runHelper(const std::filesystem::path& helper, const std::string& jobKind,
                                        const std::string& input, std::chrono::milliseconds timeout) {
  auto result = programs::run({.argv = {helper.string(), jobKind}, .deadline = timeout, .input = input});
  if (!result.succeeded()) return std::nullopt;
  // With exceptions turned off, malformed output comes back as a discarded value instead of a
  // throw.
  auto answer = nlohmann::json::parse(result.out, nullptr, false);
  if (answer.is_discarded() || answer.is_null()) return std::nullopt;
  return answer;
}

}  // namespace

KillableWorker::KillableWorker() : KillableWorker(locateHelper()) {}

KillableWorker::KillableWorker(std::optional<std::filesystem::path> helper) : helper_(std::move(helper)) {
  // The runs wait on the I/O lane; its threads are started now rather than
  // inside the first run, whose answer is due by a deadline.
  WorkerLanes::process();
}

Task<std::optional<nlohmann::json>> KillableWorker::run(std::string jobKind, nlohmann::json input,
                                                        std::chrono::milliseconds timeout) {
  if (!helper_ || jobKind.empty()) co_return std::nullopt;
  std::string text;
  try {
    text = input.dump();
  } catch (const nlohmann::json::exception&) {
    // Text that is not UTF-8 cannot travel as JSON.
    co_return std::nullopt;
  }
  // The job owns its path, kind and text, so it refers to nothing of this object while it runs on
  // another thread.
  auto job = [helper = *helper_, kind = std::move(jobKind), text = std::move(text),
              timeout]() -> std::optional<nlohmann::json> {
    try {
      return runHelper(helper, kind, text, timeout);
    } catch (...) {
      return std::nullopt;
    }
  };
  // The run blocks a thread while its process runs: an I/O wait, which must
  // not hold up the CPU lane.
  auto answer = co_await onWorker(Lane::io, std::move(job));
  co_return answer;
}

// dladdr names the loaded image that holds this function, so inside a shared library the search
// starts at the library's folder and not at the program's.
std::optional<std::filesystem::path> KillableWorker::locateHelper() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&KillableWorker::locateHelper), &info) == 0 || !info.dli_fname) {
    return std::nullopt;
  }
  std::error_code error;
  // Symbolic links are resolved first, so the folders searched are those around the real file.
  auto image = std::filesystem::canonical(info.dli_fname, error);
  if (error) return std::nullopt;
  auto folder = image.parent_path();
  // The first hit wins. For an image /opt/app/lib/x.so the order is /opt/app/lib/lumarex-worker,
  // /opt/app/lumarex-worker, /opt/app/tools/lumarex-worker.
  for (const auto& candidate :
       {folder / kHelperName, folder.parent_path() / kHelperName, folder.parent_path() / "tools" / kHelperName}) {
    if (auto found = programs::find(candidate.string())) return found;
  }
  return std::nullopt;
}

KillableWorker& KillableWorker::platform() {
  // Built at the first call, which is when the helper is looked up and the worker lanes are
  // started.
  static KillableWorker instance;
  return instance;
}

Task<std::optional<nlohmann::json>> runPlatformKillableWorker(std::string jobKind, nlohmann::json input,
                                                              std::chrono::milliseconds timeout) {
  return KillableWorker::platform().run(std::move(jobKind), std::move(input), timeout);
}

Task<std::optional<nlohmann::json>> runKillableWorker(std::string jobKind, nlohmann::json input,
                                                      std::chrono::milliseconds timeout) {
  return runPlatformKillableWorker(std::move(jobKind), std::move(input), timeout);
}

}  // namespace lumarex
