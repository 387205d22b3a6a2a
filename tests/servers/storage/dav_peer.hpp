#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "servers/storage/peer_folder.hpp"
#include "servers/storage/peer_process.hpp"

namespace lumarex::testing {

// What the three WebDAV test servers share: Basic authorization for one
// user from one htpasswd file (made with `htpasswd -i -m`, the password on
// standard input), the served folder files() under the fixture folder, and
// a file size limit. Options that change a server restart it on its port.
class DavPeer {
 public:
  virtual ~DavPeer();
  DavPeer(const DavPeer&) = delete;
  DavPeer& operator=(const DavPeer&) = delete;

  // "apache", "nginx" or "rclone".
  virtual std::string name() const = 0;
  // The served root, ending in "/".
  virtual std::string url() const;
  int port() const { return port_; }
  pid_t pid() const { return process_ ? process_->pid() : -1; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  std::filesystem::path files() const { return folder_.path() / "root"; }
  const PeerFolder& folder() const { return folder_; }

  // Writes the password file for `password` and restarts the server, so that
  // every server takes it at once.
  void restartWithPassword(const std::string& password);
  // RLIMIT_FSIZE for the server (nullopt: none); restarts it.
  void fileSizeLimit(std::optional<std::uint64_t> bytes);

  std::string describe() const;
  void stop();

 protected:
  explicit DavPeer(const std::string& name);
  // Starts the server (on `port_` when it is set, else on a new port).
  virtual void start() = 0;
  void restart();
  void writePasswordFile(const std::string& password);

  PeerFolder folder_;
  std::string user_ = "storage";
  std::string password_;
  int port_ = 0;
  std::optional<std::uint64_t> fileSizeLimit_;
  std::unique_ptr<PeerProcess> process_;
};

}  // namespace lumarex::testing
