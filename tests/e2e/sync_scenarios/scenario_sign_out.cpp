// The sign-out steps: "sign-out" with no process of the device running, and
// "sign-out-on METHOD PATTERN [after BYTES] [nth K]", where a second
// lumarex-sync asks the run that holds the home to sign out while the
// service parks that request; the request is let go only once the sign-out
// is over. Either way nothing of the user may be written afterwards: no file
// appears or changes in the albums, and the sync box holds no record.
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "device_process.hpp"
#include "scenario_world.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr int kProcessLimitMs = 120000;
constexpr auto kSignOutLimit = std::chrono::seconds(60);
constexpr const char* kSignedOut = "signed out\n";

std::string readLog(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file under `folder`, hidden ones too, by relative path with its
// bytes' SHA-256.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files[it->path().lexically_relative(folder).string()] = sha256Hex(readLog(it->path()));
  }
  return files;
}

std::string changesBetween(const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after) {
  std::string changes;
  for (const auto& [path, sha] : after) {
    const auto was = before.find(path);
    if (was == before.end()) changes += " added " + path;
    if (was != before.end() && was->second != sha) changes += " changed " + path;
  }
  for (const auto& [path, sha] : before) {
    if (!after.contains(path)) changes += " removed " + path;
  }
  return changes;
}

}  // namespace

void ScenarioWorld::signOutStep(const ScenarioStep& step) {
  ensureSignedIn(step.actor);
  if (!ready()) return;
  if (step.verb == "sign-out-on") return signOutOn(step);
  if (!signOutCommand(step)) return;
  events_.push_back(std::to_string(step.line) + " " + step.actor + " signed out");
  expectNothingOfTheUser(step);
}

// `lumarex-sync sign-out` in the device's home: it signs out itself, or asks
// the process that holds the home to. True when it exited with 0.
bool ScenarioWorld::signOutCommand(const ScenarioStep& step) {
  const std::string& device = step.actor;
  std::vector<std::string> argv = command(device, 0);
  argv.push_back("sign-out");
  const fs::path log = root_ / (device + "-" + std::to_string(++processes_) + "-sign-out.log");
  DeviceProcess process(argv, environment(), log.string());
  const auto status = process.waitStatus(kProcessLimitMs);
  // Signed out or not, the next step that needs the device signs in anew.
  signedIn_.erase(device);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    fail(step, "the sign-out failed:\n" + readLog(log));
    return false;
  }
  return true;
}

void ScenarioWorld::signOutOn(const ScenarioStep& step) {
  const std::string& device = step.actor;
  const std::optional<Json> fault = parkingFault(step);
  if (!fault) return;
  if (!service_->control("POST", "/faults", *fault).is_object()) return fail(step, "the service refused the fault");
  std::vector<std::string> argv = command(device, 0);
  argv.push_back("run-until-idle");
  const fs::path log = root_ / (device + "-" + std::to_string(++processes_) + "-signing-out.log");
  DeviceProcess holder(argv, environment(), log.string());
  const auto letGo = [this] {
    service_->control("DELETE", "/faults");
    service_->control("POST", "/release", Json::object());
  };
  // Only this fault parks, so any parked request is the one.
  const Json parked = service_->control("POST", "/wait", {{"parked", 1}, {"path", "*"}, {"limitMs", 60000}});
  if (!parked.is_object()) {
    holder.kill();
    letGo();
    signedIn_.erase(device);
    return fail(step, "no request was parked on " + step.words[0] + " " + step.words[1] + ":\n" + readLog(log));
  }
  if (!signOutCommand(step)) {
    holder.kill();
    letGo();
    return;
  }
  // The holder says so once the session is gone and the engine's state
  // purged; only then does the parked request go on.
  const auto deadline = std::chrono::steady_clock::now() + kSignOutLimit;
  while (readLog(log).find(kSignedOut) == std::string::npos && std::chrono::steady_clock::now() < deadline &&
         !holder.waitStatus(20)) {
  }
  const std::map<std::string, std::string> atSignOut = filesUnder(albums(device));
  letGo();
  const auto status = holder.waitStatus(kProcessLimitMs);
  if (!status) holder.kill();
  const std::string output = readLog(log);
  if (output.find(kSignedOut) == std::string::npos) return fail(step, "the run did not sign out:\n" + output);
  if (!status || !WIFEXITED(*status)) return fail(step, "the run did not end after the sign-out:\n" + output);
  const std::string written = changesBetween(atSignOut, filesUnder(albums(device)));
  if (!written.empty()) fail(step, "written to the albums after the sign-out:" + written);
  events_.push_back(std::to_string(step.line) + " " + device + " signed out on " + step.words[0] + " " + step.words[1]);
  expectNothingOfTheUser(step);
}

// The device's status, read without signing in: no session, and the sync
// box holds nothing of the user.
void ScenarioWorld::expectNothingOfTheUser(const ScenarioStep& step) {
  const std::string& device = step.actor;
  std::vector<std::string> argv = command(device, 0);
  argv.push_back("status");
  const fs::path log = root_ / (device + "-" + std::to_string(++processes_) + "-status.log");
  DeviceProcess process(argv, environment(), log.string());
  const auto status = process.waitStatus(kProcessLimitMs);
  const std::string output = readLog(log);
  const auto start = output.find('{');
  const Json read = start == std::string::npos ? Json() : Json::parse(output.substr(start), nullptr, false);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || !read.is_object())
    return fail(step, "no status after the sign-out:\n" + output);
  if (read.value("signedIn", true)) fail(step, "still signed in after the sign-out");
  const Json& sync = read["sync"];
  if (!sync.is_object()) return fail(step, "the status has no sync state:\n" + output);
  if (!sync["stateUserId"].is_null()) fail(step, "the sync box still names a user: " + sync["stateUserId"].dump());
  for (const char* count : {"mediaRecords", "albumRecords", "pendingUploads", "pendingDownloads", "pendingMediaMoves",
                            "pendingAlbumDeletions", "owedDownloads"}) {
    if (sync.value(count, 0) != 0) fail(step, std::string("the sync box holds ") + count + " after the sign-out");
  }
  if (!sync["lastSuccessfulSyncAt"].is_null()) fail(step, "the sync box keeps the time of a run after the sign-out");
}

}  // namespace lumarex::testing
