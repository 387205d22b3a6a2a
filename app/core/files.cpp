/*
 * Wraps POSIX file calls and turns their failures into std::system_error with the errno, the
 * failed step and the path. An atomic replacement runs through the other helpers: writeAll fills a
 * temporary file, a rename puts it in place, and syncDirectory flushes the folder entry. The two
 * creating helpers give new entries owner-only permissions and accept what already exists.
 */
#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/unique_fd.hpp"

namespace lumarex::files {
namespace {

[[noreturn]] void fail(int err, const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(err, std::generic_category(), what + " " + path.string());
}

}  // namespace

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // Interrupted before any byte was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      fail(errno, "cannot write", path);
    }
    // A short write of 10 out of 25 bytes leaves 15 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void syncDirectory(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) fail(errno, "cannot open folder", dir);
  // EINVAL is tolerated because some file systems cannot flush a folder.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) fail(errno, "cannot flush folder", dir);
}

void writeAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  const auto dir = target.parent_path();
  // Placed in the target's own folder because rename cannot cross file systems.
  std::string pattern = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkostemp needs a terminated, writable buffer: it replaces the X's in place with the name it
  // chose.
  name.push_back('\0');
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) fail(errno, "cannot create temporary file for", target);
  const std::filesystem::path temp(name.data());
  try {
    writeAll(fd.get(), bytes, temp);
    if (::fchmod(fd.get(), mode) != 0) fail(errno, "cannot set mode of", temp);
    if (::fsync(fd.get()) != 0) fail(errno, "cannot flush", temp);
    // Released first, so that the destructor does not close the same descriptor number again.
    if (::close(fd.release()) != 0) fail(errno, "cannot close", temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno, "cannot rename onto", target);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  syncDirectory(dir);
}

void ensurePrivateDirectory(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) fail(ENOTDIR, "not a folder:", dir);
    return;
  }
  // Parents come first; the comparison ends the recursion at the root, which is its own parent.
  if (dir.has_parent_path() && dir.parent_path() != dir) ensurePrivateDirectory(dir.parent_path());
  // EEXIST means that another process or thread created the folder after the stat above.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) fail(errno, "cannot create folder", dir);
}

bool ensurePrivateFile(const std::filesystem::path& file) {
  // O_EXCL makes the check and the creation one step, so only one of several racing callers gets
  // true.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  fail(errno, "cannot create file", file);
}

std::string readAll(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail(errno, "cannot open", file);
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot read", file);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace lumarex::files
