#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/timers.hpp"
#include "models/own_storage/device_storage_credentials.hpp"
#include "services/device_storage/device_storage_transport.hpp"
#include "services/http/http_exchange.hpp"
#include "services/http/service_endpoint.hpp"

namespace lumarex {

class HttpClient;
class SyncMediaTransferClient;

// The user's WebDAV server: Basic authorization on every request, folders
// made with MKCOL, media bytes through a transfer client of its own (paced,
// watched for stalls, limited in time). Small requests go through an HTTP
// client of its own whose endpoint is the server's origin, so the
// authorization only ever goes there; no request follows a redirect, and
// TLS is verified against the system store (or, in tests, `testOrigin`'s
// CA for a loopback https origin). An address that requireStorageUrl
// refuses fails every operation with WebDavException "The WebDAV address is
// not valid." before anything is sent.
//
// Answers the server gives: MKCOL 201, 301 and 405 (already there) are a
// folder; DELETE below 400 or 404 is gone; HEAD 200 to 299 is there, any
// other status is not; a PUT that answers 409 (a parent folder is missing)
// forgets every folder made, so the next upload makes them again.
class WebDavStorageTransport final : public DeviceStorageTransport {
 public:
  // Builds the clients without contacting the server. `stallCheckEvery`:
  // how often the transfer watchdog looks (tests shorten it).
  explicit WebDavStorageTransport(DeviceStorageCredentials credentials,
                                  std::optional<TrustedTestOrigin> testOrigin = std::nullopt,
                                  std::chrono::milliseconds stallCheckEvery = std::chrono::seconds(10));
  ~WebDavStorageTransport() override;
  WebDavStorageTransport(const WebDavStorageTransport&) = delete;
  WebDavStorageTransport& operator=(const WebDavStorageTransport&) = delete;

  StorageKind kind() const override { return StorageKind::webdav; }
  std::optional<std::string> hostKeyFingerprint() const override { return std::nullopt; }
  Task<std::vector<DeviceStorageCheck>> probe() override;
  Task<bool> exists(std::string key) override;
  Task<void> upload(std::uint64_t size, std::string contentType, std::string key, std::filesystem::path source,
                    std::chrono::milliseconds timeout, SyncTransferLimits limits = {}) override;
  Task<void> downloadToFile(SyncTransferLimits limits, std::string key, std::filesystem::path localPath,
                            std::chrono::milliseconds timeout) override;
  Task<void> deleteObject(std::string key) override;
  Task<std::optional<std::string>> readLocationId() override;
  Task<void> writeLocationId(std::string id) override;
  void close() override;

  // Makes the key's parent folders below the base URL, outermost first,
  // each once for the transport's life (until an upload answers 409).
  Task<void> ensureParentExists(std::string key);

  // The base URL every request starts with (ends in "/").
  const std::string& baseUrl() const { return baseUrl_; }
  // Whether the folder at this encoded path is known to be there.
  bool remembersFolder(std::string_view encodedPath) const {
    return createdFolders_.contains(std::string(encodedPath));
  }

 private:
  struct Request {
    std::string method;
    std::string url;
    std::optional<std::string> body;
    // Read at most this much of the answer; the connection is dropped after.
    std::size_t readLimit = 1024 * 1024;
  };
  Task<HttpResponse> send(Request request);
  void requireAddress() const;
  std::string objectUrl(std::string_view encodedPath) const { return baseUrl_ + std::string(encodedPath); }
  Task<void> makeFolder(std::string encodedPath);
  Task<void> deleteAt(std::string url);

  std::string baseUrl_;
  // None when the address was refused.
  std::optional<UrlOrigin> origin_;
  std::string authorization_;
  SystemClock clock_;
  GLibTimers timers_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<SyncMediaTransferClient> transfers_;
  std::set<std::string> createdFolders_;
  bool closed_ = false;
};

}  // namespace lumarex
