#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "core/timers.hpp"
#include "services/http/http_exchange.hpp"
#include "services/http/service_endpoint.hpp"
#include "services/sync/sync_transfer_limits.hpp"

namespace lumarex {

class HttpClient;
class RunningSha256;

using TransferHeaders = std::vector<std::pair<std::string, std::string>>;

// The check a transfer's URL passes before anything is sent: it answers the
// URL to open, or throws. Signed URLs of the service take requireServiceUrl;
// the user's own storage server takes its own (the WebDAV transport's).
using TransferUrlCheck = std::function<std::string(std::string_view url)>;

// Media bytes to and from the signed URLs the service hands out.
class SyncMediaTransferClient {
 public:
  virtual ~SyncMediaTransferClient() = default;

  // One PUT of exactly `size` bytes of `file` (read from its start, never
  // more; a file that has fewer fails) to `url`, with `headers` and, unless
  // they name one, "Content-Type: contentType". Completes when the storage
  // answered 200 to 299. Fails with SyncMediaTransferException (another
  // status), SyncTransferTimeout (`timeout` passed, or no byte moved for the
  // limits' stall time: "The transfer stalled."), the URL check's failure
  // (InvalidServiceUrl for an address that is not https: nothing is sent)
  // or the HTTP client's HttpError. Gives the SHA-256 (lower-case hex) of
  // the bytes sent, none when it could not be made.
  virtual Task<std::optional<std::string>> uploadStream(std::uint64_t size, TransferHeaders headers,
                                                        SyncTransferLimits limits, std::string contentType,
                                                        std::filesystem::path file, std::chrono::milliseconds timeout,
                                                        std::string url) = 0;

  // One GET of `url` into `localPath` (its folders made, the file replaced).
  // At most `maxBytes` bytes are taken when given. On any failure no file is
  // left at `localPath`. Fails as uploadStream does; another status than 200
  // to 299 is a SyncMediaTransferException "The synced media could not be
  // downloaded." with that status. Gives the SHA-256 (lower-case hex) of the
  // bytes written, none when it could not be made.
  virtual Task<std::optional<std::string>> downloadToFile(TransferHeaders headers, SyncTransferLimits limits,
                                                          std::filesystem::path localPath,
                                                          std::chrono::milliseconds timeout, std::string url,
                                                          std::optional<std::uint64_t> maxBytes = std::nullopt) = 0;

  // Ends every transfer in flight at once and forgets the connections; the
  // next transfer starts afresh.
  virtual void close() = 0;
};

// The client over HTTPS: an HTTP client of its own (not the service API's,
// so that `close` never ends an API call), made on first use with the
// endpoint's rules (https only, its trusted test CA, no redirects) and a
// 30 s connection time-out. The bearer token is never sent. Transfers run
// on the HTTP thread, paced there; a watchdog on the owner's loop ends a
// transfer that stopped moving.
class IoSyncMediaTransferClient final : public SyncMediaTransferClient {
 public:
  // `clock` and `timers` outlive the client. `stallCheckEvery`: how often the
  // watchdog looks (10 s; tests shorten it with the stall limit). `checkUrl`:
  // the URL check (requireServiceUrl when none is given); a URL it lets
  // through over http is sent over http, never redirected.
  IoSyncMediaTransferClient(ServiceEndpoint endpoint, const Clock& clock, Timers& timers,
                            std::chrono::milliseconds stallCheckEvery = std::chrono::seconds(10),
                            TransferUrlCheck checkUrl = nullptr);
  ~IoSyncMediaTransferClient() override;

  Task<std::optional<std::string>> uploadStream(std::uint64_t size, TransferHeaders headers, SyncTransferLimits limits,
                                                std::string contentType, std::filesystem::path file,
                                                std::chrono::milliseconds timeout, std::string url) override;
  Task<std::optional<std::string>> downloadToFile(TransferHeaders headers, SyncTransferLimits limits,
                                                  std::filesystem::path localPath, std::chrono::milliseconds timeout,
                                                  std::string url,
                                                  std::optional<std::uint64_t> maxBytes = std::nullopt) override;
  void close() override;

 private:
  std::shared_ptr<HttpClient> http();
  std::string checkedUrl(std::string_view url) const;
  // One exchange with its time-out, pace and stall watch; a stall or a
  // close ends it with the watch's own failure. The body bytes moved are
  // hashed into `moved` on the HTTP thread as they go.
  Task<HttpTransferResult> watchedTransfer(HttpTransferRequest request, SyncTransferLimits limits,
                                           std::chrono::milliseconds timeout, std::shared_ptr<RunningSha256> moved);

  ServiceEndpoint endpoint_;
  const Clock& clock_;
  Timers& timers_;
  std::chrono::milliseconds stallCheckEvery_;
  TransferUrlCheck checkUrl_;
  std::shared_ptr<HttpClient> http_;
};

// The client the composition root hands to SyncRepository, and the one the
// WebDAV transport builds over its storage server's endpoint with that
// server's URL check.
std::unique_ptr<SyncMediaTransferClient> createPlatformSyncMediaTransferClient(
    ServiceEndpoint endpoint, const Clock& clock, Timers& timers, TransferUrlCheck checkUrl = nullptr,
    std::chrono::milliseconds stallCheckEvery = std::chrono::seconds(10));

}  // namespace lumarex
