/*
 * Chooses the user the peers run as: nobody when this process is root, else the current user.
 * prefix() and own() act on that choice, and both do nothing unless dropped is set.
 */
#include "servers/storage/peer_user.hpp"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace lumarex::testing {

namespace fs = std::filesystem;

PeerUser PeerUser::forThisProcess() {
  PeerUser user;
  if (geteuid() == 0) {
    // The result points to storage that a later lookup may overwrite, so its values are copied at
    // once.
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) throw std::runtime_error("running as root, but there is no user nobody to run the peers as");
    user.name = "nobody";
    user.uid = nobody->pw_uid;
    user.gid = nobody->pw_gid;
    user.dropped = true;
    return user;
  }
  const passwd* self = getpwuid(geteuid());
  if (!self) throw std::runtime_error("this process's user has no name");
  user.name = self->pw_name;
  user.uid = self->pw_uid;
  user.gid = self->pw_gid;
  return user;
}

std::vector<std::string> PeerUser::prefix() const {
  if (!dropped) return {};
  // PeerProcess inserts further options before the last word, so "--" must stay at the end.
  return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
}

void PeerUser::own(const std::string& path) const {
  if (!dropped) return;
  auto chownOne = [&](const fs::path& one) {
    // lchown changes a symbolic link itself, not the file it points to.
    if (lchown(one.c_str(), uid, gid) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot hand " + one.string() + " to " + name);
  };
  chownOne(path);
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path)) chownOne(entry.path());
}

}  // namespace lumarex::testing
