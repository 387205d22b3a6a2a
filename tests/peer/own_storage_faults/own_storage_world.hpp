#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/own_storage/device_storage_credentials.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "servers/storage/apache_dav_peer.hpp"
#include "servers/storage/ssh_keys.hpp"
#include "servers/storage/sshd_peer.hpp"
#include "service/test_service.hpp"
#include "support/stall_relay.hpp"

namespace lumarex::testing {

// One lumarex-sync process, both output streams in a log file. Ended with
// SIGKILL to its own id when still running as it goes.
class SyncProcess {
 public:
  SyncProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::filesystem::path& log);
  ~SyncProcess();
  SyncProcess(const SyncProcess&) = delete;
  SyncProcess& operator=(const SyncProcess&) = delete;

  // The wait status once it ended; none while it still runs after `limitMs`.
  std::optional<int> wait(int limitMs);
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path log_;
};

// What a run of `run-until-idle` ended with.
struct SyncRun {
  int code = -1;
  // The outcome line's word ("none", "own_storage_credentials_rejected" …);
  // "timed out" when the process did not end in time.
  std::string outcome;
  std::string output;
};

// The storage server of a world, reached through a relay that can freeze
// or count the bytes of its connections.
enum class StorageServer { sshd, apache };
std::string nameOf(StorageServer server);

// Two devices (homes "a" and "b") of one account on the loopback service,
// their session and own-storage credentials in one real keyring (each under
// its own installation id, as two data folders of one user), and the
// account's storage on a real SFTP or WebDAV server on loopback. Devices run
// `lumarex-sync` with a stall limit of 2 s.
class OwnStorageWorld {
 public:
  OwnStorageWorld(StorageServer server, std::filesystem::path root);
  ~OwnStorageWorld();
  OwnStorageWorld(const OwnStorageWorld&) = delete;
  OwnStorageWorld& operator=(const OwnStorageWorld&) = delete;

  // Signs both devices in, saves their credentials, writes the location
  // marker and records the storage at the service. Empty when all went
  // well, else what failed.
  std::string setUp();

  std::filesystem::path albums(const std::string& device) const;
  // Writes `size` bytes no other write makes to the device's album folder;
  // answers their SHA-256.
  std::string addFile(const std::string& device, const std::string& path, std::size_t size);

  // Runs `run-until-idle` to its end (at most a minute), under the wrappers
  // given (prlimit …) and with more options (--clock-offset …) in front of
  // the command.
  SyncRun run(const std::string& device, const std::vector<std::string>& wrappers = {},
              const std::vector<std::string>& options = {});
  // A run an hour on, when the waits after failed tries are over.
  SyncRun runLater(const std::string& device) { return run(device, {}, {"--clock-offset", "3600"}); }
  // Starts a run and leaves it going.
  std::unique_ptr<SyncProcess> startRun(const std::string& device);
  SyncRun finish(SyncProcess& process);
  nlohmann::ordered_json dump(const std::string& device);

  // The storage's folder on the server, and its regular files by path below
  // it with their SHA-256.
  std::filesystem::path storageRoot() const;
  std::map<std::string, std::string> storageFiles() const;
  // The object keys the service counts as uploaded, with their SHA-256.
  std::map<std::string, std::string> completedObjects();
  std::int64_t userId() const { return userId_; }
  std::string locationId() const { return locationId_; }

  test_service::TestService& service() { return *service_; }
  SecretServicePeer& keyring() { return *keyring_; }
  StallRelay& relay() { return *relay_; }
  SshdPeer& sshd() { return *sshd_; }
  ApacheDavPeer& apache() { return *apache_; }
  const ClientKey& clientKey() const { return key_; }
  // Stops the server and every session it serves, and resets the
  // connections through the relay; serverUp() starts it again on the same
  // port.
  void serverDown();
  void serverUp();

  // The failures of the checks every case ends with: no file in an album
  // that is not whole (each is one of the bytes written), no staging file
  // on the server or in a device's folders, every object the service counts
  // as uploaded holding its bytes. Empty when all hold.
  // `abandoned`: also the staging files and objects of uploads the service
  // no longer waits for.
  std::vector<std::string> cleanState(bool abandoned = true);
  // Runs both devices until their albums hold the same files: every file
  // written (and kept) once on each. Failures as above; the runs are an
  // hour on, when every wait after a failed try is over.
  std::vector<std::string> converge(bool abandoned = true);

  const DeviceStorageCredentials& credentials() const { return credentials_; }
  // Removes the device's own-storage record from the keyring, as the
  // settings' "forget" does; the session stays.
  void forgetCredentials(const std::string& device);
  // Writes the device's own-storage record (and, the first time, the
  // location marker). Empty when it went well, else what failed.
  std::string saveCredentials(const std::string& device);

 private:
  std::filesystem::path home(const std::string& device) const { return root_ / ("home-" + device); }
  std::string installId(const std::string& device) const;
  std::map<std::string, std::string> environment() const;
  std::vector<std::string> command(const std::string& device) const;
  std::string signIn(const std::string& device);

  StorageServer server_;
  std::filesystem::path root_;
  std::unique_ptr<test_service::TestService> service_;
  std::unique_ptr<SecretServicePeer> keyring_;
  std::unique_ptr<SshdPeer> sshd_;
  std::unique_ptr<ApacheDavPeer> apache_;
  std::unique_ptr<StallRelay> relay_;
  std::filesystem::path storageCa_;
  ClientKey key_;
  DeviceStorageCredentials credentials_;
  std::int64_t userId_ = 0;
  std::string locationId_;
  int processes_ = 0;
  // Every file written, by SHA-256, with the album path it was written to.
  std::map<std::string, std::string> written_;
};

}  // namespace lumarex::testing
