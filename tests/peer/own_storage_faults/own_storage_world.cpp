/*
 * Sets up two devices of one account against a real SFTP or WebDAV server and judges what their
 * sync runs leave behind. The constructor starts the service, the keyring and the storage server
 * with a relay in front of it; setUp() has to follow before any run, since it creates the account,
 * signs the devices in and saves their credentials. Sign-ins, runs and dumps are child processes,
 * and their log files are read back for the result. addFile() records each checksum in `written_`,
 * and cleanState() and converge() hold the albums, the server's folder and the service's library
 * against that record and each other.
 */
#include "own_storage_world.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "service/own_storage_state.hpp"
#include "service/service_state.hpp"
#include "service/sync_state.hpp"
#include "services/device_storage/device_storage_transport.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"
#include "services/device_storage/keyring_device_storage_access.hpp"
#include "services/device_storage/secure_device_storage_credential_store.hpp"
#include "services/http/storage_url.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "services/sync/local_sync_file_access.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kEmail = "own-storage@example.com";
constexpr const char* kPassword = "own storage faults 1";
// Bounds sign-ins, runs and dumps alike. finish() reports a run that exceeds it as "timed out";
// the process itself goes on until its SyncProcess is destroyed.
constexpr int kProcessLimitMs = 60'000;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Without a digest the answer is a word that can equal no hex checksum, so a comparison with a
// recorded one fails and the file shows up as a failure.
std::string shaOf(const fs::path& path) {
  return sha256HexNow(path.string()).value_or("unreadable");
}

// Takes the last outcome line, as log lines share the file. With "outcome: none\n" starting at 20
// the newline is at 33, and 33 - 20 - 9 leaves the 4 characters of "none". Empty when the process
// printed no such line.
std::string outcomeOf(const std::string& output) {
  const auto at = output.rfind("outcome: ");
  if (at == std::string::npos) return {};
  const auto end = output.find('\n', at);
  return output.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

// Names of staging files in the device's folders or on the server, held
// while a transfer is under way and never after it (the engine's downloads
// are staged in the cache's "sync_downloads" besides).
bool stagingName(const std::string& name) {
  // ".part" counts only as an ending, the other marks anywhere: "a.jpg.part" and "a.jpg.tmp-7"
  // match, "a.parts.jpg" does not.
  return name.ends_with(".part") || name.find(".partial") != std::string::npos ||
         name.find(".download") != std::string::npos || name.find(".tmp") != std::string::npos;
}

}  // namespace

SyncProcess::SyncProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const fs::path& log)
    : log_(log) {
  std::vector<std::string> pairs;
  for (const auto& [name, value] : env) pairs.push_back(name + "=" + value);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  // The pointers are taken only now that `pairs` is complete: growing it later could move the
  // strings and leave these dangling.
  for (std::string& pair : pairs) environment.push_back(pair.data());
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in the order they were added, so descriptor 1 is already the log when 2 is
  // made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // A failed spawn leaves -1, for which wait() answers none at once and the destructor does
  // nothing.
  if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environment.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

// A known status means wait() has already reaped the child and the system may have given its id to
// another process, so only a child without one is signalled. The waitpid after the kill keeps it
// from staying a zombie.
SyncProcess::~SyncProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

// Polls every 10 ms and keeps the status, because a child can be reaped only once; later calls
// answer the kept value. The child is checked before the clock, so a limit of 0 still notices one
// that has ended. The value is the raw wait status, to be read with WIFEXITED and its like.
std::optional<int> SyncProcess::wait(int limitMs) {
  if (status_ || pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      return status_;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string SyncProcess::output() const {
  return readText(log_);
}

std::string nameOf(StorageServer server) {
  return server == StorageServer::sshd ? "sshd" : "apache";
}

OwnStorageWorld::OwnStorageWorld(StorageServer server, fs::path root) : server_(server), root_(std::move(root)) {
  fs::create_directories(root_ / "service");
  service_ = std::make_unique<test_service::TestService>(test_service::TestServiceOptions{root_ / "service"});
  service_->start();
  keyring_ = std::make_unique<SecretServicePeer>();
  if (server_ == StorageServer::sshd) {
    sshd_ = std::make_unique<SshdPeer>();
    fs::create_directories(root_ / "keys");
    key_ = makeClientKey(root_ / "keys", "id", ClientKeyFormat::openSshEd25519, "key passphrase 7");
    sshd_->authorizedKeys({key_.publicKey});
    // The relay needs the server's port, and the credentials need the relay's: the devices have to
    // connect through the relay, or freezing and resetting connections would not touch them.
    relay_ = std::make_unique<StallRelay>(sshd_->port());
    credentials_ = DeviceStorageCredentials(
        StorageKind::sftp, "sftp://127.0.0.1:" + std::to_string(relay_->port()) + storageRoot().string(), sshd_->user(),
        key_.passphrase, key_.privateText, sshd_->hostKeys().ed25519.fingerprint);
  } else {
    apache_ = std::make_unique<ApacheDavPeer>();
    // Set for this server only; environment() hands it to the devices when it is not empty.
    storageCa_ = apache_->https();
    relay_ = std::make_unique<StallRelay>(apache_->port());
    fs::create_directories(storageRoot());
    apache_->folder().user().own(storageRoot().string());
    credentials_ = DeviceStorageCredentials(StorageKind::webdav,
                                            "https://127.0.0.1:" + std::to_string(relay_->port()) + "/Lumarex/",
                                            apache_->user(), apache_->password(), std::nullopt, std::nullopt);
    // The test's own transport (the marker's write) trusts the same CA.
    ::setenv(kStorageTestCaVariable, storageCa_.c_str(), 1);
  }
}

// The CA variable belongs to the whole test process, so it is removed here, or a later world in
// the same process would inherit it.
OwnStorageWorld::~OwnStorageWorld() {
  if (service_) service_->stop();
  if (server_ == StorageServer::apache) ::unsetenv(kStorageTestCaVariable);
}

// Reads the peer that `server_` selects, so in the constructor it may be called only once that
// peer exists.
fs::path OwnStorageWorld::storageRoot() const {
  return server_ == StorageServer::sshd ? sshd_->files() / "Lumarex" : apache_->files() / "Lumarex";
}

void OwnStorageWorld::serverDown() {
  if (sshd_) {
    // An OpenSSH session runs in a process of its own that can outlive the listener, so the
    // sessions are ended explicitly.
    sshd_->killSessions();
    sshd_->stop();
  } else {
    apache_->stop();
  }
  // What the relay still holds of the server's bytes goes with it.
  relay_->reset();
}

// Passing no limit also means that a file size limit set before the outage does not carry over.
// The relay is left alone: it was built with the server's port and the credentials name the
// relay's, so both ports have to stay the same.
void OwnStorageWorld::serverUp() {
  // Each peer restarts on its port when a setting is given again.
  if (sshd_) {
    sshd_->fileSizeLimit(std::nullopt);
  } else {
    apache_->fileSizeLimit(std::nullopt);
  }
}

fs::path OwnStorageWorld::albums(const std::string& device) const {
  return home(device) / "Pictures" / "Lumarex";
}

// Any name other than "a" gets the second id, so only "a" and "b" are told apart. The preferences
// file and the keyring owner both take the id from here; if they differed, the device would not
// find the record written for it.
std::string OwnStorageWorld::installId(const std::string& device) const {
  return device == "a" ? "0c1d5e7a-31a4-4b57-9a11-6f0e2d8c4a01" : "0c1d5e7a-31a4-4b57-9a11-6f0e2d8c4a02";
}

// This is the child's whole environment: nothing else of the test process reaches it, so a
// variable a device needs has to be added here.
std::map<std::string, std::string> OwnStorageWorld::environment() const {
  std::map<std::string, std::string> env = {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
                                            {"LUMAREX_SERVICE_URL", service_->url()},
                                            {"LUMAREX_SERVICE_CA_FILE", service_->caFile().string()},
                                            {"DBUS_SESSION_BUS_ADDRESS", keyring_->busAddress()},
                                            {"TZ", "UTC"}};
  if (!storageCa_.empty()) env[kStorageTestCaVariable] = storageCa_.string();
  // The app's own log in the device's log file, for a failure's reader.
  env["G_MESSAGES_DEBUG"] = "lumarex";
  return env;
}

// The common front of each device command. Callers append further options first and the subcommand
// with its arguments last.
std::vector<std::string> OwnStorageWorld::command(const std::string& device) const {
  return {LUMAREX_SYNC, "--home", home(device).string(), "--stall-limit", "2"};
}

std::string OwnStorageWorld::signIn(const std::string& device) {
  // The installation's id is known beforehand: the keyring entries the
  // test writes for the device carry it.
  const fs::path support = home(device) / ".local/share/app.lumarex.linux";
  fs::create_directories(support);
  fs::create_directories(albums(device));
  // The stream is a temporary that is flushed and closed at the end of this statement, so the file
  // is complete before the sign-in process starts and reads its installation id.
  std::ofstream(support / "preferences.json")
      << "{\"lumarex.installed\": true, \"lumarex.installId\": \"" << installId(device) << "\"}";
  std::vector<std::string> argv = command(device);
  argv.insert(argv.end(), {"sign-in", kEmail, kPassword, "device-" + device});
  SyncProcess process(argv, environment(), root_ / (device + "-sign-in.log"));
  const auto status = process.wait(kProcessLimitMs);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return "device " + device + " could not sign in: " + process.output();
  return {};
}

namespace {

// The device's own-storage record in the keyring, as its app reads and
// writes it: under the device's installation id, never prompting.
std::unique_ptr<SecureDeviceStorageCredentialStore> credentialStoreOf(const std::string& installId, Timers& timers) {
  const SecretOwner owner{.installId = installId};
  // The lambda carries its own copy of the owner, as the stores ask for it after this function has
  // returned.
  auto ownerOf = [owner]() -> Task<SecretOwner> { co_return owner; };
  SecureDeviceStorageCredentialStore::Services keyring;
  keyring.quiet =
      std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = false, .owner = ownerOf});
  keyring.prompting =
      std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = false, .owner = ownerOf});
  auto preferences = std::make_shared<MemoryPreferencesStore>();
  keyring.preferences = [preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return preferences; };
  // Only a pointer is kept, so the caller's timers have to outlive the store.
  keyring.timers = &timers;
  return std::make_unique<SecureDeviceStorageCredentialStore>(std::move(keyring));
}

}  // namespace

void OwnStorageWorld::forgetCredentials(const std::string& device) {
  GLibTimers timers;
  // The store is a temporary that lives to the end of this statement, which suffices because
  // runUntilComplete drives clear() to its end within it.
  runUntilComplete(credentialStoreOf(installId(device), timers)->clear());
}

std::string OwnStorageWorld::saveCredentials(const std::string& device) {
  // Declared before the store so that it is destroyed after it.
  GLibTimers timers;
  std::unique_ptr<SecureDeviceStorageCredentialStore> kept = credentialStoreOf(installId(device), timers);
  SecureDeviceStorageCredentialStore& store = *kept;
  try {
    // The record is tied to `userId_`, so the account has to exist first; setUp() sees to that.
    runUntilComplete(store.write(credentials_, userId_));
    // The id is obtained once and then kept: device "a" fetches it, while "b", or a device saving
    // again after forgetCredentials(), only writes its record. Both devices thus work with one
    // location.
    if (!locationId_.empty()) return {};
    // The first device writes the location marker, as the settings' save does.
    KeyringDeviceStorageAccess access(KeyringDeviceStorageAccess::Services{
        .credentials = &store,
        .signedInUserId = [this] { return std::optional<std::int64_t>(userId_); },
        .createTransport = createPlatformDeviceStorageTransport,
        .supports = [](StorageKind kind) { return kind != StorageKind::s3; },
    });
    locationId_ = runUntilComplete(access.ensureLocationId(credentials_.kind));
    access.dropTransport();
  } catch (const std::exception& error) {
    return "device " + device + "'s storage could not be set up: " + error.what();
  }
  return {};
}

// The order matters: sign-in needs the account, saving needs the user's id, and the service's
// record comes last because the location id is known only after the first save.
std::string OwnStorageWorld::setUp() {
  userId_ = service_->state()
                .createAccount(test_service::SeededAccount{.email = kEmail, .password = kPassword, .syncEnabled = true})
                .id;
  for (const std::string device : {"a", "b"}) {
    if (std::string failed = signIn(device); !failed.empty()) return failed;
    if (std::string failed = saveCredentials(device); !failed.empty()) return failed;
  }
  const std::string kind = server_ == StorageServer::sshd ? "sftp" : "webdav";
  // Kind and location id go into two places, the account's own-storage configuration and its sync
  // library; they have to agree with each other and with the marker on the server.
  service_->state().with([&](test_service::ServiceData& data) {
    test_service::OwnStorageConfiguration recorded;
    recorded.provider = kind;
    recorded.storageKind = kind;
    recorded.displayHost = "127.0.0.1";
    recorded.verified = true;
    recorded.locationId = locationId_;
    data.area<test_service::OwnStorageState>().configurations[userId_] = recorded;
    test_service::SyncStorage& storage = data.area<test_service::SyncState>().library(userId_).storage;
    storage.ownStorage = true;
    storage.kind = kind;
    storage.configured = true;
    storage.sharing = false;
    storage.locationId = locationId_;
  });
  return {};
}

std::string OwnStorageWorld::addFile(const std::string& device, const std::string& path, std::size_t size) {
  const std::string seed = device + " " + path + " " + std::to_string(written_.size()) + "\n";
  std::string bytes;
  bytes.reserve(size + seed.size());
  // Bytes that differ along the file, so a chunk put at the wrong offset
  // shows in the checksum.
  for (std::size_t block = 0; bytes.size() < size; ++block) bytes += std::to_string(block) + " " + seed;
  // The loop stops at the first block that reaches `size`, so the surplus is cut off here.
  bytes.resize(size);
  const fs::path file = albums(device) / path;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  const std::string sha = shaOf(file);
  // Entries stay for the world's lifetime, so from now on converge() expects these bytes on both
  // devices.
  written_[sha] = path;
  return sha;
}

// `code` stays -1 when the process timed out or was ended by a signal. The outcome is empty when
// it ended without printing one. A timed-out process is not killed here; that is left to its
// owner.
SyncRun OwnStorageWorld::finish(SyncProcess& process) {
  SyncRun run;
  const auto status = process.wait(kProcessLimitMs);
  run.output = process.output();
  run.outcome = status ? outcomeOf(run.output) : "timed out";
  if (status && WIFEXITED(*status)) run.code = WEXITSTATUS(*status);
  return run;
}

std::unique_ptr<SyncProcess> OwnStorageWorld::startRun(const std::string& device) {
  std::vector<std::string> argv = command(device);
  argv.push_back("run-until-idle");
  // The counter gives each process a log of its own ("a-1-run.log", then "b-2-run.log"). Logs are
  // opened for appending and read whole, so a shared name could pass off an earlier run's outcome
  // as this one's.
  return std::make_unique<SyncProcess>(argv, environment(),
                                       root_ / (device + "-" + std::to_string(++processes_) + "-run.log"));
}

SyncRun OwnStorageWorld::run(const std::string& device, const std::vector<std::string>& wrappers,
                             const std::vector<std::string>& options) {
  // The first wrapper, if there is one, becomes the program to spawn, and posix_spawn does not
  // search PATH, so it has to be a path. runLater("a") has none and gives: the sync program,
  // --home, a's home, --stall-limit 2, --clock-offset 3600, run-until-idle.
  std::vector<std::string> argv = wrappers;
  const std::vector<std::string> own = command(device);
  argv.insert(argv.end(), own.begin(), own.end());
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("run-until-idle");
  SyncProcess process(argv, environment(), root_ / (device + "-" + std::to_string(++processes_) + "-run.log"));
  return finish(process);
}

Json OwnStorageWorld::dump(const std::string& device) {
  std::vector<std::string> argv = command(device);
  argv.push_back("dump");
  SyncProcess process(argv, environment(), root_ / (device + "-" + std::to_string(++processes_) + "-dump.log"));
  const auto status = process.wait(kProcessLimitMs);
  const std::string output = process.output();
  // The app's log shares the file with the dump, so text before the first brace is skipped.
  const auto start = output.find('{');
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || start == std::string::npos) return nullptr;
  // With exceptions off, text that does not parse gives a discarded value, whereas a failed or
  // overdue process gives null above; callers have to expect both.
  return Json::parse(output.substr(start), nullptr, false);
}

std::map<std::string, std::string> OwnStorageWorld::storageFiles() const {
  std::map<std::string, std::string> files;
  std::error_code error;
  // The error code ends the walk instead of throwing, so a storage folder that does not exist yet
  // gives an empty map.
  for (fs::recursive_directory_iterator it(storageRoot(), error), end; !error && it != end; it.increment(error)) {
    // Paths below the root with forward slashes are the form of the service's object keys, which
    // cleanState() looks up here.
    if (it->is_regular_file()) files[it->path().lexically_relative(storageRoot()).generic_string()] = shaOf(it->path());
  }
  return files;
}

std::map<std::string, std::string> OwnStorageWorld::completedObjects() {
  return service_->state().with([this](test_service::ServiceData& data) {
    std::map<std::string, std::string> objects;
    for (const auto& [id, row] : data.area<test_service::SyncState>().library(userId_).media) {
      // Rows that are deleted, wait for a new upload or have no key promise no object on the
      // server, so they must not be demanded of it.
      if (row.deletedAt || row.needsReupload || row.objectKey.empty()) continue;
      // A missing checksum becomes an empty string, which no stored file's checksum equals, so
      // cleanState() reports the object.
      objects[row.objectKey] = row.checksumSha256.value_or("");
    }
    return objects;
  });
}

std::vector<std::string> OwnStorageWorld::cleanState(bool abandoned) {
  std::vector<std::string> failures;
  for (const std::string device : {"a", "b"}) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(home(device), error), end; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file()) continue;
      const std::string name = it->path().filename().string();
      // Files in this folder count as staging whatever their name.
      const bool staged = it->path().parent_path().filename() == "sync_downloads";
      if (staged || stagingName(name))
        failures.push_back("device " + device + " keeps a staging file: " + it->path().string());
      const bool inAlbums = it->path().string().starts_with(albums(device).string());
      // Whole means that the checksum is one addFile() recorded; a truncated or mixed-up file has
      // another. Hidden files are exempt from this check, though not from the staging one above.
      if (inAlbums && name.front() != '.' && !written_.contains(shaOf(it->path())))
        failures.push_back("device " + device + " has a file that is not whole: " + it->path().string());
    }
  }
  const std::map<std::string, std::string> stored = storageFiles();
  const std::map<std::string, std::string> completed = completedObjects();
  for (const auto& [path, sha] : stored) {
    // The marker is written at set-up and is no media object, so the service never lists it.
    const bool counted = completed.contains(path) || path == kDeviceStorageMarkerName;
    if (abandoned && !counted && !stagingName(path))
      failures.push_back("the server keeps an object the service does not count: " + path);
    if (!stagingName(path)) continue;
    // Cutting at the last dot gives the object a staging file belongs to: "x.jpg.part" leads to
    // "x.jpg". With `abandoned` false, a staging file is tolerated while its upload is unfinished,
    // but not beside an object already counted as uploaded.
    const bool ofCompleted = completed.contains(path.substr(0, path.rfind('.')));
    if (abandoned || ofCompleted) failures.push_back("the server keeps a staging file: " + path);
  }
  // The opposite direction, checked whatever `abandoned` says: what the service counts has to be
  // there with the recorded bytes.
  for (const auto& [key, sha] : completed) {
    const auto found = stored.find(key);
    if (found == stored.end()) {
      failures.push_back("the service counts " + key + " as uploaded but the server has no such object");
    } else if (found->second != sha) {
      failures.push_back("the object " + key + " holds other bytes than the service recorded");
    }
  }
  return failures;
}

std::vector<std::string> OwnStorageWorld::converge(bool abandoned) {
  std::vector<std::string> failures;
  for (int round = 0; round < 3; ++round) {
    for (const std::string device : {"a", "b"}) {
      const SyncRun done = runLater(device);
      if (done.outcome != "none") failures.push_back("device " + device + " ended with " + done.outcome);
    }
    if (failures.empty()) break;
    // Failures of the first two rounds are forgiven and only the third's are kept. If "b" fails in
    // round 0 and both end with "none" in round 1, the list is empty and the loop ends there.
    if (round < 2) failures.clear();
  }
  // Each file written is on both devices exactly once.
  for (const std::string device : {"a", "b"}) {
    std::map<std::string, int> held;
    std::error_code error;
    for (fs::recursive_directory_iterator it(albums(device), error), end; !error && it != end; it.increment(error)) {
      // Counted by checksum, not by name, so a file that arrives under another name still counts.
      if (it->is_regular_file() && it->path().filename().string().front() != '.') ++held[shaOf(it->path())];
    }
    for (const auto& [sha, path] : written_) {
      const int count = held.contains(sha) ? held[sha] : 0;
      // A count of 0 means the bytes are missing on this device, 2 that they are there twice.
      if (count != 1)
        failures.push_back("device " + device + " holds " + path + " " + std::to_string(count) + " times");
    }
  }
  // Comes after the runs, which have ended or been killed by now, so staging files they left are
  // leftovers and not transfers under way.
  const std::vector<std::string> state = cleanState(abandoned);
  failures.insert(failures.end(), state.begin(), state.end());
  return failures;
}

}  // namespace lumarex::testing
