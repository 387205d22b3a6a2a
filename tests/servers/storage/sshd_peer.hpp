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

// OpenSSH's sshd on 127.0.0.1 for SFTP tests, unprivileged: it signs in
// only the user it runs as (nobody under root, else the developer), by key
// only (an unprivileged sshd cannot check passwords), and serves SFTP with
// internal-sftp. Storage roots are absolute paths under files(): the
// login folder differs between those two users. Its configuration is
// checked with `sshd -t` before every start; options that change it restart
// it on the same port.
class SshdPeer {
 public:
  explicit SshdPeer(const PortPicker& pick = freeLoopbackPort);
  ~SshdPeer();
  SshdPeer(const SshdPeer&) = delete;
  SshdPeer& operator=(const SshdPeer&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return process_ ? process_->pid() : -1; }
  const std::string& user() const { return folder_.user().name; }
  const PeerFolder& folder() const { return folder_; }
  // An absolute folder the login user may write: where tests put roots.
  std::filesystem::path files() const { return folder_.path() / "files"; }
  const HostKeys& hostKeys() const { return hostKeys_; }
  // The known_hosts lines of both current host keys.
  std::string knownHosts() const;

  // Client keys allowed to sign in (their public lines), replacing the list.
  void authorizedKeys(const std::vector<std::string>& publicKeys);
  // New host keys, made now, for restartWithHostKey.
  HostKeys newHostKeys();
  // Restarts with other host keys on the same port.
  void restartWithHostKey(const HostKeys& keys);
  // Ends every signed-in connection; the server stays.
  void killSessions();
  // The number of connection processes now.
  int sessions() const;
  // Restarts with these settings on the same port.
  void loginGraceTime(std::chrono::seconds seconds);
  void ciphers(const std::vector<std::string>& names);
  void fileSizeLimit(std::optional<std::uint64_t> bytes);
  // How many sign-in requests the server has seen ("userauth-request" lines
  // of its log, over every restart).
  int authAttempts() const;
  std::string log() const;

  std::string describe() const;
  void stop();

 private:
  std::string config() const;
  void start(const PortPicker& pick);
  void restart();

  PeerFolder folder_;
  HostKeys hostKeys_;
  int generation_ = 0;
  int port_ = 0;
  std::optional<std::chrono::seconds> loginGraceTime_;
  std::vector<std::string> ciphers_;
  std::optional<std::uint64_t> fileSizeLimit_;
  std::unique_ptr<PeerProcess> process_;
};

}  // namespace lumarex::testing
