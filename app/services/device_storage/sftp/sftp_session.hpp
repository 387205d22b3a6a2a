#pragma once

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/device_storage/sftp/sftp_address.hpp"
#include "services/sync/sync_transfer_limits.hpp"

namespace lumarex {

// What the server showed as its host key during the key exchange.
struct SftpHostKeySeen {
  std::string type;         // "ssh-ed25519"
  std::string fingerprint;  // "SHA256:" and the unpadded Base64 digest
  bool operator==(const SftpHostKeySeen&) const = default;
};

// What a stat answered.
struct SftpStat {
  std::uint64_t size = 0;
  bool directory = false;
};

// One SSH connection with its SFTP channel, driven by blocking libssh calls.
// Everything but `shutdownSocket` runs on the transport's one worker thread
// (a libssh session is not thread-safe); the transport and its worker share
// this object, and the worker never sees the transport itself.
//
// Failures: an SFTP status reply is an SftpStorageException with the
// server's message (404 for no such file); anything else under an
// operation is an SshClientFailure (socket), after which the connection
// counts as lost.
class SftpSession {
 public:
  SftpSession() = default;
  ~SftpSession();
  SftpSession(const SftpSession&) = delete;
  SftpSession& operator=(const SftpSession&) = delete;

  // Any thread: ends the socket under the client, so whatever it waits for
  // fails at once, and wakes a paced transfer that waits. Also ends a
  // connection that is being handed over.
  void shutdownSocket();
  // Any thread: as shutdownSocket, and no connection is made from now on.
  void closeForGood();

  // Reads the private key (passphrase: `passphrase`, none when empty).
  // SftpStorageException "The private key could not be read…" on failure.
  void importKey(const std::string& pemText, const std::string& passphrase);
  // Takes `fd` (a connected TCP socket; this object closes it) and runs the
  // key exchange. The user's SSH set-up plays no part: no configuration
  // file, no known_hosts, no agent.
  SftpHostKeySeen handshake(int fd, const std::string& host, int port, const std::string& user);
  // Signs in with the imported key, or else with the password; a key never
  // falls back to the password.
  void signIn(const std::string& password);
  void openSubsystem();
  // An SFTP channel on a live SSH connection.
  bool connected() const;
  // Frees the channel and the connection; forgets the key.
  void drop();

  // The operations (paths as the server takes them).
  std::optional<SftpStat> stat(const std::string& path);
  void makeFolders(const std::vector<std::string>& folders, std::set<std::string>& made);
  void remove(const std::string& path, bool missingIsFine);
  void removeFolder(const std::string& path);
  // Writes up to `size` bytes of `source` to `partPath` (created,
  // truncated) in `writeSize` writes, paced by `limits`, then moves it to
  // `path` once its stored size is `size`.
  void upload(const std::filesystem::path& source, std::uint64_t size, const std::string& path,
              const std::string& partPath, const SyncTransferLimits& limits, std::size_t writeSize,
              const std::function<void()>& onActivity);
  // Copies `path` into the local file (replaced), reads pipelined, paced.
  void download(const std::string& path, const std::filesystem::path& localPath, const SyncTransferLimits& limits,
                const std::function<void()>& onActivity);
  // At most `limit` bytes from the start of the file; none when missing.
  std::optional<std::string> readHead(const std::string& path, std::size_t limit);
  // Writes `bytes` to `path` in place (created, truncated).
  void writeFile(const std::string& path, const std::string& bytes);

  // The folders this transport has made sure exist, for as long as it
  // lives: kept across connections, emptied when an upload meets a missing
  // folder.
  std::set<std::string> createdFolders;

  // How the last upload's replace went: "posix-rename" or "fsync+rename"
  // or "rename" (for tests and the benchmark).
  std::string lastReplace() const { return lastReplace_; }

  static constexpr std::size_t kWriteSize = 128 * 1024;
  static constexpr std::uint32_t kReadSize = 64 * 1024;
  static constexpr int kReadsInFlight = 16;

 private:
  // The failure the last libssh call left: a status reply or a lost
  // connection (then the connection counts as lost).
  std::exception_ptr failure();
  [[noreturn]] void fail();
  void replace(const std::string& partPath, const std::string& path);
  void lost();
  // Waits on the worker for `wait`, or less when the socket is shut down.
  void pause(std::chrono::milliseconds wait);
  bool aborted();

  ssh_session ssh_ = nullptr;
  sftp_session sftp_ = nullptr;
  ssh_key key_ = nullptr;
  bool lost_ = false;
  std::string lastReplace_;

  std::mutex mutex_;
  std::condition_variable wake_;
  // Our own descriptor of the socket libssh uses (libssh has a duplicate):
  // shut down from any thread, closed only on the worker under the mutex.
  int ownFd_ = -1;
  bool aborted_ = false;
  bool closed_ = false;
};

}  // namespace lumarex
