/*
 * Plays a scenario against a test service process and lumarex-sync processes, with a home for each
 * device, and gathers failures and the golden text. The constructor starts the service and makes
 * the account, run() takes the steps until one fails, finish() syncs the devices until they agree
 * with the service and checks the invariants, and golden() is complete only after that. Steps
 * change the albums directly and note their writes in model_, which the invariants compare with
 * what is held. Each process writes a numbered log under root_, from which its result is read.
 */
#include "scenario_world.hpp"

#include <openssl/sha.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "device_process.hpp"
#include "service/fault_table.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* kPassword = "scenario-pass-1";
// How long a process of a device may take, two minutes. Where waitStatus gives nothing after that,
// the step counts as failed.
constexpr int kProcessLimitMs = 120000;
// The rounds finish() tries before it lets differences stand. Each is 30 minutes later on the
// devices' clocks, so the fifth runs at 4 * 30 = 120 minutes.
constexpr int kConvergenceRounds = 5;

// Run as root (as CI does), each device drops to this user, so that a
// folder made unreadable by a step is unreadable to it.
constexpr uid_t kDeviceUser = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Both are needed: only root can change to another user, and setpriv does the change. Otherwise
// the devices run as the user of the runner.
bool dropsPrivileges() {
  return ::geteuid() == 0 && ::access(kSetpriv, X_OK) == 0;
}

// The home and everything in it handed to the device's user; the modes
// stay as the steps set them.
void handOver(const fs::path& home) {
  // lchown changes a link itself and not its target, and the iterator does not enter linked
  // folders, so a link in an album does not hand over what it points to.
  std::error_code error;
  ::lchown(home.c_str(), kDeviceUser, kDeviceUser);
  for (fs::recursive_directory_iterator it(home, error), end; !error && it != end; it.increment(error)) {
    ::lchown(it->path().c_str(), kDeviceUser, kDeviceUser);
  }
}

// A file that cannot be opened reads as empty, which is enough for logs; fileSha tells the two
// cases apart.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string fileSha(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An empty file has a hash of its own, so the empty string is left to mean that the file could
  // not be read.
  if (!in) return {};
  return sha256Hex(readText(path));
}

std::string shortSha(const std::string& sha) {
  return sha.substr(0, 12);
}

// "+N" minutes as seconds.
long minutesOption(const std::string& text) {
  // "+90" gives 90 * 60 = 5400. The text must hold the sign and a number; the callers' steps are
  // checked for the sign and the length beforehand.
  return std::stol(text.substr(1)) * 60;
}

// A row the service still holds: no "deletedAt", or a null one.
bool live(const Json& row) {
  return !row.contains("deletedAt") || row["deletedAt"].is_null();
}

std::string optionOf(const std::vector<std::string>& words, const std::string& key) {
  // Looks only at the even places, so a value that happens to equal a key is not taken for one.
  // The first match counts, and an absent option gives an empty string.
  for (std::size_t at = 0; at + 1 < words.size(); at += 2) {
    if (words[at] == key) return words[at + 1];
  }
  return {};
}

// A sync step's time limits as lumarex-sync takes them.
std::vector<std::string> timeLimitArguments(const std::vector<std::string>& words) {
  std::vector<std::string> arguments;
  // "stall-limit 20" becomes "--stall-limit" "20". The arguments come in this fixed order,
  // whatever order the step has them in.
  for (const char* key : {"api-timeout", "transfer-timeout", "stall-limit"}) {
    const std::string value = optionOf(words, key);
    if (!value.empty()) arguments.insert(arguments.end(), {std::string("--") + key, value});
  }
  return arguments;
}

}  // namespace

// Gives 64 lowercase hex digits. The result is compared with the hashes in the dumps and in the
// service's rows, so its form must stay the same as theirs.
std::string sha256Hex(const std::string& bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  static const char* kDigits = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : digest) {
    // The high half comes first: the byte 0xAF gives "a" (10) and then "f" (15).
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// A service that did not start or an account that was refused is noted in failures_ and not
// thrown; run() and finish() then do nothing.
ScenarioWorld::ScenarioWorld(ScenarioPrograms programs, std::string name, fs::path root)
    : programs_(std::move(programs)), name_(std::move(name)), root_(std::move(root)) {
  email_ = "scenario-" + name_ + "@example.com";
  // A scenario named late_edit gets late-edit in its address. This has to come before the account
  // is made, since later calls to the service name the account by email_.
  std::replace(email_.begin(), email_.end(), '_', '-');
  // The devices' user reaches its home and the service's certificate.
  if (dropsPrivileges()) fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  service_ = std::make_unique<ServiceProcess>(programs_.service, root_ / "service");
  // Without the service there is no certificate to copy and nobody to ask for an account, so the
  // set-up ends here.
  if (!service_->started()) {
    failures_.push_back("the test service did not start: " + service_->output());
    return;
  }
  // A copy of the service's certificate the devices' user may read.
  caFile_ = root_ / "ca.pem";
  // Overwriting allows a root folder that still holds the copy of an earlier run.
  fs::copy_file(service_->caFile(), caFile_, fs::copy_options::overwrite_existing);
  fs::permissions(caFile_,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const Json made =
      service_->control("POST", "/accounts", Json{{"email", email_}, {"password", kPassword}, {"syncEnabled", true}});
  if (!made.is_object()) failures_.push_back("the account could not be made");
}

ScenarioWorld::~ScenarioWorld() = default;

// The first failure ends the scenario. run() asks before each step, so no step acts on a state
// that already went wrong, and finish() records no end state after a failed step.
bool ScenarioWorld::ready() const {
  return failures_.empty();
}

// Only notes the failure, with the scenario, the place in it and the text of the step. It does not
// leave the caller, which has to return itself where it cannot go on.
void ScenarioWorld::fail(const ScenarioStep& step, const std::string& message) {
  failures_.push_back(name_ + ":" + std::to_string(step.line) + " (" + step.text + "): " + message);
}

fs::path ScenarioWorld::albums(const std::string& device) const {
  return home(device) / "Pictures" / "Lumarex";
}

std::map<std::string, std::string> ScenarioWorld::environment(const std::string& crashAt) const {
  // PATH falls back to the system folders when the runner has none, because a string cannot be
  // made from a null pointer.
  std::map<std::string, std::string> env = {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
                                            {"LUMAREX_SERVICE_URL", service_->url()},
                                            {"LUMAREX_SERVICE_CA_FILE", caFile_.string()},
                                            {"LUMAREX_TEST_RUN", "1"},
                                            {"TZ", "UTC"}};
  // Only runSync passes a crash point, so sign-ins, dumps and the other commands run without one.
  if (!crashAt.empty()) env["LUMAREX_TEST_CRASH"] = crashAt;
  return env;
}

// Builds the words up to the options; the caller appends the command itself ("dump", "sign-in" and
// so on), so options stand before it.
std::vector<std::string> ScenarioWorld::command(const std::string& device, long clockOffsetSeconds,
                                                const std::vector<std::string>& options) const {
  std::vector<std::string> argv;
  if (dropsPrivileges()) {
    // Done anew for every command, because files that steps have written since the last one belong
    // to root, and the device could not change them.
    handOver(home(device));
    const std::string id = std::to_string(kDeviceUser);
    // The "--" ends setpriv's own options, so that "--home" and the rest go to the program behind
    // it.
    argv = {kSetpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  }
  argv.insert(argv.end(), {programs_.sync, "--home", home(device).string()});
  // The offset is in seconds, so a sync step with "at +90" passes 5400. Without a shift the option
  // is left out.
  if (clockOffsetSeconds != 0) {
    argv.push_back("--clock-offset");
    argv.push_back(std::to_string(clockOffsetSeconds));
  }
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

std::vector<std::string> ScenarioWorld::runCommand(const std::string& device, long clockOffsetSeconds,
                                                   const std::vector<std::string>& options) const {
  std::vector<std::string> argv = command(device, clockOffsetSeconds, options);
  // The wrappers go directly in front of lumarex-sync. When setpriv is used they stand behind it
  // and already run as the device's user; when it is not, they are the first words.
  const auto program = std::find(argv.begin(), argv.end(), programs_.sync);
  const std::vector<std::string> wrappers = environment_.wrappers(device);
  // The insertion makes the iterator invalid, so program must not be used after this.
  argv.insert(program, wrappers.begin(), wrappers.end());
  return argv;
}

void ScenarioWorld::ensureSignedIn(const std::string& device) {
  // Keeps the order of first use without repeats; finish() syncs the devices in this order. A
  // device that signed out later stays in the list and is still checked at the end.
  if (std::find(used_.begin(), used_.end(), device) == used_.end()) used_.push_back(device);
  if (signedIn_.contains(device)) return;
  // Has to come before command(), which hands the home over to the device's user; a folder made
  // afterwards would belong to root.
  fs::create_directories(albums(device));
  std::vector<std::string> argv = command(device, 0);
  argv.insert(argv.end(), {"sign-in", email_, kPassword, "device-" + device});
  const fs::path log = root_ / (device + "-" + std::to_string(++processes_) + "-sign-in.log");
  DeviceProcess process(argv, environment(), log.string());
  const auto status = process.waitStatus(kProcessLimitMs);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    // Noted without a step, because runs of finish() come through here too. The caller is not
    // stopped; the next question to ready() is what ends the scenario.
    failures_.push_back("device " + device + " could not sign in: " + readText(log));
    return;
  }
  signedIn_.insert(device);
}

// Runs the device to its end and reads the result from the log and the exit status. It judges
// nothing itself; the callers decide which outcome is a failure.
ScenarioWorld::SyncRun ScenarioWorld::runSync(const std::string& device, long clockOffsetSeconds,
                                              const std::string& crashAt, const std::vector<std::string>& options) {
  ensureSignedIn(device);
  std::vector<std::string> argv = runCommand(device, clockOffsetSeconds, options);
  argv.push_back("run-until-idle");
  const fs::path log = root_ / (device + "-" + std::to_string(++processes_) + "-run.log");
  DeviceProcess process(argv, environment(crashAt), log.string());
  SyncRun run;
  const auto status = process.waitStatus(kProcessLimitMs);
  // A run over its limit is killed before its log is read, so that it does not go on writing to
  // the home behind later steps.
  if (!status) process.kill();
  run.output = readText(log);
  // A crash point shows as a death by SIGKILL. Death by another signal, such as a segmentation
  // fault, is not taken for the crash a step asked for.
  if (status && WIFSIGNALED(*status)) run.killed = WTERMSIG(*status) == SIGKILL;
  if (status && WIFEXITED(*status)) run.code = WEXITSTATUS(*status);
  // The last outcome in the log counts, and 9 is the length of "outcome: ": the line "outcome:
  // none" gives "none". A log without such a line leaves the outcome as it was.
  const auto at = run.output.rfind("outcome: ");
  if (at != std::string::npos) {
    const auto end = run.output.find('\n', at);
    run.outcome = run.output.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
  }
  // Set after the log was searched, so that a run that printed an outcome and then hung does not
  // pass as finished.
  if (!status) run.outcome = "timed out";
  return run;
}

// The device's own view of its albums, trash and records. A failed process gives null and broken
// JSON a discarded value; neither is an object, so callers test is_object() first.
Json ScenarioWorld::dump(const std::string& device) {
  ensureSignedIn(device);
  std::vector<std::string> argv = command(device, 0);
  argv.push_back("dump");
  const fs::path log = root_ / (device + "-" + std::to_string(++processes_) + "-dump.log");
  DeviceProcess process(argv, environment(), log.string());
  const auto status = process.waitStatus(kProcessLimitMs);
  const std::string output = readText(log);
  // Whatever the program logs ahead of the JSON is skipped up to the first brace.
  const auto start = output.find('{');
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || start == std::string::npos) return nullptr;
  return Json::parse(output.substr(start), nullptr, false);
}

std::string ScenarioWorld::writeBytes(const std::string& device, const std::string& path, std::size_t size) {
  // Bytes no other write of the scenario makes: the device, the path and a
  // counter, repeated to the size.
  const std::string seed = name_ + " " + device + " " + path + " write " + std::to_string(++writes_) + "\n";
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) bytes += seed;
  // The loop overshoots by less than one seed: a seed of 30 bytes is written 274 times for 8192
  // bytes, and the 8220 are cut back.
  bytes.resize(size);
  // The file gets the decoded name, while the model keeps the path as the scenario writes it, for
  // messages.
  const fs::path file = albums(device) / decodePath(path);
  fs::create_directories(file.parent_path());
  // The unnamed stream closes at the end of this statement, so the bytes are in the file before a
  // process is started. The hash below is that of the intended bytes, so a write that fell short
  // shows up as a loss.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  const std::string sha = sha256Hex(bytes);
  // Kept so that plant-duplicate can send the same bytes to the service again.
  bytesBySha_[sha] = bytes;
  model_.written.push_back({device, path, sha, false});
  return sha;
}

// Has to be called while the file still holds its old bytes, since these are hashed to find the
// write. The path is not compared, because the file may have been renamed since; all writes of
// these bytes on this device are marked, and those on other devices stay live.
void ScenarioWorld::supersede(const std::string& device, const fs::path& file) {
  const std::string sha = fileSha(file);
  for (WrittenFile& write : model_.written) {
    if (write.device == device && write.sha256 == sha) write.superseded = true;
  }
}

void ScenarioWorld::run(const std::vector<ScenarioStep>& steps) {
  for (const ScenarioStep& each : steps) {
    if (!ready()) return;
    step(each);
  }
}

// The parser has already refused other actors, so nothing is reported for them here.
void ScenarioWorld::step(const ScenarioStep& step) {
  if (step.device()) return deviceStep(step);
  if (step.actor == "service") return serviceStep(step);
  if (step.actor == "expect") return step.verb == "requests" ? expectRequests(step) : expectReconciles(step);
  // Remembers how many requests the service has seen. The expect steps count from this place on,
  // so each mark starts the count anew.
  if (step.actor == "mark") mark_ = service_->requests().size();
}

void ScenarioWorld::deviceStep(const ScenarioStep& step) {
  const std::string& device = step.actor;
  const auto& words = step.words;
  // The verbs down to sign-out-on have methods of their own, which see to the sign-in where they
  // need one. What comes after relies on the sign-in below, and from words[0] on also on at least
  // one word.
  if (step.verb == "sync" || step.verb == "restart") return syncStep(step);
  if (step.verb == "kill-on") return killOn(step);
  if (step.verb == "park-on") return parkOn(step);
  if (step.verb == "release") return release(step);
  if (step.verb == "move-in-app" || step.verb == "delete-album-in-app") return actInApp(step);
  if (step.verb == "sign-out" || step.verb == "sign-out-on") return signOutStep(step);
  // Forgetting the device makes ensureSignedIn sign in anew. The return two lines on is needed
  // because this verb has no words to read.
  if (step.verb == "sign-in") signedIn_.erase(device);
  ensureSignedIn(device);
  if (step.verb == "sign-in") return;
  if (step.verb == "tear-box") return tearBox(step);
  if (ScenarioEnvironment::handles(step.verb)) return environmentStep(step);
  const fs::path first = albums(device) / decodePath(words[0]);
  std::error_code error;
  if (step.verb == "add") {
    // Sizes are in KiB and default to 8, so "add Summer/one.jpg 20" writes 20480 bytes.
    const std::size_t kib = words.size() > 1 ? std::stoul(words[1]) : 8;
    writeBytes(device, words[0], kib * 1024);
    return;
  }
  if (step.verb == "edit") {
    const auto size = fs::file_size(first, error);
    if (error) return fail(step, "no such file");
    // The old size is read first, then the old bytes are marked, then new ones are written; after
    // the write the old hash could no longer be found. Size and name stay the same, so only the
    // content shows the edit.
    supersede(device, first);
    writeBytes(device, words[0], size);
    return;
  }
  if (step.verb == "delete" || step.verb == "lose") {
    if (!fs::is_regular_file(first)) return fail(step, "no such file");
    // "lose" removes the file without marking its write, so checkNoLoss still wants the bytes: by
    // the end they must be back in an album or in the trash of this device.
    if (step.verb == "delete") supersede(device, first);
    fs::remove(first, error);
    return;
  }
  if (step.verb == "delete-album") {
    // Every file has to be marked before the folder goes. An album that is not there is no
    // failure: the walk ends at once and there is nothing to remove.
    for (fs::recursive_directory_iterator it(first, error), end; !error && it != end; it.increment(error)) {
      if (it->is_regular_file()) supersede(device, it->path());
    }
    fs::remove_all(first, error);
    return;
  }
  const fs::path second = albums(device) / decodePath(words.size() > 1 ? words[1] : "");
  if (step.verb == "rename" || step.verb == "rename-album") {
    fs::create_directories(second.parent_path(), error);
    // The model is left alone, since it looks for bytes and not for places. The call also resets
    // the error, so a parent folder that could not be made shows up as a failed rename.
    fs::rename(first, second, error);
    // Across file systems (a tmpfs step), as mv does it: a copy, then the
    // original removed.
    if (error == std::errc::cross_device_link) {
      error.clear();
      fs::copy(first, second, fs::copy_options::recursive, error);
      // The original goes only after a complete copy, so a full tmpfs fails the step without
      // losing the bytes.
      if (!error) fs::remove_all(first, error);
    }
    if (error) fail(step, "the rename failed: " + error.message());
    return;
  }
  if (step.verb == "copy") {
    fs::create_directories(second.parent_path(), error);
    fs::copy_file(first, second, error);
    if (error) return fail(step, "the copy failed: " + error.message());
    // A copy counts as a write of its own, so checkNoDuplicate lets the service hold these bytes
    // once more.
    model_.written.push_back({device, words[1], fileSha(second), false});
    return;
  }
  if (step.verb == "chmod") {
    // The mode comes first and is read as octal: "chmod 000 Summer" takes away all rights to the
    // album.
    const fs::path target = albums(device) / decodePath(words[1]);
    if (::chmod(target.c_str(), static_cast<mode_t>(std::stoul(words[0], nullptr, 8))) != 0) fail(step, "chmod failed");
  }
}

// "cut": the last quarter of every file of the sync box is cut off; "flip":
// one bit in the middle of each is flipped.
void ScenarioWorld::tearBox(const ScenarioStep& step) {
  const std::string how = step.words[0];
  if (how != "cut" && how != "flip") return fail(step, "tear-box takes cut or flip");
  int torn = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(home(step.actor), error), end; !error && it != end; it.increment(error)) {
    // The files of the box are found by the start of their name, anywhere in the home.
    if (!it->is_regular_file() || !it->path().filename().string().starts_with("sync_state")) continue;
    std::string bytes = readText(it->path());
    // Below 4 bytes a quarter rounds down to 0, and cutting would change nothing.
    if (bytes.size() < 4) continue;
    // Of 1000 bytes 750 are left. The quarter is rounded down, so 10 bytes keep 8.
    if (how == "cut") bytes.resize(bytes.size() - bytes.size() / 4);
    if (how == "flip") bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
    std::ofstream(it->path(), std::ios::binary | std::ios::trunc) << bytes;
    ++torn;
  }
  // Without this a scenario could pass although no file was damaged, for example before the
  // device's first run.
  if (torn == 0) fail(step, "no file of the sync box was found");
}

void ScenarioWorld::environmentStep(const ScenarioStep& step) {
  const std::string error = environment_.apply(step, home(step.actor), albums(step.actor));
  if (!error.empty()) fail(step, error);
}

void ScenarioWorld::syncStep(const ScenarioStep& step) {
  const std::string& device = step.actor;
  // An option that is not given is empty; without "expect" the run has to end with "none".
  const std::string expected = optionOf(step.words, "expect");
  const std::string crashAt = optionOf(step.words, "crash-at");
  const std::string at = optionOf(step.words, "at");
  const long offset = at.empty() ? 0 : minutesOption(at);
  // The kinds of a run that failed; the others (library_differs, albums_held
  // and the like) end a run that went through and so move the time.
  static const std::set<std::string> kFailed = {
      "connection", "auth", "quota", "local_storage", "partial", "own_storage_not_configured", "generic"};
  std::optional<Json> before;
  // Has to be read before the run. The dump costs a process of its own, so it is taken only when a
  // failure is expected.
  if (kFailed.contains(expected)) before = dump(device);
  const SyncRun run = runSync(device, offset, crashAt, timeLimitArguments(step.words));
  // A run with a crash point is judged only by whether it died there. Its outcome and the time of
  // the last sync are not looked at.
  if (!crashAt.empty()) {
    events_.push_back(std::to_string(step.line) + " " + device + " " + step.verb + ": " +
                      (run.killed ? "crashed at " + crashAt : "ran to its end: " + run.outcome));
    if (!run.killed) fail(step, "the crash point " + crashAt + " was never reached:\n" + run.output);
    return;
  }
  events_.push_back(std::to_string(step.line) + " " + device + " " + step.verb + ": " + run.outcome);
  if (run.outcome.empty() || run.outcome == "timed out") return fail(step, "the run gave no outcome:\n" + run.output);
  if (run.outcome != (expected.empty() ? "none" : expected))
    fail(step, "the run ended with " + run.outcome + ", not " + (expected.empty() ? "none" : expected));
  // A run that met a failure leaves the time of the last successful run
  // where it was.
  if (before) {
    const Json after = dump(device);
    const auto last = [](const Json& dumped) {
      // A record that is absent reads as null, so a device that never synced successfully counts
      // as unmoved when it has no time before and after.
      return dumped.is_object() ? dumped["records"].value("lastSuccessfulSyncAt", Json()) : Json();
    };
    if (last(*before) != last(after)) fail(step, "a failed run moved the time of the last successful run");
  }
}

// Builds the fault for the steps that catch a run in the middle of a request; bad words are noted
// as a failure and give nothing. "kill-on PUT * after 4096 nth 2" gives park_after_bytes with
// afterBytes 4096 and nth 2.
std::optional<Json> ScenarioWorld::parkingFault(const ScenarioStep& step) {
  const std::string method = step.words[0];
  const std::string pattern = step.words[1];
  // The first matching request is parked, or the n-th ("nth K"); "after
  // BYTES" parks it once that many bytes went through.
  Json fault = {{"method", method}, {"path", pattern}, {"kind", "park"}, {"times", 1}};
  for (std::size_t at = 2; at < step.words.size(); at += 2) {
    const std::string& key = step.words[at];
    if (at + 1 >= step.words.size() || (key != "after" && key != "nth")) {
      fail(step, step.verb + " takes METHOD PATTERN [after BYTES] [nth K]");
      return std::nullopt;
    }
    if (key == "after") {
      fault["kind"] = "park_after_bytes";
      fault["afterBytes"] = std::stoull(step.words[at + 1]);
    } else {
      // The fault names either how many requests it parks or which one, so "times" makes way for
      // "nth".
      fault.erase("times");
      fault["nth"] = std::stoi(step.words[at + 1]);
    }
  }
  return fault;
}

void ScenarioWorld::killOn(const ScenarioStep& step) {
  const std::string& device = step.actor;
  ensureSignedIn(device);
  const std::string method = step.words[0];
  const std::string pattern = step.words[1];
  const std::optional<Json> fault = parkingFault(step);
  if (!fault) return;
  // The fault has to be in place before the run starts, or the request could go through before it.
  const Json added = service_->control("POST", "/faults", *fault);
  if (!added.is_object()) return fail(step, "the service refused the fault");
  std::vector<std::string> argv = runCommand(device, 0);
  argv.push_back("run-until-idle");
  const fs::path log = root_ / (device + "-" + std::to_string(++processes_) + "-killed.log");
  DeviceProcess process(argv, environment(), log.string());
  // Only this fault parks, so any parked request is the one.
  const Json parked = service_->control("POST", "/wait", {{"parked", 1}, {"path", "*"}, {"limitMs", 60000}});
  // The run must die while its request is still parked; released first, it could go on past the
  // point the step wants. Fault and parked request are cleared before the result is checked, so a
  // failed step leaves neither behind.
  process.kill();
  service_->control("DELETE", "/faults");
  service_->control("POST", "/release", Json::object());
  if (!parked.is_object())
    return fail(step, "no request was parked on " + method + " " + pattern + ":\n" + readText(log));
  events_.push_back(std::to_string(step.line) + " " + device + " killed on " + method + " " + pattern);
}

// "park-on METHOD PATTERN [after BYTES]": a run of the device starts and
// is held at the first matching request (after that many bytes) while the
// next steps act; "release [expect KIND]" lets it go on to its end.
void ScenarioWorld::parkOn(const ScenarioStep& step) {
  const std::string& device = step.actor;
  ensureSignedIn(device);
  // There is one place for a held run and its log, so only one device at a time can be held.
  if (heldRun_) return fail(step, "a run is held already");
  Json fault = {{"method", step.words[0]}, {"path", step.words[1]}, {"kind", "park"}, {"times", 1}};
  // Either two words, or four with "after" as the third; three words, or another third word, fall
  // through to the message.
  if (step.words.size() == 4 && step.words[2] == "after") {
    fault["kind"] = "park_after_bytes";
    fault["afterBytes"] = std::stoull(step.words[3]);
  } else if (step.words.size() != 2) {
    return fail(step, "park-on takes METHOD PATTERN [after BYTES]");
  }
  if (!service_->control("POST", "/faults", fault).is_object()) return fail(step, "the service refused the fault");
  std::vector<std::string> argv = runCommand(device, 0);
  argv.push_back("run-until-idle");
  heldLog_ = root_ / (device + "-" + std::to_string(++processes_) + "-held.log");
  // The process outlives this step and is kept until release() takes it over.
  heldRun_ = std::make_unique<DeviceProcess>(argv, environment(), heldLog_.string());
  const Json parked = service_->control("POST", "/wait", {{"parked", 1}, {"path", "*"}, {"limitMs", 60000}});
  // Taking the fault away does not let the parked request go, which needs a release call. It keeps
  // later steps from being caught by the same fault.
  service_->control("DELETE", "/faults");
  if (!parked.is_object()) fail(step, "no request was parked on " + step.words[0] + " " + step.words[1]);
}

void ScenarioWorld::release(const ScenarioStep& step) {
  if (!heldRun_) return fail(step, "no run is held");
  if (!step.words.empty() && (step.words.size() != 2 || step.words[0] != "expect"))
    return fail(step, "release takes [expect KIND]");
  service_->control("POST", "/release", Json::object());
  const auto status = heldRun_->waitStatus(kProcessLimitMs);
  if (!status) heldRun_->kill();
  // Makes room for the next park-on, also when the outcome below turns out wrong. The log stays
  // readable, since heldLog_ keeps its path.
  heldRun_.reset();
  const std::string output = readText(heldLog_);
  // A run over its limit stays "timed out" even if its log holds an outcome, and one that printed
  // none keeps the empty text. Neither equals "none".
  std::string outcome = status ? "" : "timed out";
  if (const auto at = output.rfind("outcome: "); status && at != std::string::npos)
    outcome = output.substr(at + 9, output.find('\n', at) - at - 9);
  events_.push_back(std::to_string(step.line) + " " + step.actor + " released: " + outcome);
  const std::string expected = step.words.empty() ? "none" : step.words[1];
  if (outcome != expected) fail(step, "the held run ended with " + outcome + ", not " + expected + ":\n" + output);
}

// "move-in-app FILE TITLE": the app's move action puts the file into the
// album of that title, and the engine notes the move. "delete-album-in-app
// TITLE": the app's deletion of that album, which the engine sends as one.
void ScenarioWorld::actInApp(const ScenarioStep& step) {
  const std::string& device = step.actor;
  ensureSignedIn(device);
  // Uses command() and not runCommand(), so the action runs without the device's wrappers. The
  // model is not changed: after delete-album-in-app the writes still count, and checkNoLoss wants
  // their bytes in the trash or in an album.
  std::vector<std::string> argv = command(device, 0);
  const bool move = step.verb == "move-in-app";
  if (move) {
    argv.insert(argv.end(), {"move", (albums(device) / decodePath(step.words[0])).string(), step.words[1]});
  } else {
    argv.insert(argv.end(), {"delete-album", step.words[0]});
  }
  const fs::path log = root_ / (device + "-" + std::to_string(++processes_) + (move ? "-move.log" : "-delete.log"));
  DeviceProcess process(argv, environment(), log.string());
  const auto status = process.waitStatus(kProcessLimitMs);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    fail(step, std::string(move ? "the move" : "the deletion") + " failed: " + readText(log));
}

// Asked anew each time, because a sync in between changes the rows. Deleted rows may be among
// them, so lookups by title or name ask live().
Json ScenarioWorld::library() {
  return service_->control("GET", "/sync/library?email=" + email_);
}

// Gives the first live album of that title, so a deleted one with the same title is passed over.
// No match gives an empty id, which callers report as no such album.
std::string ScenarioWorld::albumIdOf(const Json& rows, const std::string& title) {
  if (!rows.is_object()) return {};
  for (const Json& album : rows["albums"]) {
    if (live(album) && album.value("title", "") == title) return album.value("clientAlbumId", "");
  }
  return {};
}

// "Summer/one%20two.jpg" is split at the first slash: the title is taken as written, and only the
// file name is decoded.
std::string ScenarioWorld::mediaIdOf(const Json& rows, const std::string& place) {
  const auto slash = place.find('/');
  if (slash == std::string::npos || !rows.is_object()) return {};
  const std::string albumId = albumIdOf(rows, place.substr(0, slash));
  const std::string name = decodePath(place.substr(slash + 1));
  for (const Json& media : rows["media"]) {
    if (live(media) && media["clientAlbumId"] == albumId && media["originalFilename"] == name)
      return media.value("clientMediaId", "");
  }
  return {};
}

void ScenarioWorld::serviceStep(const ScenarioStep& step) {
  const auto& words = step.words;
  if (step.verb == "share" || step.verb == "delete-album") return albumRowStep(step);
  // Each branch leaves the service's reply here, and null counts as refused at the end. A new
  // branch has to set it too, or its step fails.
  Json answer;
  if (step.verb == "fault") {
    // With exceptions off, broken JSON gives a value that is not an object, so it ends in the
    // message below.
    const Json fault = Json::parse(words[0], nullptr, false);
    if (!fault.is_object()) return fail(step, "the fault is not a JSON object");
    answer = service_->control("POST", "/faults", fault);
  } else if (step.verb == "clear-faults") {
    // The faults go first, so that a released request does not meet one again.
    service_->control("DELETE", "/faults");
    answer = service_->control("POST", "/release", Json::object());
  } else if (step.verb == "revoke") {
    // The name is the one ensureSignedIn gave at sign-in. signedIn_ keeps the device, so its next
    // run goes out with the revoked session and not with a new one.
    answer = service_->control("POST", "/sessions/revoke", {{"email", email_}, {"deviceName", "device-" + words[0]}});
  } else if (step.verb == "add-row" || step.verb == "plant-duplicate") {
    const Json rows = library();
    std::string albumId, name, content;
    if (step.verb == "add-row") {
      albumId = albumIdOf(rows, words[0]);
      // Words are split at spaces and cannot be empty, so a pair of quotes stands for a row
      // without a file name.
      name = words[1] == "\"\"" ? std::string() : decodePath(words[1]);
      const std::size_t kib = words.size() > 2 ? std::stoul(words[2]) : 8;
      // The number is the one the row's id gets below, where rows_ is raised, so each added row
      // has bytes of its own.
      const std::string seed = name_ + " service row " + std::to_string(rows_ + 1) + "\n";
      while (content.size() < kib * 1024) content += seed;
      content.resize(kib * 1024);
      // Tells the invariants that these bytes were made by a step; otherwise each device that
      // downloads them would be reported.
      model_.serviceAdded.push_back(sha256Hex(content));
    } else {
      // The same bytes once more in the same album, behind the model's back.
      const std::string id = mediaIdOf(rows, words[0]);
      for (const Json& media : rows["media"]) {
        if (media.value("clientMediaId", "") != id) continue;
        albumId = media.value("clientAlbumId", "");
        name = "planted-" + media.value("originalFilename", "");
        // Only bytes written by writeBytes are found here. A row that came from add-row gives
        // empty content and fails as "no such row".
        content = bytesBySha_[media.value("blobSha256", "")];
      }
      if (content.empty()) return fail(step, "no such row");
    }
    if (albumId.empty()) return fail(step, "the service has no such album");
    // A planted row is not noted in the model, so checkNoDuplicate reports it unless the surplus
    // row is gone by the end.
    answer = service_->control("POST", "/sync/media",
                               {{"email", email_},
                                {"clientMediaId", "row-" + name_ + "-" + std::to_string(++rows_)},
                                {"clientAlbumId", albumId},
                                {"originalFilename", name},
                                {"content", content}});
  } else if (step.verb == "delete-row" || step.verb == "move-row") {
    const Json rows = library();
    const std::string id = mediaIdOf(rows, words[0]);
    if (id.empty()) return fail(step, "the service has no such row");
    Json body = {{"email", email_}, {"clientMediaId", id}};
    if (step.verb == "move-row") {
      body["clientAlbumId"] = albumIdOf(rows, words[1]);
      // Caught here so that the row is not sent to an album without an id.
      if (body["clientAlbumId"] == "") return fail(step, "the service has no such album");
    }
    answer = service_->control("POST", step.verb == "delete-row" ? "/sync/media/delete" : "/sync/media/move", body);
  } else if (step.verb == "delete-rows") {
    // The first COUNT live rows of the album, by file name.
    const Json rows = library();
    const std::string albumId = albumIdOf(rows, words[0]);
    std::vector<std::pair<std::string, std::string>> found;
    for (const Json& media : rows["media"]) {
      if (live(media) && media["clientAlbumId"] == albumId)
        found.emplace_back(media.value("originalFilename", ""), media.value("clientMediaId", ""));
    }
    // By name and then by id, so rows that share a name also go in a fixed order.
    std::sort(found.begin(), found.end());
    const std::size_t count = std::stoul(words[1]);
    // Checked before the first deletion, so a count that is too high leaves the album untouched.
    if (albumId.empty() || found.size() < count) return fail(step, "the album holds fewer rows");
    for (std::size_t at = 0; at < count; ++at) {
      answer =
          service_->control("POST", "/sync/media/delete", {{"email", email_}, {"clientMediaId", found[at].second}});
      // Stops at the first refusal; a later success would overwrite the null and hide it.
      if (answer.is_null()) break;
    }
  } else if (step.verb == "age-tombstones") {
    answer = service_->control("POST", "/sync/tombstones/age-out", {{"olderThanSeconds", 0}});
  } else if (step.verb == "settings") {
    Json settings = Json::parse(words[0], nullptr, false);
    if (!settings.is_object()) return fail(step, "the settings are not a JSON object");
    // Set after parsing, so the settings go to the account of this scenario even when the step
    // names another.
    settings["email"] = email_;
    answer = service_->control("PATCH", "/sync/settings", settings);
  } else if (step.verb == "clock") {
    // minutesOption drops the first character unread, so the sign is checked here. This moves the
    // clock of the service; the "at" of a sync step moves only that of the run.
    if (words[0].size() < 2 || words[0][0] != '+') return fail(step, "the clock moves by +N minutes");
    answer = service_->control("POST", "/clock", {{"advanceSeconds", minutesOption(words[0])}});
  }
  if (answer.is_null()) fail(step, "the service refused the step");
}

// "share TITLE ROLE": the album turns shared with the account in that role
// (owner, collaborator or viewer), as if another member shared it.
// "delete-album TITLE": another device of the account deletes it.
void ScenarioWorld::albumRowStep(const ScenarioStep& step) {
  // The title is compared as written in the scenario, without decoding "%XX".
  const std::string albumId = albumIdOf(library(), step.words[0]);
  if (albumId.empty()) return fail(step, "the service has no such album");
  if (step.verb == "delete-album") {
    if (service_->control("POST", "/sync/albums/delete", {{"email", email_}, {"clientAlbumId", albumId}}).is_null())
      fail(step, "the service refused the step");
    return;
  }
  const Json answer = service_->control(
      "POST", "/sync/albums/share",
      {{"email", email_}, {"clientAlbumId", albumId}, {"title", step.words[0]}, {"role", step.words[1]}});
  if (answer.is_null()) fail(step, "the service refused the step");
}

void ScenarioWorld::expectRequests(const ScenarioStep& step) {
  const std::string& method = step.words[0];
  const std::string& pattern = step.words[1];
  const long wanted = std::stol(step.words[2]);
  const auto requests = service_->requests();
  long seen = 0;
  for (std::size_t at = mark_; at < requests.size(); ++at) {
    const auto& request = requests[at];
    // Requests without an API path are matched by their plain path.
    const std::string path = request.apiPath.empty() ? request.path : request.apiPath;
    if ((method == "*" || request.method == method) && test_service::globMatches(pattern, path)) ++seen;
  }
  // The number has to be met exactly, so "expect requests DELETE * 0" states that nothing was
  // deleted since the mark.
  if (seen != wanted)
    fail(step, std::to_string(seen) + " requests " + method + " " + pattern + " since the mark, not " +
                   std::to_string(wanted));
}

// A reconcile walks the whole manifest: its first page asks for no change
// since a time and continues after no row. A device's first run walks it
// too, so a mark after that counts reconciles only.
void ScenarioWorld::expectReconciles(const ScenarioStep& step) {
  const long most = std::stol(step.words[0]);
  const auto requests = service_->requests();
  long walks = 0;
  for (std::size_t at = mark_; at < requests.size(); ++at) {
    const auto& request = requests[at];
    if (request.method != "GET" || request.apiPath != "/sync/manifest") continue;
    // The added "&" lets the first parameter match like the others: "afterId=7" becomes
    // "&afterId=7". It also keeps a longer name that merely ends in "afterId" from matching.
    const std::string query = "&" + request.query;
    if (query.find("&updatedSince=") == std::string::npos && query.find("&afterId=") == std::string::npos &&
        query.find("&afterUpdatedAt=") == std::string::npos)
      ++walks;
  }
  if (walks > most) fail(step, std::to_string(walks) + " reconciles since the mark, more than " + std::to_string(most));
}

// Lists the live media rows in the form of a device's listing, sorted. If the library cannot be
// read the list is empty.
std::vector<ListedFile> ScenarioWorld::serviceListing() {
  std::vector<ListedFile> listed;
  const Json rows = library();
  if (!rows.is_object()) return listed;
  std::map<std::string, std::string> titles;
  // Deleted albums are included, so a live row still gets the title of an album that is gone.
  for (const Json& album : rows["albums"]) titles[album.value("clientAlbumId", "")] = album.value("title", "");
  for (const Json& media : rows["media"]) {
    if (!live(media)) continue;
    // value() falls back only when the key is absent and throws on a null, so fields that may be
    // null are tested first. A row without an album gets an empty title.
    const std::string albumId = media["clientAlbumId"].is_string() ? media["clientAlbumId"].get<std::string>() : "";
    listed.push_back({titles[albumId], media.value("originalFilename", ""),
                      media["blobSha256"].is_string() ? media["blobSha256"].get<std::string>() : ""});
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

DeviceViews ScenarioWorld::devices() {
  DeviceViews views;
  for (const std::string& device : used_) {
    DeviceView view;
    const Json dumped = dump(device);
    // If the dump failed the view stays empty and its box counts as not opening, which
    // checkHygiene reports; the search for leftovers below still runs.
    if (dumped.is_object()) {
      view.boxOpens = dumped["records"].value("persistenceAvailable", false);
      for (const Json& album : dumped["albums"]) {
        for (const Json& file : album["files"]) {
          view.files.push_back({album.value("title", ""), file.value("path", ""),
                                file["sha256"].is_string() ? file["sha256"].get<std::string>() : ""});
        }
      }
      for (const Json& item : dumped["trash"])
        view.trashSha256.push_back(item["sha256"].is_string() ? item["sha256"].get<std::string>() : "");
    }
    std::sort(view.files.begin(), view.files.end());
    // The home is searched on disk, because the dump is not asked about files that were left
    // behind.
    std::error_code error;
    for (fs::recursive_directory_iterator it(home(device), error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      const std::string parent = it->path().parent_path().filename().string();
      // Temporary siblings of files the engine writes into the albums; the
      // app's own settings files are not the engine's.
      const bool inAlbums = it->path().string().starts_with(albums(device).string());
      // A hidden name such as ".one.jpg.tmp-1" counts only inside the albums; the ".lumarex-"
      // names count anywhere in the home.
      const bool temporary = (name.starts_with(".lumarex-") && name.find("tmp") != std::string::npos) ||
                             (inAlbums && name.starts_with(".") && name.find(".tmp-") != std::string::npos);
      // Each regular file directly in a sync_downloads folder counts as left over, whatever its
      // name; the folder itself may stay.
      if (temporary || (parent == "sync_downloads" && it->is_regular_file()))
        view.leftovers.push_back(it->path().lexically_relative(home(device)).string());
    }
    views[device] = std::move(view);
  }
  return views;
}

void ScenarioWorld::finish() {
  if (!ready()) return;
  // Faults and parked requests of the scenario must not reach into the runs below, which show
  // where the devices end up undisturbed.
  service_->control("DELETE", "/faults");
  service_->control("POST", "/release", Json::object());
  DeviceViews views;
  std::vector<ListedFile> service;
  std::vector<std::string> differences;
  // One round is often not enough: what b uploads after a has run reaches a only in the next. The
  // loop ends as soon as the listings agree.
  for (int round = 0; round < kConvergenceRounds; ++round) {
    for (const std::string& device : used_) {
      // Each round runs 30 minutes later than the one before, so round 2 is at 3600 seconds. An
      // outcome other than "none" is accepted here; only a run without one is a failure.
      const SyncRun run = runSync(device, round * 30 * 60, {});
      if (run.outcome.empty() || run.outcome == "timed out")
        failures_.push_back("convergence: " + device + " gave no outcome:\n" + run.output);
    }
    views = devices();
    service = serviceListing();
    differences = listingDifferences(views, service);
    if (differences.empty()) break;
  }
  // The checks look at the last round and run even when differences remain. Those are no failure
  // here but go into the end state.
  for (const std::string& problem : checkNoLoss(model_, views, service)) failures_.push_back("no loss: " + problem);
  for (const std::string& problem : checkNoDuplicate(model_, service)) failures_.push_back("no duplicate: " + problem);
  for (const std::string& problem : checkHygiene(views)) failures_.push_back("hygiene: " + problem);

  // What the golden keeps: differences left (allowed only when listed
  // there), every deletion the service received, and the end state.
  const Json rows = library();
  // Names for the ids in the deletion requests. Rows are taken whether live or not, because the
  // ones looked up below are mostly deleted.
  std::map<std::string, std::string> names;
  std::map<std::string, std::string> titles;
  if (rows.is_object()) {
    for (const Json& album : rows["albums"]) titles[album.value("clientAlbumId", "")] = album.value("title", "");
    for (const Json& media : rows["media"]) {
      const std::string albumId = media["clientAlbumId"].is_string() ? media["clientAlbumId"].get<std::string>() : "";
      names[media.value("clientMediaId", "")] = titles[albumId] + "/" + media.value("originalFilename", "");
    }
  }
  endState_.clear();
  endState_.push_back("deletions:");
  for (const auto& request : service_->requests()) {
    // Steps delete rows on the service by POST, so what is listed here was asked for by a device.
    // The order is that in which the service received them.
    if (request.method != "DELETE" || !request.apiPath.starts_with("/sync/")) continue;
    // The id is the last part of the path: "/sync/media/row-x-3" gives "row-x-3". An id without a
    // row gives an empty name.
    const std::string id = request.apiPath.substr(request.apiPath.rfind('/') + 1);
    const bool album = request.apiPath.starts_with("/sync/albums/");
    endState_.push_back("  " + std::string(album ? "album " + titles[id] : "media " + names[id]));
  }
  endState_.push_back("service:");
  for (const ListedFile& file : service)
    endState_.push_back("  " + file.album + "/" + file.name + " " + shortSha(file.sha256));
  for (const auto& [device, view] : views) {
    endState_.push_back("trash " + device + ":");
    std::vector<std::string> trash = view.trashSha256;
    // Sorted, so the golden does not depend on the order in which the dump lists the trash.
    std::sort(trash.begin(), trash.end());
    for (const std::string& sha : trash) endState_.push_back("  " + shortSha(sha));
  }
  endState_.push_back("differences:");
  for (const std::string& difference : differences) endState_.push_back("  " + difference);
}

// The events of the steps, then the end state that finish() left. Written bytes depend only on the
// scenario's name, the device, the path and a counter, so their short hashes are the same in every
// run. Events begin with the place of their step in the script, so a line added above changes the
// golden.
std::string ScenarioWorld::golden() const {
  std::string text = "runs:\n";
  for (const std::string& event : events_) text += "  " + event + "\n";
  for (const std::string& line : endState_) text += line + "\n";
  return text;
}

}  // namespace lumarex::testing
