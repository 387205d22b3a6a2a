/*
 * Keeps the session token in a private file, with the preferences entry of the base class as the
 * older place that is still read. File work runs on the io worker lane and preference work follows
 * it in the calling coroutine. Writing secures the file first and drops the preference afterwards,
 * reading tries them in the same order, and clearing empties both. The pending logout is left to
 * the inherited methods.
 */
#include "services/session/private_file_session_token_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "core/on_worker.hpp"
#include "core/own_file.hpp"
#include "core/trim_white_space.hpp"
#include "engine/unique_fd.hpp"

namespace lumarex {
namespace {

// Takes the error number as an argument, so the checks below can also report EPERM where no system
// call has failed.
[[noreturn]] void failWith(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The support folder, made if missing and kept to its owner. A folder of
// someone else's is refused: the token would not be private in it.
UniqueFd openPrivateFolder(const std::filesystem::path& directory) {
  files::ensurePrivateDirectory(directory);
  // Owner and mode are checked on this descriptor rather than on the path, so the folder that was
  // checked is the one the token file is then opened in.
  UniqueFd folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) failWith(errno, "cannot open " + directory.string());
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) failWith(errno, "cannot look at " + directory.string());
  if (st.st_uid != ::geteuid()) failWith(EPERM, directory.string() + " belongs to another user");
  // The mask picks the group and other bits: 0755 leaves 055 and is narrowed to 0700, while 0700
  // leaves 0 and needs no change.
  if ((st.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0)
    failWith(errno, "cannot make " + directory.string() + " private");
  return folder;
}

// The file is opened without following a link, without waiting on a FIFO
// and without truncating, then checked; only a regular file of the user's
// with no other name is given mode 0600 and emptied before the token goes
// in, so a planted name touches nothing.
void writeTokenFile(const std::filesystem::path& directory, const std::string& token) {
  // The full path serves the messages and `writeAll`; the open itself goes by name relative to the
  // folder's descriptor.
  const std::filesystem::path file = directory / PrivateFileSessionTokenStore::kFileName;
  UniqueFd folder = openPrivateFolder(directory);
  UniqueFd fd(::openat(folder.get(), PrivateFileSessionTokenStore::kFileName,
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) failWith(errno, "cannot open " + file.string());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) failWith(errno, "cannot look at " + file.string());
  // A link count above 1 means the same content is reachable under another name; 0 means the file
  // was unlinked after the open.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
    failWith(EPERM, file.string() + " is not a private regular file");
  // The mode given to `openat` counts only when the file is created, so an existing 0644 file is
  // narrowed here, before any of the token is in it.
  if (::fchmod(fd.get(), 0600) != 0) failWith(errno, "cannot set the mode of " + file.string());
  if (::ftruncate(fd.get(), 0) != 0) failWith(errno, "cannot empty " + file.string());
  files::writeAll(fd.get(), token, file);
  // Flushed before returning, because `write` removes the preference copy once this function has
  // succeeded.
  if (::fsync(fd.get()) != 0) failWith(errno, "cannot flush " + file.string());
  if (fd.close() != 0) failWith(errno, "cannot close " + file.string());
}

// A file that is already gone counts as removed, so clearing twice works and `clear` still goes on
// to the preference.
void removeTokenFile(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) failWith(errno, "cannot remove " + file.string());
}

}  // namespace

PrivateFileSessionTokenStore::PrivateFileSessionTokenStore(std::filesystem::path supportDirectory,
                                                           PreferencesSource preferences)
    : PreferencesSessionTokenStore(std::move(preferences)),
      directory_(std::move(supportDirectory)),
      file_(directory_ / kFileName) {}

// A missing file, or one holding only white space, leads to the preference; "abc\n" gives "abc".
// An exception from the file read passes to the caller without the preference being tried.
Task<std::optional<std::string>> PrivateFileSessionTokenStore::read() {
  std::filesystem::path file = file_;
  PreferencesSource preferences = preferences_;
  std::string key = tokenKey_;
  auto contents = co_await onWorker(Lane::io, [file] { return readOwnFileIfPresent(file, OwnFileKind::sessionToken); });
  if (contents) {
    std::string token(trimWhiteSpace(*contents));
    if (!token.empty()) co_return token;
  }
  auto store = co_await preferences();
  co_return nonEmptyToken(store->getString(key));
}

// If the file step throws, the preference is left as it was. If only the removal throws, the new
// token is already in the file, and `read` prefers it to the stale preference.
Task<void> PrivateFileSessionTokenStore::write(std::string token) {
  std::filesystem::path directory = directory_;
  PreferencesSource preferences = preferences_;
  std::string key = tokenKey_;
  co_await onWorker(Lane::io, [directory, token = std::move(token)] { writeTokenFile(directory, token); });
  co_await remove(std::move(preferences), std::move(key));
}

Task<void> PrivateFileSessionTokenStore::clear() {
  std::filesystem::path file = file_;
  PreferencesSource preferences = preferences_;
  std::string key = tokenKey_;
  // Both places have to go: with only the file removed, `read` would find the old token in the
  // preference again.
  co_await onWorker(Lane::io, [file] { removeTokenFile(file); });
  co_await remove(std::move(preferences), std::move(key));
}

}  // namespace lumarex
