/*
 * Runs SFTP file operations through blocking libssh calls on a socket that the caller has
 * connected. `handshake`, `signIn` and `openSubsystem` must succeed in that order before a file
 * operation, and `drop` takes the connection down so that a new handshake can follow. After a
 * failed call `failure` decides between a refusal by the server, which leaves the connection
 * usable, and a lost connection. The mutex covers the descriptor and the abort flags, through
 * which another thread can end a blocked call; the libssh handles are used without it and belong
 * to one thread at a time.
 */
#include "services/device_storage/sftp/sftp_session.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

#include "services/device_storage/sftp/sftp_storage_exception.hpp"
#include "services/http/transfer_pace.hpp"

namespace lumarex {

namespace {

constexpr std::string_view kServerPrefix = "SFTP server: ";

// An SFTP file handle closed when it goes out of scope.
class RemoteFile {
 public:
  // Must go out of scope before `drop` frees the SFTP session, because closing the handle still
  // talks through it.
  explicit RemoteFile(sftp_file file) : file_(file) {}
  RemoteFile(const RemoteFile&) = delete;
  RemoteFile& operator=(const RemoteFile&) = delete;
  ~RemoteFile() { close(); }
  sftp_file get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  // Answers whether the server confirmed the close.
  bool close() {
    if (!file_) return true;
    // The member is cleared before the close, so the destructor does nothing after an explicit
    // call.
    return sftp_close(std::exchange(file_, nullptr)) == SSH_OK;
  }

 private:
  sftp_file file_;
};

// A local descriptor closed when it goes out of scope.
class LocalFd {
 public:
  explicit LocalFd(int fd) : fd_(fd) {}
  LocalFd(const LocalFd&) = delete;
  LocalFd& operator=(const LocalFd&) = delete;
  ~LocalFd() { close(); }
  int get() const { return fd_; }
  bool close() {
    if (fd_ < 0) return true;
    // Cleared first, and not retried on an error: by then the number may already belong to a file
    // another thread has opened.
    return ::close(std::exchange(fd_, -1)) == 0;
  }

 private:
  int fd_;
};

// Whatever goes wrong, no partial local file stays behind.
struct RemoveUnlessKept {
  std::filesystem::path path;
  bool keep = false;
  ~RemoveUnlessKept() {
    std::error_code ignored;
    // The `error_code` form does not throw on a failed removal, which in a destructor during
    // unwinding would end the program.
    if (!keep) std::filesystem::remove(path, ignored);
  }
};

// `write` may take fewer bytes than offered, so the loop goes on with the rest; a signal that
// interrupts it before any byte is written just repeats the call.
void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::system_error(errno, std::generic_category(), "The download file could not be written");
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::string fingerprintOf(ssh_key key) {
  unsigned char* hash = nullptr;
  std::size_t length = 0;
  // An empty result means failure, and `handshake` turns it into an exception. A SHA-256 hash has
  // 32 bytes, which is 44 base64 characters with one "=" at the end; that is cut off below to
  // match the form OpenSSH prints.
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK) return {};
  gchar* base64 = g_base64_encode(hash, length);
  ssh_clean_pubkey_hash(&hash);
  std::string text(base64);
  g_free(base64);
  while (!text.empty() && text.back() == '=') text.pop_back();
  return "SHA256:" + text;
}

}  // namespace

SftpSession::~SftpSession() {
  drop();
  if (key_) ssh_key_free(std::exchange(key_, nullptr));
}

void SftpSession::shutdownSocket() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  // Shutting down acts on the socket itself, so it also wakes a call blocked on libssh's
  // duplicate; closing this descriptor alone would not. The descriptor stays open here and is
  // closed in `drop`.
  if (ownFd_ >= 0) ::shutdown(ownFd_, SHUT_RDWR);
  wake_.notify_all();
}

void SftpSession::closeForGood() {
  std::lock_guard lock(mutex_);
  // Nothing here sets this back. `drop` and `handshake` copy it into `aborted_`, so after this
  // call a new handshake fails at once, whereas the effect of `shutdownSocket` ends with the next
  // `drop`.
  closed_ = true;
  aborted_ = true;
  if (ownFd_ >= 0) ::shutdown(ownFd_, SHUT_RDWR);
  wake_.notify_all();
}

bool SftpSession::aborted() {
  std::lock_guard lock(mutex_);
  return aborted_;
}

// Returns early on an abort without saying so; callers check `aborted()` afterwards.
void SftpSession::pause(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, wait, [this] { return aborted_; });
}

// Replaces a key left from an earlier import. The key serves one `signIn`, which frees it, so
// another sign-in by key needs another import.
void SftpSession::importKey(const std::string& pemText, const std::string& passphrase) {
  if (key_) ssh_key_free(std::exchange(key_, nullptr));
  ssh_key key = nullptr;
  const int rc = ssh_pki_import_privkey_base64(pemText.c_str(), passphrase.empty() ? nullptr : passphrase.c_str(),
                                               nullptr, nullptr, &key);
  if (rc != SSH_OK || !key) throw SftpStorageException(sftp_messages::kKeyUnreadable);
  key_ = key;
}

// Takes over `fd` from here on, also when it throws: `drop` closes it. After a failure `drop` must
// run before the next handshake, or the old session and descriptor would be overwritten. The host
// key is returned unjudged, so the caller has to compare it before `signIn` sends a password.
SftpHostKeySeen SftpSession::handshake(int fd, const std::string& host, int port, const std::string& user) {
  {
    std::lock_guard lock(mutex_);
    ownFd_ = fd;
    // Forgets an abort meant for an earlier connection, but keeps a final close.
    aborted_ = closed_;
  }
  if (aborted()) throw SshClientFailure(SshClientFailure::Kind::handshake, "The connection was closed.");
  // libssh gets a duplicate and closes it itself; ours stays for shutdown.
  socket_t sshFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (sshFd < 0) throw SshClientFailure(SshClientFailure::Kind::socket, std::system_category().message(errno));
  ssh_ = ssh_new();
  // libssh has not been given the duplicate yet, so on this path it has to be closed by hand.
  if (!ssh_) {
    ::close(sshFd);
    throw SshClientFailure(SshClientFailure::Kind::handshake, "The SSH client could not start.");
  }
  // The user's ~/.ssh/config must not steer the connection (a Host alias or
  // a ProxyCommand would change where it goes), and the host key is pinned
  // in the keyring record, never in known_hosts.
  bool processConfig = false;
  int noDelay = 1;
  long timeout = 24L * 3600;  // the transport's own timers end what waits
  unsigned int portNumber = static_cast<unsigned int>(port);
  ssh_options_set(ssh_, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
  ssh_options_set(ssh_, SSH_OPTIONS_FD, &sshFd);
  ssh_options_set(ssh_, SSH_OPTIONS_HOST, host.c_str());
  ssh_options_set(ssh_, SSH_OPTIONS_PORT, &portNumber);
  ssh_options_set(ssh_, SSH_OPTIONS_USER, user.c_str());
  ssh_options_set(ssh_, SSH_OPTIONS_NODELAY, &noDelay);
  ssh_options_set(ssh_, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(ssh_, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(ssh_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  if (ssh_connect(ssh_) != SSH_OK) {
    throw SshClientFailure(SshClientFailure::Kind::handshake, ssh_get_error(ssh_));
  }
  ssh_key serverKey = nullptr;
  if (ssh_get_server_publickey(ssh_, &serverKey) != SSH_OK || !serverKey) {
    throw SshClientFailure(SshClientFailure::Kind::handshake, ssh_get_error(ssh_));
  }
  // Type and fingerprint are copied into strings, so the key can be freed before the fingerprint
  // is checked.
  SftpHostKeySeen seen{ssh_key_type_to_char(ssh_key_type(serverKey)), fingerprintOf(serverKey)};
  ssh_key_free(serverKey);
  if (seen.fingerprint.empty()) {
    throw SshClientFailure(SshClientFailure::Kind::handshake, "The server's host key could not be read.");
  }
  return seen;
}

void SftpSession::signIn(const std::string& password) {
  if (!ssh_) throw SshClientFailure(SshClientFailure::Kind::authenticationAborted, "The connection was closed.");
  // An imported key takes precedence and the password is then not sent. The null user name makes
  // libssh use the one set in the options.
  const int rc =
      key_ ? ssh_userauth_publickey(ssh_, nullptr, key_) : ssh_userauth_password(ssh_, nullptr, password.c_str());
  if (key_) ssh_key_free(std::exchange(key_, nullptr));
  if (rc == SSH_AUTH_SUCCESS) return;
  // A partial success means the server wants a further method. None is tried here, so it counts as
  // refused.
  if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL) {
    throw SshClientFailure(SshClientFailure::Kind::authenticationRefused, "refused");
  }
  throw SshClientFailure(SshClientFailure::Kind::authenticationAborted, ssh_get_error(ssh_));
}

void SftpSession::openSubsystem() {
  sftp_ = sftp_new(ssh_);
  if (!sftp_) throw SshClientFailure(SshClientFailure::Kind::socket, ssh_get_error(ssh_));
  if (sftp_init(sftp_) != SSH_OK) {
    // Copied before the free, because libssh returns a pointer to its own error buffer.
    const std::string message = ssh_get_error(ssh_);
    sftp_free(std::exchange(sftp_, nullptr));
    throw SshClientFailure(SshClientFailure::Kind::socket, message);
  }
}

bool SftpSession::connected() const {
  return sftp_ && ssh_ && !lost_ && ssh_is_connected(ssh_) != 0;
}

void SftpSession::drop() {
  // The SFTP session runs on a channel of the SSH session and has to be freed before it.
  if (sftp_) sftp_free(std::exchange(sftp_, nullptr));
  if (ssh_) {
    ssh_disconnect(ssh_);
    ssh_free(std::exchange(ssh_, nullptr));
  }
  lost_ = false;
  std::lock_guard lock(mutex_);
  // Closed under the lock, so that `shutdownSocket` on another thread cannot shut down a
  // descriptor number that has meanwhile been reused.
  if (ownFd_ >= 0) ::close(std::exchange(ownFd_, -1));
  aborted_ = closed_;
}

void SftpSession::lost() {
  lost_ = true;
}

// Has to be called right after the failed call, as the next libssh call may overwrite the error
// state it reads. Anything it does not recognise as a server reply also marks the connection lost,
// so `connected` answers false until `drop`.
std::exception_ptr SftpSession::failure() {
  // A reply counts as the server's only while the connection stands and nobody has aborted it, and
  // only when both the SSH error code and the SFTP status speak of a refusal. Otherwise a status
  // left from an earlier call could pass for the answer.
  const bool statusReply = sftp_ && ssh_ && !aborted() && ssh_is_connected(ssh_) != 0 &&
                           ssh_get_error_code(ssh_) == SSH_REQUEST_DENIED && sftp_get_error(sftp_) != SSH_FX_OK;
  if (statusReply) {
    std::string message = ssh_get_error(ssh_);
    if (message.starts_with(kServerPrefix)) message.erase(0, kServerPrefix.size());
    if (message.empty()) message = sftp_messages::kServerRefused;
    const int code = sftp_get_error(sftp_);
    // A missing file is given the status 404, which `stat`, `remove` and `readHead` look for;
    // other refusals carry no status.
    return std::make_exception_ptr(
        SftpStorageException(message, code == SSH_FX_NO_SUCH_FILE ? std::optional<int>(404) : std::nullopt));
  }
  lost();
  const char* message = ssh_ ? ssh_get_error(ssh_) : "";
  return std::make_exception_ptr(
      SshClientFailure(SshClientFailure::Kind::socket, *message ? std::string(message) : "The connection was lost."));
}

void SftpSession::fail() {
  std::rethrow_exception(failure());
}

std::optional<SftpStat> SftpSession::stat(const std::string& path) {
  // An empty path is the login folder, which SFTP names ".".
  sftp_attributes attributes = sftp_stat(sftp_, path.empty() ? "." : path.c_str());
  if (!attributes) {
    const std::exception_ptr error = failure();
    try {
      // Rethrown to tell the two kinds apart: a 404 becomes "none", another refusal goes on to the
      // caller, and a lost connection passes this handler by.
      std::rethrow_exception(error);
    } catch (const SftpStorageException& reply) {
      if (reply.storageStatus() == 404) return std::nullopt;
      throw;
    }
  }
  SftpStat result{attributes->size, attributes->type == SSH_FILEXFER_TYPE_DIRECTORY};
  sftp_attributes_free(attributes);
  return result;
}

// Expects parents before children, as `SftpAddress::foldersFor` lists them. `made` belongs to the
// caller and spares later uploads the round trips for folders already known.
void SftpSession::makeFolders(const std::vector<std::string>& folders, std::set<std::string>& made) {
  for (const std::string& folder : folders) {
    if (made.contains(folder)) continue;
    // Creating comes before asking, so two uploads that need the same new folder cannot both find
    // it missing and then fail.
    if (sftp_mkdir(sftp_, folder.c_str(), 0755) != SSH_OK) {
      const std::exception_ptr refused = failure();
      try {
        std::rethrow_exception(refused);
      } catch (const SftpStorageException&) {
        // Made already (also by another upload into the same new folder)?
        sftp_attributes attributes = sftp_stat(sftp_, folder.c_str());
        if (!attributes) {
          const std::exception_ptr statFailure = failure();
          try {
            std::rethrow_exception(statFailure);
          } catch (const SftpStorageException&) {
            // The first refusal says why the folder could not be made, so it is reported rather
            // than the failed look afterwards. A connection lost during that look is thrown as
            // such.
            std::rethrow_exception(refused);
          }
        }
        const bool directory = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
        sftp_attributes_free(attributes);
        if (!directory) std::rethrow_exception(refused);
      }
    }
    // Reached only when the folder was made or found to be a directory, so a refused one is tried
    // again next time.
    made.insert(folder);
  }
}

void SftpSession::remove(const std::string& path, bool missingIsFine) {
  if (sftp_unlink(sftp_, path.c_str()) == SSH_OK) return;
  const std::exception_ptr error = failure();
  try {
    std::rethrow_exception(error);
  } catch (const SftpStorageException& reply) {
    if (missingIsFine && reply.storageStatus() == 404) return;
    throw;
  }
}

void SftpSession::removeFolder(const std::string& path) {
  // A refusal, such as for a folder that still holds files, is dropped below. A lost connection is
  // not caught there and reaches the caller.
  if (sftp_rmdir(sftp_, path.c_str()) == SSH_OK) return;
  const std::exception_ptr error = failure();
  try {
    std::rethrow_exception(error);
  } catch (const SftpStorageException&) {
  }
}

void SftpSession::replace(const std::string& partPath, const std::string& path) {
#if LIBSSH_VERSION_INT >= SSH_VERSION_INT(0, 11, 0)
  // libssh 0.11 renames with posix-rename@openssh.com when the server
  // offers it: the object is replaced in one step and never missing.
  if (sftp_extension_supported(sftp_, "posix-rename@openssh.com", "1")) {
    if (sftp_rename(sftp_, partPath.c_str(), path.c_str()) != SSH_OK) fail();
    lastReplace_ = "posix-rename";
    return;
  }
#endif
  // A plain SFTP rename does not replace an existing file: the object goes
  // first. A crash between the two leaves the whole ".part" (flushed to
  // disk before), and the uploader, never told it was done, sends again.
  remove(path, true);
  if (sftp_rename(sftp_, partPath.c_str(), path.c_str()) != SSH_OK) fail();
  // `upload` may have left "fsync+rename" here, which is kept; an empty value becomes "rename".
  lastReplace_ = lastReplace_.empty() ? "rename" : lastReplace_;
}

// The bytes go to `partPath` and replace `path` only after the stored size has been compared with
// `size`. A failure before that leaves the existing object untouched, and the part file stays on
// the server until a later upload truncates it.
void SftpSession::upload(const std::filesystem::path& source, std::uint64_t size, const std::string& path,
                         const std::string& partPath, const SyncTransferLimits& limits, std::size_t writeSize,
                         const std::function<void()>& onActivity) {
  // The file is only read; a FIFO or a device is never waited on.
  LocalFd local(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (local.get() < 0)
    throw std::system_error(errno, std::generic_category(), "The file to upload could not be opened");
  RemoteFile part(sftp_open(sftp_, partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!part) fail();
  TransferPace pace(limits.bytesPerSecond);
  const auto startedAt = std::chrono::steady_clock::now();
  std::vector<char> buffer(writeSize);
  std::uint64_t left = size;
  // Held until the part file is closed. `failure` is still called at once where a write fails,
  // because closing would overwrite the error it reads.
  std::exception_ptr error;
  while (left > 0 && !error) {
    const ssize_t got =
        ::read(local.get(), buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(writeSize, left)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::make_exception_ptr(
          std::system_error(errno, std::generic_category(), "The file to upload could not be read"));
      break;
    }
    if (got == 0) break;  // a file shorter than `size`: the stored size tells
    // Any count other than the one asked for, a short write included, ends the upload.
    if (sftp_write(part.get(), buffer.data(), static_cast<std::size_t>(got)) != got) {
      error = failure();
      break;
    }
    left -= static_cast<std::uint64_t>(got);
    onActivity();
    if (!pace.paced()) continue;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt);
    const auto wait = pace.afterChunk(static_cast<std::uint64_t>(got), elapsed);
    if (wait.count() > 0) pause(wait);
    // `pause` can return because of an abort, so it is checked before the next write.
    if (aborted()) error = failure();
  }
  // Flushing is optional: a server without the extension, or one that refuses it, does not fail
  // the upload. The outcome is only noted for `replace`.
  if (!error && sftp_extension_supported(sftp_, "fsync@openssh.com", "1") && sftp_fsync(part.get()) == SSH_OK) {
    lastReplace_ = "fsync+rename";
  } else {
    lastReplace_.clear();
  }
  // Closed before the size is asked, since a server may report a failed write only at the close.
  const bool closed = part.close();
  if (error) std::rethrow_exception(error);
  if (!closed) fail();
  const std::optional<SftpStat> stored = stat(partPath);
  if (!stored) throw SftpStorageException("The server stored 0 bytes of " + std::to_string(size) + ".");
  // If the local file shrank from 1000 to 900 bytes during the upload, the loop ended early at its
  // end; the part then has 900 bytes, and this throws before the object is replaced.
  if (stored->size != size) {
    throw SftpStorageException("The server stored " + std::to_string(stored->size) + " bytes of " +
                               std::to_string(size) + ".");
  }
  replace(partPath, path);
}

void SftpSession::download(const std::string& path, const std::filesystem::path& localPath,
                           const SyncTransferLimits& limits, const std::function<void()>& onActivity) {
  // Opened before anything local is touched, so a missing object does not truncate a local file
  // that is already there.
  RemoteFile remote(sftp_open(sftp_, path.c_str(), O_RDONLY, 0));
  if (!remote) fail();
  std::filesystem::create_directories(localPath.parent_path());
  // A symbolic link at the last path component makes the open fail instead of being followed, and
  // the new file is readable by its owner alone.
  LocalFd local(::open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (local.get() < 0) throw std::system_error(errno, std::generic_category(), "The download file could not be made");
  // Set up only after the open succeeded, so a path that could not be opened is not deleted.
  RemoveUnlessKept partial{localPath};
  TransferPace pace(limits.bytesPerSecond);
  const auto startedAt = std::chrono::steady_clock::now();
  std::vector<char> buffer(kReadSize);
  std::deque<int> inFlight;
  std::uint64_t copied = 0;
  bool atEnd = false;
  // Beginning a read moves the handle's offset on by `kReadSize`, so the ids in the queue stand
  // for consecutive stretches of the file.
  const auto request = [&] {
    const int id = sftp_async_read_begin(remote.get(), kReadSize);
    if (id < 0) fail();
    inFlight.push_back(id);
  };
  while (!atEnd) {
    while (inFlight.size() < static_cast<std::size_t>(kReadsInFlight)) request();
    // Answers are taken in the order asked, which lets the local file be written from front to
    // back without seeking.
    const int id = inFlight.front();
    inFlight.pop_front();
    const int got = sftp_async_read(remote.get(), buffer.data(), kReadSize, static_cast<std::uint32_t>(id));
    if (got < 0) fail();  // the connection is dropped with what is in flight
    if (got > 0) {
      writeAll(local.get(), buffer.data(), static_cast<std::size_t>(got));
      copied += static_cast<std::uint64_t>(got);
      onActivity();
      if (pace.paced()) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt);
        const auto wait = pace.afterChunk(static_cast<std::uint64_t>(got), elapsed);
        if (wait.count() > 0) pause(wait);
        if (aborted()) fail();
      }
    }
    // Suppose reads of 100 bytes and a file of 250: the answers are 100, 100 and 50. The third is
    // short, so the reads begun at 300 and beyond are discarded, the offset goes back to the 250
    // copied, and the next read returns 0 and ends the loop. Without the seek, a server that
    // merely answered less would leave a gap.
    if (got == static_cast<int>(kReadSize)) continue;
    // A short read (the end, or a server that answers less): the reads
    // ahead asked for later offsets, so they are taken and dropped, and
    // reading goes on from what was copied. A read of nothing is the end.
    while (!inFlight.empty()) {
      const int ahead = inFlight.front();
      inFlight.pop_front();
      if (sftp_async_read(remote.get(), buffer.data(), kReadSize, static_cast<std::uint32_t>(ahead)) < 0) fail();
    }
    if (got == 0) {
      atEnd = true;
    } else if (sftp_seek64(remote.get(), copied) != 0) {
      fail();
    }
  }
  // Both results count, because a delayed write error may show up only in the flush or the close.
  // Until `keep` is set below, a throw removes the local file.
  if (::fsync(local.get()) != 0 || !local.close()) {
    throw std::system_error(errno, std::generic_category(), "The download file could not be written");
  }
  remote.close();
  partial.keep = true;
}

// A missing file gives none, an empty file an empty string. A result of exactly `limit` bytes may
// be just the start of a longer file.
std::optional<std::string> SftpSession::readHead(const std::string& path, std::size_t limit) {
  RemoteFile file(sftp_open(sftp_, path.c_str(), O_RDONLY, 0));
  if (!file) {
    const std::exception_ptr error = failure();
    try {
      std::rethrow_exception(error);
    } catch (const SftpStorageException& reply) {
      if (reply.storageStatus() == 404) return std::nullopt;
      throw;
    }
  }
  std::string bytes(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    // A server may answer with less than was asked, so reading goes on until the limit or the end.
    const ssize_t read = sftp_read(file.get(), bytes.data() + got, limit - got);
    if (read < 0) fail();
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  return bytes;
}

void SftpSession::writeFile(const std::string& path, const std::string& bytes) {
  RemoteFile file(sftp_open(sftp_, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!file) fail();
  // Opening with truncation has already made the file empty, so empty content needs no write.
  if (!bytes.empty() && sftp_write(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    fail();
  }
  // The close is checked here, unlike in the destructor, because the server may report a failed
  // write only then.
  if (!file.close()) fail();
}

}  // namespace lumarex
