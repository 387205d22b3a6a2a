#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "servers/storage/peer_user.hpp"

namespace lumarex::testing {

// One peer's fixture folder under /tmp, removed with it: the peer's
// configuration, keys, logs and served files, plus a HOME and XDG_* folders
// of its own, so that no peer reads the developer's ~/.ssh, keyring or
// rclone configuration.
class PeerFolder {
 public:
  // `name` shows in the folder's name ("lumarex-sshd-XXXXXX").
  PeerFolder(const std::string& name, PeerUser user);
  ~PeerFolder();
  PeerFolder(const PeerFolder&) = delete;
  PeerFolder& operator=(const PeerFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path home() const { return path_ / "home"; }
  const PeerUser& user() const { return user_; }

  // Makes a folder (and its parents) inside, owned by the peer's user.
  std::filesystem::path makeFolder(const std::filesystem::path& relative) const;
  // Writes a file inside with mode 0600, owned by the peer's user.
  std::filesystem::path writeFile(const std::filesystem::path& relative, const std::string& content) const;
  // Hands everything inside to the peer's user (after files were made by
  // other programs run as this process).
  void handOver() const;

  // The whole environment a peer starts with: a fixed PATH, the folder's
  // HOME, XDG_* folders and TMPDIR, and nothing of this process's.
  std::vector<std::pair<std::string, std::string>> environment() const;

 private:
  std::filesystem::path path_;
  PeerUser user_;
};

}  // namespace lumarex::testing
