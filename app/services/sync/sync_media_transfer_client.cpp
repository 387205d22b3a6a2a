#include "services/sync/sync_media_transfer_client.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "core/on_worker.hpp"
#include "services/http/http_client.hpp"
#include "services/http/service_url.hpp"
#include "services/sync/running_sha256.hpp"
#include "services/sync/sync_transfer_errors.hpp"
#include "services/sync/transfer_watchdog.hpp"

namespace lumarex {

namespace {

constexpr const char* kUploadRejected = "The signed upload was rejected by the storage service.";
constexpr const char* kDownloadRejected = "The synced media could not be downloaded.";

bool namesContentType(const TransferHeaders& headers) {
  return std::any_of(headers.begin(), headers.end(), [](const auto& header) {
    std::string name = header.first;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "content-type";
  });
}

// A descriptor closed when it goes out of scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  // Closes now; answers whether the close succeeded.
  bool reset() {
    if (fd_ < 0) return true;
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    return closed;
  }

 private:
  int fd_;
};

// What one transfer shares with the HTTP thread and the watchdog's loop: the
// cancel flag and the watchdog, kept alive by both sides.
struct TransferGuard {
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<TransferWatchdog> watchdog;

  TransferGuard(const Clock& clock, Timers& timers, const SyncTransferLimits& limits,
                std::chrono::milliseconds checkEvery) {
    watchdog = std::make_shared<TransferWatchdog>(
        clock, timers, [cancel = cancel] { cancel->store(true); }, limits.stallLimit, checkEvery);
    watchdog->start();
  }
  TransferGuard(const TransferGuard&) = delete;
  TransferGuard& operator=(const TransferGuard&) = delete;
  // However the transfer ends (also when its caller goes away), the
  // watchdog stops and anything still on the network is ended.
  ~TransferGuard() {
    watchdog->stop();
    cancel->store(true);
  }

  std::function<void(std::string_view)> onChunk(std::shared_ptr<RunningSha256> moved) const {
    return [watchdog = watchdog, moved = std::move(moved)](std::string_view bytes) {
      watchdog->markActivity();
      moved->add(bytes);
    };
  }

  // The failure to report for an HTTP failure.
  [[noreturn]] void rethrow(const HttpError& error) const {
    if (watchdog->stalled()) throw SyncTransferTimeout(SyncTransferTimeout::kStalled);
    if (error.kind() == HttpFailure::timedOut) throw SyncTransferTimeout(SyncTransferTimeout::kTimedOut);
    throw error;
  }
};

}  // namespace

IoSyncMediaTransferClient::IoSyncMediaTransferClient(ServiceEndpoint endpoint, const Clock& clock, Timers& timers,
                                                     std::chrono::milliseconds stallCheckEvery,
                                                     TransferUrlCheck checkUrl)
    : endpoint_(std::move(endpoint)),
      clock_(clock),
      timers_(timers),
      stallCheckEvery_(stallCheckEvery),
      checkUrl_(checkUrl ? std::move(checkUrl) : TransferUrlCheck(requireServiceUrl)) {}

IoSyncMediaTransferClient::~IoSyncMediaTransferClient() {
  close();
}

std::string IoSyncMediaTransferClient::checkedUrl(std::string_view url) const {
  return checkUrl_(url);
}

std::shared_ptr<HttpClient> IoSyncMediaTransferClient::http() {
  if (!http_) http_ = std::make_shared<HttpClient>(endpoint_);
  return http_;
}

void IoSyncMediaTransferClient::close() {
  if (auto http = std::exchange(http_, nullptr)) http->close();
}

Task<HttpTransferResult> IoSyncMediaTransferClient::watchedTransfer(HttpTransferRequest request,
                                                                    SyncTransferLimits limits,
                                                                    std::chrono::milliseconds timeout,
                                                                    std::shared_ptr<RunningSha256> moved) {
  request.timeout = timeout;
  request.bytesPerSecond = limits.bytesPerSecond;
  // Only a URL the check let through is sent, over its own scheme.
  const auto origin = originOf(request.url);
  if (origin && origin->scheme == "http") request.schemes = HttpSchemes::httpAndHttps;
  TransferGuard guard(clock_, timers_, limits, stallCheckEvery_);
  request.cancel = guard.cancel;
  request.onChunk = guard.onChunk(std::move(moved));
  std::shared_ptr<HttpClient> client = http();
  HttpTransferResult result;
  try {
    result = co_await client->transfer(std::move(request));
  } catch (const HttpError& error) {
    guard.rethrow(error);
  }
  co_return result;
}

Task<std::optional<std::string>> IoSyncMediaTransferClient::uploadStream(
    std::uint64_t size, TransferHeaders headers, SyncTransferLimits limits, std::string contentType,
    std::filesystem::path file, std::chrono::milliseconds timeout, std::string url) {
  HttpTransferRequest request{.method = "PUT", .url = checkedUrl(url)};
  // Opened on the I/O lane: even an open may wait on a busy disk. The file
  // is only read; a FIFO or a device is never waited on.
  const std::shared_ptr<OwnedFd> fd = co_await onWorker(Lane::io, [file] {
    const int raw = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (raw < 0) throw std::system_error(errno, std::generic_category(), "The file to upload could not be opened");
    auto opened = std::make_shared<OwnedFd>(raw);
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0) {
      throw std::system_error(errno, std::generic_category(), "The file to upload could not be opened");
    }
    if (!S_ISREG(info.st_mode)) throw std::system_error(EINVAL, std::generic_category(), "Not a regular file");
    return opened;
  });
  if (!namesContentType(headers)) headers.emplace_back("Content-Type", contentType);
  request.headers = std::move(headers);
  request.uploadFd = fd->get();
  request.uploadLength = size;
  auto sent = std::make_shared<RunningSha256>();
  const HttpTransferResult result = co_await watchedTransfer(std::move(request), limits, timeout, sent);
  if (result.status < 200 || result.status > 299) throw SyncMediaTransferException(kUploadRejected, result.status);
  co_return sent->finishHex();
}

Task<std::optional<std::string>> IoSyncMediaTransferClient::downloadToFile(
    TransferHeaders headers, SyncTransferLimits limits, std::filesystem::path localPath,
    std::chrono::milliseconds timeout, std::string url, std::optional<std::uint64_t> maxBytes) {
  HttpTransferRequest request{.method = "GET", .url = checkedUrl(url)};
  // Made on the I/O lane: creating a file may wait on a busy disk's journal.
  const std::shared_ptr<OwnedFd> fd = co_await onWorker(Lane::io, [localPath] {
    std::filesystem::create_directories(localPath.parent_path());
    const int made = ::open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (made < 0) throw std::system_error(errno, std::generic_category(), "The download file could not be made");
    return std::make_shared<OwnedFd>(made);
  });
  // Whatever goes wrong below, no partial file stays behind.
  struct RemoveUnlessKept {
    std::filesystem::path path;
    bool keep = false;
    ~RemoveUnlessKept() {
      std::error_code ignored;
      if (!keep) std::filesystem::remove(path, ignored);
    }
  } partial{localPath};
  request.headers = std::move(headers);
  request.downloadFd = fd->get();
  request.maxDownloadBytes = maxBytes;
  auto written = std::make_shared<RunningSha256>();
  const HttpTransferResult result = co_await watchedTransfer(std::move(request), limits, timeout, written);
  if (result.status < 200 || result.status > 299) throw SyncMediaTransferException(kDownloadRejected, result.status);
  if (!fd->reset()) throw std::system_error(errno, std::generic_category(), "The download file could not be written");
  partial.keep = true;
  // Every byte of the file went through the digest, in order: it is the
  // file's own SHA-256 without a second read.
  co_return written->finishHex();
}

std::unique_ptr<SyncMediaTransferClient> createPlatformSyncMediaTransferClient(
    ServiceEndpoint endpoint, const Clock& clock, Timers& timers, TransferUrlCheck checkUrl,
    std::chrono::milliseconds stallCheckEvery) {
  return std::make_unique<IoSyncMediaTransferClient>(std::move(endpoint), clock, timers, stallCheckEvery,
                                                     std::move(checkUrl));
}

}  // namespace lumarex
