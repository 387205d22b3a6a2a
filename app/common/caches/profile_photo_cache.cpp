/*
 * Turns a photo URL into the path of a local file, downloading the picture when it is not on disk.
 * resolve answers from resolved_ or refuses a URL that failed lately; otherwise it joins or starts
 * the one download kept for that URL in inFlight_. The download fetches over curl, writes the file
 * under a name hashed from the URL and then deletes older photos. Disk and network work runs on io
 * workers that get copies of what they need, while the maps are changed in the coroutines
 * themselves.
 */
#include "common/caches/profile_photo_cache.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <mutex>

#include "core/files.hpp"
#include "core/on_worker.hpp"
#include "core/utf16.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// A URL that failed at second 100 is refused until second 130, when it may be tried again.
constexpr std::chrono::seconds kRetryAfter{30};

struct Body {
  std::string bytes;
  std::size_t limit = 0;
  bool overLimit = false;
};

// curl calls this for each piece of the body. With a limit of 100 and 90 bytes held, a piece of 20
// is refused whole and nothing of it is kept.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t length = size * count;
  if (body->bytes.size() + length > body->limit) {
    // Returning less than was given aborts the transfer at once.
    body->overLimit = true;
    return 0;
  }
  body->bytes.append(data, length);
  return length;
}

bool isLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// The URL when it may be fetched under `policy`: https (or loopback http in
// tests) and no user name or password in it.
bool fetchable(const std::string& url, const ProfilePhotoFetchPolicy& policy) {
  CURLU* parsed = curl_url();
  // With no flags set, curl refuses a URL that has no scheme, so a bare host name ends here as not
  // fetchable.
  bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  auto part = [parsed](CURLUPart which) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(parsed, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    // curl allocated the text, so it is copied out and given back with curl_free.
    std::string out = text;
    curl_free(text);
    return out;
  };
  if (ok) {
    const auto scheme = part(CURLUPART_SCHEME).value_or("");
    const auto host = part(CURLUPART_HOST).value_or("");
    ok = scheme == "https" || (policy.allowLoopbackHttp && scheme == "http" && isLoopbackHost(host));
    ok = ok && !part(CURLUPART_USER) && !part(CURLUPART_PASSWORD);
  }
  curl_url_cleanup(parsed);
  return ok;
}

// The body of a 200 answer of 1 to maxBytes bytes; none otherwise.
std::optional<std::string> fetch(const std::string& url, const ProfilePhotoFetchPolicy& policy) {
  static std::once_flag once;
  // Several workers may get here at once, and curl's global set-up must be done before its other
  // calls, hence once and ahead of fetchable.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!fetchable(url, policy)) return std::nullopt;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::nullopt;
  const char* protocols = policy.allowLoopbackHttp ? "http,https" : "https";
  Body body{.limit = static_cast<std::size_t>(policy.maxBytes)};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  // fetchable sees the first URL only. Redirects are followed inside curl, so they need their own
  // protocol list: with "https" alone, a redirect to http fails.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, policy.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(policy.timeout.count()));
  // Keeps curl from using signals for its timeouts, which does not suit a worker thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Lets curl give up early when the server declares too long a body; collect still counts the
  // bytes that arrive, for answers that declare no length.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(policy.maxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK || status != 200 || body.overLimit || body.bytes.empty()) return std::nullopt;
  return std::move(body.bytes);
}

// Writes `bytes` to `path` + ".part", flushed, and renames it onto `path`;
// the part file is removed when anything fails.
void writePhoto(const fs::path& path, const std::string& bytes) {
  fs::path part = path;
  part += ".part";
  try {
    // O_TRUNC drops what an interrupted write left behind, O_NOFOLLOW refuses a symbolic link in
    // the part file's place, and 0600 keeps the photo to its owner.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + part.string());
    try {
      files::writeAll(fd, bytes, part);
      // Flushed before the rename, so that the final name does not come to stand for a
      // half-written file after a crash. download relies on this when it takes an existing file as
      // complete.
      if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category(), "fsync " + part.string());
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    fs::rename(part, path);
  } catch (...) {
    std::error_code ignored;
    fs::remove(part, ignored);
    throw;
  }
}

// Deletes every file of `folder` but `keep` and those being written.
std::set<fs::path> prune(const fs::path& folder, const fs::path& keep, const std::set<fs::path>& writing) {
  std::set<fs::path> deleted;
  std::error_code error;
  // A folder that cannot be opened gives an empty loop and so an empty set. The deleted paths are
  // returned so that download can forget them in resolved_.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::error_code ignored;
    if (entry.is_directory(ignored)) continue;
    if (entry.path() == keep || writing.contains(entry.path())) continue;
    if (fs::remove(entry.path(), ignored)) deleted.insert(entry.path());
  }
  return deleted;
}

}  // namespace

std::string profilePhotoFileName(const std::string& url) {
  std::string narrowed;
  // Hashes the low byte of each UTF-16 unit, not the UTF-8 bytes: "é" goes in as the single byte
  // E9 instead of C3 A9. For plain ASCII the two are the same. A change here would give other
  // names and so miss the photos already on disk.
  for (const char16_t unit : utf16::fromUtf8(url)) narrowed += static_cast<char>(unit & 0xFF);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(narrowed.data()), narrowed.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (const unsigned char byte : digest) {
    // High half first: the byte A7 becomes "a7". The 32 bytes give 64 digits before ".img".
    name += kHex[byte >> 4];
    name += kHex[byte & 0x0F];
  }
  return name + ".img";
}

IoProfilePhotoCache::IoProfilePhotoCache(fs::path supportDirectory, const Clock& clock, ProfilePhotoFetchPolicy policy)
    : folder_(std::move(supportDirectory) / "profile_photos"), clock_(clock), policy_(policy) {}

std::optional<fs::path> IoProfilePhotoCache::cachedPathFor(const std::string& url) const {
  const auto found = resolved_.find(url);
  if (found == resolved_.end()) return std::nullopt;
  return found->second;
}

void IoProfilePhotoCache::recordFailure(const std::string& url) {
  // Uses the monotonic clock, so setting the system time neither shortens nor lengthens the wait.
  failures_[url] = clock_.monotonicNow();
}

// Answers none for an empty URL, a recent failure or a failed download; errors thrown by the
// download are recorded here and not passed on.
Task<std::optional<fs::path>> IoProfilePhotoCache::resolve(std::string url) {
  if (url.empty()) co_return std::nullopt;
  if (auto path = cachedPathFor(url)) co_return path;
  const auto failed = failures_.find(url);
  if (failed != failures_.end() && clock_.monotonicNow() - failed->second < kRetryAfter) co_return std::nullopt;
  auto& slot = inFlight_[url];
  if (!slot) slot = std::make_shared<Download>();
  // The shared pointer is copied because the flight erases the map entry, and slot with it, before
  // the result is read below.
  const auto download = slot;
  co_await download->flight.run([this, url, download]() -> Task<void> {
    try {
      download->result = co_await this->download(url);
    } catch (...) {
      recordFailure(url);
      download->result.reset();
    }
    inFlight_.erase(url);
  });
  co_return download->result;
}

Task<std::optional<fs::path>> IoProfilePhotoCache::download(std::string url) {
  const fs::path path = folder_ / profilePhotoFileName(url);
  const bool present = co_await onWorker(Lane::io, [folder = folder_, path] {
    files::ensurePrivateDirectory(folder);
    return fs::exists(path);
  });
  // A photo left by an earlier run is used without asking the network.
  if (present) {
    resolved_[url] = path;
    co_return path;
  }
  auto body = co_await onWorker(Lane::io, [url, policy = policy_] { return fetch(url, policy); });
  if (!body) {
    recordFailure(url);
    co_return std::nullopt;
  }
  writing_.insert(path);
  try {
    co_await onWorker(Lane::io, [path, bytes = std::move(*body)] { writePhoto(path, bytes); });
  } catch (...) {
    writing_.erase(path);
    // resolve catches this and records the failure.
    throw;
  }
  writing_.erase(path);
  resolved_[url] = path;
  failures_.erase(url);
  const auto deleted = co_await onWorker(
      Lane::io, [folder = folder_, path, writing = writing_] { return prune(folder, path, writing); });
  // Paths whose files were just pruned must go, or cachedPathFor would hand out files that no
  // longer exist.
  std::erase_if(resolved_, [&deleted](const auto& entry) { return deleted.contains(entry.second); });
  co_return path;
}

Task<void> IoProfilePhotoCache::clear() {
  // The maps are emptied before the wait, so cachedPathFor stops offering these paths before their
  // files go. The folder is removed too; the next download makes it again.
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
