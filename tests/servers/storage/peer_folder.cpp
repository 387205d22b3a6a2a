/*
 * Builds a throwaway folder tree for one peer and the environment that points into it. The
 * constructor makes the root and its fixed subfolders and hands them to the peer's user;
 * makeFolder and writeFile add to it later with the same ownership, and the destructor deletes it
 * all.
 */
#include "servers/storage/peer_folder.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace lumarex::testing {

namespace fs = std::filesystem;

namespace {

const char* const kFolders[] = {"home", "xdg/config", "xdg/data", "xdg/cache", "xdg/state", "xdg/runtime", "tmp"};

}  // namespace

PeerFolder::PeerFolder(const std::string& name, PeerUser user) : user_(std::move(user)) {
  std::string pattern = "/tmp/lumarex-" + name + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
  path_ = pattern;
  // The peer's user must reach its files when it is not this process's.
  fs::permissions(path_, user_.dropped ? fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec
                                       : fs::perms::owner_all);
  for (const char* folder : kFolders) makeFolder(folder);
  fs::permissions(path_ / "xdg/runtime", fs::perms::owner_all);
  user_.own(path_.string());
}

PeerFolder::~PeerFolder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path PeerFolder::makeFolder(const fs::path& relative) const {
  const fs::path made = path_ / relative;
  fs::create_directories(made);
  // create_directories may have made parents too, so ownership is set from the new folder up to,
  // but not including, path_: "temp/body" covers body, then temp.
  for (fs::path step = made; step != path_ && step.has_parent_path(); step = step.parent_path()) {
    user_.own(step.string());
  }
  return made;
}

fs::path PeerFolder::writeFile(const fs::path& relative, const std::string& content) const {
  const fs::path file = path_ / relative;
  const fs::path temporary = file.string() + ".writing";
  // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write " + file.string());
  // A short write counts as a failure as well.
  const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + file.string());
  // Ownership is set before the rename, so a reader of the final name finds a complete file that
  // already belongs to the peer's user.
  user_.own(temporary.string());
  fs::rename(temporary, file);
  return file;
}

void PeerFolder::handOver() const {
  user_.own(path_.string());
}

std::vector<std::pair<std::string, std::string>> PeerFolder::environment() const {
  return {
      {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
      {"HOME", home().string()},
      {"USER", user_.name},
      {"LOGNAME", user_.name},
      {"LANG", "C.UTF-8"},
      {"TMPDIR", (path_ / "tmp").string()},
      {"XDG_CONFIG_HOME", (path_ / "xdg/config").string()},
      {"XDG_DATA_HOME", (path_ / "xdg/data").string()},
      {"XDG_CACHE_HOME", (path_ / "xdg/cache").string()},
      {"XDG_STATE_HOME", (path_ / "xdg/state").string()},
      {"XDG_RUNTIME_DIR", (path_ / "xdg/runtime").string()},
  };
}

}  // namespace lumarex::testing
