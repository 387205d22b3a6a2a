/*
 * Gives sync its view of local files: size and time, a chunked read, a quick hash and a full
 * SHA-256. Blocking work runs in worker jobs; stat and the hashes turn any exception into none,
 * while openRead and deleteFileIfExists let errors through. Both hashes take the same path:
 * openRegular, a digest context, updates, then finish into a DigestSink. Staging calls go to the
 * staging object if there is one, otherwise to the base class behaviour.
 */
#include "services/sync/local_sync_file_access.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/cancelled.hpp"
#include "core/on_worker.hpp"
#include "services/sync/sync_staging_files.hpp"

namespace lumarex {
namespace {

// Part of the quick hash's definition: changing it can change the hash of the same bytes, so older
// and newer values would no longer compare.
constexpr off_t kQuickPart = 256 * 1024;
constexpr std::size_t kWholeFileBlock = 1024 * 1024;
constexpr std::size_t kStreamChunk = 256 * 1024;

// Owns the descriptor, with -1 for none. Share it by pointer, as openRead does; a copy would close
// the same descriptor a second time.
struct FileHandle {
  int fd = -1;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// A regular file opened for reading, with its size; none for anything else.
// O_NONBLOCK keeps a FIFO from holding the open.
std::optional<off_t> openRegular(const std::string& path, FileHandle& file) {
  if (path.empty()) return std::nullopt;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) return std::nullopt;
  struct stat st {};
  // file.fd stays set when the file is of the wrong kind. openRead uses that to tell a failed open
  // from something that is not a plain file.
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_size;
}

// Feeds `length` bytes from `offset` into the digest; false on a read error
// or a file that ended early.
bool digestRange(int fd, EVP_MD_CTX* ctx, off_t offset, off_t length) {
  std::vector<unsigned char> buffer(64 * 1024);
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(length, static_cast<off_t>(buffer.size())));
    // pread takes its own offset, so ranges can be read in any order without seeking.
    const ssize_t got = ::pread(fd, buffer.data(), want, offset);
    if (got < 0 && errno == EINTR) continue;
    // Zero here means the file shrank below the range; failing avoids a hash over fewer bytes than
    // its length prefix claims.
    if (got <= 0) return false;
    if (EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(got)) != 1) return false;
    offset += got;
    length -= got;
  }
  return true;
}

// Closes the digest and hands its lower-case hex to `sink`; false when the
// digest could not be closed.
bool finish(EVP_MD_CTX* ctx, DigestSink& sink) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx, digest.data(), &size) != 1) return false;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  // High half first: byte 0xA5 becomes "a5", so the 32 bytes of SHA-256 give 64 characters.
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0xF]);
  }
  sink.add(std::move(hex));
  return true;
}

localtime::Moment modifiedOf(const struct stat& st) {
  using namespace std::chrono;
  // tv_nsec is never negative, also before 1970, so the sum floors.
  return localtime::Moment(seconds(st.st_mtim.tv_sec) + microseconds(st.st_mtim.tv_nsec / 1000));
}

[[noreturn]] void throwErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Null when the context cannot be made or initialised; callers must test it before use.
std::unique_ptr<EVP_MD_CTX, DigestDeleter> sha256Context() {
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
  return ctx;
}

}  // namespace

std::optional<std::string> quickHashHexNow(const std::string& path) {
  FileHandle file;
  const auto size = openRegular(path, file);
  auto ctx = sha256Context();
  if (!size || !ctx) return std::nullopt;
  // The length goes in first, so files that share the hashed parts but differ in size get
  // different input. A file of 600 KiB starts with "614400:".
  const std::string prefix = std::to_string(*size) + ":";
  if (EVP_DigestUpdate(ctx.get(), prefix.data(), prefix.size()) != 1) return std::nullopt;
  if (!digestRange(file.fd, ctx.get(), 0, std::min(*size, kQuickPart))) return std::nullopt;
  // Over two parts the head and tail cannot overlap. For 614,400 bytes the tail starts at 352,256,
  // well past the head's end at 262,144; at 512 KiB or less, only the length and the head count.
  if (*size > 2 * kQuickPart && !digestRange(file.fd, ctx.get(), *size - kQuickPart, kQuickPart)) return std::nullopt;
  DigestSink sink;
  if (!finish(ctx.get(), sink)) return std::nullopt;
  return sink.value();
}

// Reads to the end rather than to the size seen at the open, so a file that
// grows or shrinks meanwhile hashes as what was read.
std::optional<std::string> sha256HexNow(const std::string& path, std::stop_token stop) {
  FileHandle file;
  const auto size = openRegular(path, file);
  auto ctx = sha256Context();
  // The size serves only as proof that a plain file was opened; the loop below runs to the end of
  // the file.
  if (!size || !ctx) return std::nullopt;
  std::vector<unsigned char> buffer(kWholeFileBlock);
  for (;;) {
    // Checked before each block, so a stop takes effect after at most the read in progress.
    if (stop.stop_requested()) return std::nullopt;
    const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
  }
  DigestSink sink;
  if (!finish(ctx.get(), sink)) return std::nullopt;
  return sink.value();
}

Task<std::optional<LocalSyncFileStat>> IoLocalSyncFileAccess::stat(std::string path) const {
  // Cancellation and worker failures also end as none, which keeps the promise never to throw.
  try {
    co_return co_await onWorker(Lane::io, [path = std::move(path)]() -> std::optional<LocalSyncFileStat> {
      struct stat st {};
      if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
      return LocalSyncFileStat{.size = static_cast<std::int64_t>(st.st_size), .modified = modifiedOf(st)};
    });
  } catch (...) {
    co_return std::nullopt;
  }
}

Stream<std::string> IoLocalSyncFileAccess::openRead(std::string path) const {
  return Stream<std::string>([path = std::move(path)](StreamSink<std::string> sink) -> Task<void> {
    // Shared by the producer and its jobs, so the descriptor stays open until the last of them
    // lets go.
    auto file = std::make_shared<FileHandle>();
    const WorkerOptions options{.stop = sink.stopToken()};
    co_await onWorker(
        Lane::io,
        [path, file] {
          if (!openRegular(path, *file)) {
            // errno is saved before the message is built, since that may change it. A wrong kind
            // of file leaves fd set and becomes EINVAL; so does an errno of 0, which would
            // otherwise read as success.
            const int error = file->fd < 0 ? errno : EINVAL;
            throwErrno(error == 0 ? EINVAL : error, "The file could not be opened for reading: " + path);
          }
        },
        options);
    for (;;) {
      auto chunk = co_await onWorker(
          Lane::io,
          [path, file] {
            // A fresh string for each chunk, because the string itself is handed to the listener.
            std::string bytes(kStreamChunk, '\0');
            for (;;) {
              const ssize_t got = ::read(file->fd, bytes.data(), bytes.size());
              if (got < 0 && errno == EINTR) continue;
              if (got < 0) throwErrno(errno, "The file could not be read: " + path);
              bytes.resize(static_cast<std::size_t>(got));
              return bytes;
            }
          },
          options);
      // An empty chunk means the end of the file, since read gives zero bytes only there.
      if (chunk.empty() || sink.cancelled()) co_return;
      sink.add(std::move(chunk));
    }
  });
}

Task<std::optional<std::string>> IoLocalSyncFileAccess::quickHashHex(std::string path) const {
  try {
    co_return co_await onWorker(Lane::io, [path = std::move(path)] { return quickHashHexNow(path); });
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<std::optional<std::string>> IoLocalSyncFileAccess::sha256Hex(std::string path, std::stop_token stop) const {
  try {
    co_return co_await onWorker(
        Lane::cpu, [path = std::move(path)](std::stop_token jobStop) { return sha256HexNow(path, jobStop); },
        WorkerOptions{.stop = std::move(stop)});
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<void> IoLocalSyncFileAccess::deleteFileIfExists(std::string path) const {
  co_await onWorker(Lane::io, [path = std::move(path)] {
    // A file already gone counts as deleted, so repeating the call succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throwErrno(errno, "The file could not be deleted: " + path);
  });
}

Task<std::string> LocalSyncFileAccess::createTempFilePath(std::string) const {
  // The co_return after the throw makes this a coroutine, so the error arrives through the task
  // rather than from the call itself.
  throw std::runtime_error("Downloads cannot be staged here.");
  co_return std::string();
}

Task<void> LocalSyncFileAccess::cleanupStaleTempFiles() const {
  co_return;
}

Task<std::string> IoLocalSyncFileAccess::createTempFilePath(std::string fileName) const {
  // Without staging the base version runs, and its error reaches the caller.
  if (!staging_) co_return co_await LocalSyncFileAccess::createTempFilePath(std::move(fileName));
  const std::filesystem::path path = co_await staging_->createTempFilePath(std::move(fileName));
  co_return path.string();
}

Task<void> IoLocalSyncFileAccess::cleanupStaleTempFiles() const {
  if (staging_) co_await staging_->cleanupStaleTempFiles();
}

}  // namespace lumarex
