/*
 * Keeps a profile photo on disk and remembers in memory which URL has which file. A request is
 * answered from the remembered paths, then refused if the URL failed recently, then joined to a
 * download already running for that URL, and only then looked up on disk or fetched. Disk work
 * runs on the io lane, while the maps are changed in the coroutines between waits. After a new
 * photo is written, older files are pruned and their remembered paths dropped with them.
 */
#include "services/profile_photo/profile_photo_cache.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <unistd.h>

#include "core/files.hpp"
#include "core/on_worker.hpp"
#include "core/utf16.hpp"
#include "engine/unique_fd.hpp"
#include "services/http/service_endpoint.hpp"
#include "services/http/service_url.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kRetryAfter{30};

bool isLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// True when the URL may be fetched under `policy`: https with a host (or
// plain http to loopback in tests), and no user name or password in it.
bool fetchable(const std::string& url, const ProfilePhotoFetchPolicy& policy) {
  // Checked first, so that it also covers the loopback exception below.
  if (carriesCredentials(url)) return false;
  try {
    requireServiceUrl(url);
    return true;
  } catch (const InvalidServiceUrl&) {
    // Not https: only the tests' loopback servers may go on.
  }
  const auto origin = originOf(url);
  return policy.allowLoopbackHttp && origin && origin->scheme == "http" && isLoopbackHost(origin->host);
}

// Writes `bytes` to `path` + ".part", flushed, and renames it onto `path`;
// the part file is removed when anything fails.
void writePhoto(const fs::path& path, const std::string& bytes) {
  fs::path part = path;
  part += ".part";
  try {
    // A part file left by an interrupted write is truncated and reused; a symbolic link in its
    // place makes the open fail because of O_NOFOLLOW.
    UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) throw std::system_error(errno, std::generic_category(), "open " + part.string());
    files::writeAll(fd.get(), bytes, part);
    // The bytes must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd.get()) != 0) throw std::system_error(errno, std::generic_category(), "fsync " + part.string());
    // Closed by hand so that a late write error is seen before the rename.
    if (fd.close() != 0) throw std::system_error(errno, std::generic_category(), "close " + part.string());
    fs::rename(part, path);
  } catch (...) {
    // The non-throwing overload keeps a failed cleanup from replacing the original exception.
    std::error_code ignored;
    fs::remove(part, ignored);
    throw;
  }
}

// Deletes every file of `folder` but `keep` and those being written.
std::set<fs::path> prune(const fs::path& folder, const fs::path& keep, const std::set<fs::path>& writing) {
  std::set<fs::path> deleted;
  // A folder that cannot be opened gives an empty iteration, hence an empty result, instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::error_code ignored;
    if (entry.is_directory(ignored)) continue;
    if (entry.path() == keep || writing.contains(entry.path())) continue;
    // Only files really removed are reported, so the caller keeps remembering a file that could
    // not be deleted.
    if (fs::remove(entry.path(), ignored)) deleted.insert(entry.path());
  }
  return deleted;
}

}  // namespace

std::string profilePhotoFileName(const std::string& url) {
  std::string narrowed;
  // ASCII URLs hash as they are. Others differ from a hash of the UTF-8 bytes: U+00E9 adds the
  // single byte E9, not C3 A9. Changing this would rename the files and orphan those already
  // cached.
  for (const char16_t unit : utf16::fromUtf8(url)) narrowed += static_cast<char>(unit & 0xFF);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(narrowed.data()), narrowed.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (const unsigned char byte : digest) {
    // High half first: the byte 0xA7 becomes "a7".
    name += kHex[byte >> 4];
    name += kHex[byte & 0x0F];
  }
  return name + ".img";
}

IoProfilePhotoCache::IoProfilePhotoCache(fs::path supportDirectory, HttpClient& http, const Clock& clock,
                                         ProfilePhotoFetchPolicy policy)
    : folder_(std::move(supportDirectory) / "profile_photos"), http_(http), clock_(clock), policy_(policy) {}

std::optional<fs::path> IoProfilePhotoCache::cachedPathFor(const std::string& url) const {
  const auto found = resolved_.find(url);
  if (found == resolved_.end()) return std::nullopt;
  return found->second;
}

void IoProfilePhotoCache::recordFailure(const std::string& url) {
  failures_[url] = clock_.monotonicNow();
}

Task<std::optional<fs::path>> IoProfilePhotoCache::resolve(std::string url) {
  if (url.empty()) co_return std::nullopt;
  if (auto path = cachedPathFor(url)) co_return path;
  const auto failed = failures_.find(url);
  // With a failure recorded at 100 s, a call at 129 s gets none and one at 130 s tries again. The
  // monotonic clock keeps changes of the system time out of this.
  if (failed != failures_.end() && clock_.monotonicNow() - failed->second < kRetryAfter) co_return std::nullopt;
  auto& slot = inFlight_[url];
  if (!slot) slot = std::make_shared<Download>();
  // A shared pointer of its own, because the map entry is erased when the flight ends and `slot`
  // would then dangle, while callers still have to read the result.
  const auto download = slot;
  co_await download->flight.run([this, url, download]() -> Task<void> {
    try {
      // `this->` is needed because the local `download` hides the method.
      download->result = co_await this->download(url);
    } catch (...) {
      // Covers exceptions from the disk work; download records a failed fetch itself. Nothing is
      // rethrown, so callers get none.
      recordFailure(url);
      download->result.reset();
    }
    inFlight_.erase(url);
  });
  co_return download->result;
}

Task<std::optional<fs::path>> IoProfilePhotoCache::download(std::string url) {
  const fs::path path = folder_ / profilePhotoFileName(url);
  // Creating the folder here also prepares it for writePhoto, which does not create it.
  const bool present = co_await onWorker(Lane::io, [folder = folder_, path] {
    files::ensurePrivateDirectory(folder);
    return fs::exists(path);
  });
  // A file from an earlier run is used without any request.
  if (present) {
    resolved_[url] = path;
    co_return path;
  }
  auto body = co_await fetch(url);
  if (!body) {
    recordFailure(url);
    co_return std::nullopt;
  }
  // Holds the final path only while the worker writes. Both exits erase it, since a path left
  // behind would be spared by every later prune.
  writing_.insert(path);
  try {
    co_await onWorker(Lane::io, [path, bytes = std::move(*body)] { writePhoto(path, bytes); });
  } catch (...) {
    writing_.erase(path);
    throw;
  }
  writing_.erase(path);
  resolved_[url] = path;
  failures_.erase(url);
  const auto deleted = co_await onWorker(
      Lane::io, [folder = folder_, path, writing = writing_] { return prune(folder, path, writing); });
  // Otherwise cachedPathFor would go on returning paths of deleted files.
  std::erase_if(resolved_, [&deleted](const auto& entry) { return deleted.contains(entry.second); });
  co_return path;
}

Task<std::optional<std::string>> IoProfilePhotoCache::fetch(std::string url) {
  if (!fetchable(url, policy_)) co_return std::nullopt;
  // No headers of ours: the service's bearer token never goes along.
  HttpRequest request{
      .url = std::move(url),
      .timeout = policy_.timeout,
      .redirects = {.maxRedirects = policy_.maxRedirects,
                    .schemes = policy_.allowLoopbackHttp ? HttpSchemes::httpAndHttps : HttpSchemes::httpsOnly},
      .maxAnswerBytes = static_cast<std::size_t>(policy_.maxBytes),
  };
  try {
    HttpResponse response = co_await http_.send(std::move(request));
    if (response.status != 200 || response.body.empty()) co_return std::nullopt;
    co_return std::move(response.body);
  } catch (const HttpError&) {
    // Only HTTP failures become none here; other exceptions travel up to resolve, which records
    // them as failures too.
    co_return std::nullopt;
  }
}

Task<void> IoProfilePhotoCache::clear() {
  // Emptied before the wait, so the old paths are already forgotten while the worker deletes the
  // folder.
  resolved_.clear();
  failures_.clear();
  co_await onWorker(Lane::io, [folder = folder_] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
}

Task<void> clearProfilePhotoCache(ProfilePhotoCache& cache) {
  co_await cache.clear();
}

}  // namespace lumarex
