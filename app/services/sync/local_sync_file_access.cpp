#include "services/sync/local_sync_file_access.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "core/on_worker.hpp"

namespace lumarex {
namespace {

constexpr off_t kQuickPart = 256 * 1024;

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
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_size;
}

// Feeds `length` bytes from `offset` into the digest; false on a read error
// or a file that ended early.
bool digestRange(int fd, EVP_MD_CTX* ctx, off_t offset, off_t length) {
  std::vector<unsigned char> buffer(64 * 1024);
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(length, static_cast<off_t>(buffer.size())));
    const ssize_t got = ::pread(fd, buffer.data(), want, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(got)) != 1) return false;
    offset += got;
    length -= got;
  }
  return true;
}

std::optional<std::string> finish(EVP_MD_CTX* ctx) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx, digest.data(), &size) != 1) return std::nullopt;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0xF]);
  }
  return hex;
}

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
  const std::string prefix = std::to_string(*size) + ":";
  if (EVP_DigestUpdate(ctx.get(), prefix.data(), prefix.size()) != 1) return std::nullopt;
  if (!digestRange(file.fd, ctx.get(), 0, std::min(*size, kQuickPart))) return std::nullopt;
  if (*size > 2 * kQuickPart && !digestRange(file.fd, ctx.get(), *size - kQuickPart, kQuickPart)) return std::nullopt;
  return finish(ctx.get());
}

std::optional<std::string> sha256HexNow(const std::string& path) {
  FileHandle file;
  const auto size = openRegular(path, file);
  auto ctx = sha256Context();
  if (!size || !ctx) return std::nullopt;
  if (!digestRange(file.fd, ctx.get(), 0, *size)) return std::nullopt;
  return finish(ctx.get());
}

Task<std::optional<std::string>> IoLocalSyncFileAccess::quickHashHex(std::string path) const {
  try {
    co_return co_await onWorker(Lane::io, [path = std::move(path)] { return quickHashHexNow(path); });
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<std::optional<std::string>> IoLocalSyncFileAccess::sha256Hex(std::string path) const {
  try {
    co_return co_await onWorker(Lane::io, [path = std::move(path)] { return sha256HexNow(path); });
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace lumarex
