#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "servers/storage/peer_folder.hpp"
#include "servers/storage/peer_process.hpp"
#include "servers/storage/ssh_keys.hpp"

namespace lumarex::testing {

// The SFTP server that fails on command (sftp_fault_server.py, on
// python3-asyncssh): one user who signs in by password or by key, its
// login folder inside the fixture folder (so "~" and empty roots land in
// loginFolder()), and the commands below, each answered by the server
// before the call returns.
class AsyncSshPeer {
 public:
  AsyncSshPeer();
  ~AsyncSshPeer();
  AsyncSshPeer(const AsyncSshPeer&) = delete;
  AsyncSshPeer& operator=(const AsyncSshPeer&) = delete;

  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  std::filesystem::path loginFolder() const { return folder_.home(); }
  const PeerFolder& folder() const { return folder_; }
  const HostKey& hostKey() const { return hostKey_; }
  std::string knownHosts() const { return knownHostsLine(hostKey_, port_) + "\n"; }

  // Client keys allowed to sign in, replacing the list.
  void authorizedKeys(const std::vector<std::string>& publicKeys);

  // Closes every session and refuses sign-in from then on.
  void revoke();
  // The next `operation` request ("open", "write", "stat", ... or "any")
  // fails with this SFTP status code and message.
  void failNext(const std::string& operation, int code, const std::string& message);
  // Every file keeps at most `bytes`; writes past them are answered as done.
  void shortWrite(std::uint64_t bytes);
  // After `bytes` more bytes read or written, reads and writes get no answer.
  void stallAfter(std::uint64_t bytes);
  // After `bytes` more bytes written, writes fail with status 4.
  void enospcAfter(std::uint64_t bytes);
  // Cuts every connection at once.
  void drop();
  // RLIMIT_FSIZE of the running server (nullopt: none); the port stays.
  void fileSizeLimit(std::optional<std::uint64_t> bytes);

  std::string describe() const;
  void stop();

 private:
  void command(const std::string& line);
  std::optional<std::string> readLine(int fd, std::chrono::milliseconds wait);

  PeerFolder folder_;
  std::string user_ = "storage";
  std::string password_;
  HostKey hostKey_;
  int port_ = 0;
  std::string pending_;
  std::unique_ptr<PeerProcess> process_;
};

// A random password for a test peer (hex, 24 characters).
std::string randomPeerPassword();

}  // namespace lumarex::testing
