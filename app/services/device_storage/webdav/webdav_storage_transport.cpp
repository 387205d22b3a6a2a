/*
 * Maps object keys to URLs below the base address and runs the storage operations as HTTP
 * exchanges. Small requests pass through `send`, which adds the authorization, time limit and
 * redirect policy; file bodies go through `transfers_` with the same authorization value. Both
 * clients exist only once the constructor has accepted the address, so `requireAddress` has to run
 * before either is used. `createdFolders_` holds encoded paths without a trailing slash and is
 * shared by uploads and the probe to save repeated MKCOL requests.
 */
#include "services/device_storage/webdav/webdav_storage_transport.hpp"

#include <openssl/crypto.h>

#include <utility>

#include "services/device_storage/device_storage_probe.hpp"
#include "services/device_storage/webdav/webdav_address.hpp"
#include "services/device_storage/webdav/webdav_exception.hpp"
#include "services/http/http_client.hpp"
#include "services/http/storage_url.hpp"
#include "services/sync/sync_media_transfer_client.hpp"

namespace lumarex {

namespace {

using namespace std::chrono_literals;

// Each small request has this long for its whole exchange; a PUT twice as
// long (to open, then after its body).
constexpr std::chrono::milliseconds kRequestTime = 60s;
constexpr std::chrono::milliseconds kPutTime = 120s;
constexpr const char* kTextType = "text/plain; charset=utf-8";

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

// A test CA is trusted only for the server's own origin, over https on the
// loopback interface.
std::optional<TrustedTestOrigin> testOriginFor(const std::optional<UrlOrigin>& origin,
                                               std::optional<TrustedTestOrigin> testOrigin) {
  if (!origin || !testOrigin || testOrigin->origin != *origin || origin->scheme != "https") return std::nullopt;
  if (origin->host != "127.0.0.1" && origin->host != "[::1]") return std::nullopt;
  return testOrigin;
}

}  // namespace

WebDavStorageTransport::WebDavStorageTransport(DeviceStorageCredentials credentials,
                                               std::optional<TrustedTestOrigin> testOrigin,
                                               std::chrono::milliseconds stallCheckEvery)
    : baseUrl_(webDavBaseUrl(credentials.baseUrl)),
      authorization_(webDavBasicAuthorization(credentials.username, credentials.password)) {
  // A refused address does not make construction fail: `origin_` stays empty and both client
  // pointers stay null, which `close` and `requireAddress` allow for.
  try {
    origin_ = requireStorageUrl(baseUrl_);
  } catch (const InvalidStorageUrl&) {
    // Every operation fails before anything is sent (requireAddress).
    return;
  }
  ServiceEndpoint endpoint(baseUrl_, testOriginFor(origin_, std::move(testOrigin)));
  // Built before the transfer client, because `endpoint` is moved from there.
  http_ = std::make_unique<HttpClient>(endpoint);
  // Transfers go only to this server's origin, under the storage policy.
  TransferUrlCheck checkUrl = [origin = *origin_](std::string_view url) {
    // Compares parsed origins rather than text prefixes, so a host that merely begins like the
    // server's is refused. The origin is captured by value, so the check does not refer back to
    // the transport.
    if (requireStorageUrl(url) != origin) throw InvalidStorageUrl("not the storage server's address");
    return std::string(url);
  };
  transfers_ =
      createPlatformSyncMediaTransferClient(std::move(endpoint), clock_, timers_, std::move(checkUrl), stallCheckEvery);
}

WebDavStorageTransport::~WebDavStorageTransport() {
  close();
  // A plain overwrite just before destruction may be optimised away; OPENSSL_cleanse is not.
  OPENSSL_cleanse(authorization_.data(), authorization_.size());
}

// May run more than once, since the destructor calls it again. The flag makes later operations
// fail in `requireAddress`.
void WebDavStorageTransport::close() {
  closed_ = true;
  if (http_) http_->close();
  if (transfers_) transfers_->close();
}

// The address is tested first, so a refused one is reported as such even after `close`.
void WebDavStorageTransport::requireAddress() const {
  if (!origin_) throw WebDavException(WebDavException::kInvalidAddress, std::nullopt);
  if (closed_) throw HttpError(HttpFailure::closed, "client closed");
}

Task<HttpResponse> WebDavStorageTransport::send(Request request) {
  requireAddress();
  HttpRequest http;
  http.method = std::move(request.method);
  http.url = std::move(request.url);
  http.headers.emplace_back("Authorization", authorization_);
  // Has to look at the body before the next line moves it away.
  if (request.body) http.headers.emplace_back("Content-Type", kTextType);
  http.body = std::move(request.body);
  // Reads `http.method`, as `request.method` has already been moved from.
  http.timeout = http.method == "PUT" ? kPutTime : kRequestTime;
  // Never a redirect; plain http only when the server's address is http.
  http.redirects = HttpRedirectPolicy{
      .maxRedirects = 0, .schemes = origin_->scheme == "http" ? HttpSchemes::httpAndHttps : HttpSchemes::httpsOnly};
  http.stopAfterBytes = request.readLimit;
  co_return co_await http_->send(std::move(http));
}

Task<void> WebDavStorageTransport::makeFolder(std::string encodedPath) {
  // The folder's own URL ends in "/": some servers refuse MKCOL without it.
  const HttpResponse answer = co_await send({.method = "MKCOL", .url = objectUrl(encodedPath) + "/"});
  if (answer.status != 201 && answer.status != 301 && answer.status != 405) {
    throw WebDavException(WebDavException::kCreateFolder, answer.status);
  }
  // Remembered only after an accepted answer, so a folder that failed is requested again next
  // time.
  createdFolders_.insert(std::move(encodedPath));
}

Task<void> WebDavStorageTransport::ensureParentExists(std::string key) {
  // Checked here as well, because a key without parent folders sends nothing below and would
  // otherwise pass with a refused address.
  requireAddress();
  const std::vector<std::string> segments = webDavEncodedSegments(key);
  std::string prefix;
  // Leaves out the last segment, the file itself: "a/b/c.jpg" makes "a", then "a/b". Written as `i
  // + 1 <` so that an empty list does not wrap below zero.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (i > 0) prefix += '/';
    prefix += segments[i];
    if (!createdFolders_.contains(prefix)) co_await makeFolder(prefix);
  }
}

Task<bool> WebDavStorageTransport::exists(std::string key) {
  assertSafeObjectKey(key);
  const HttpResponse answer = co_await send({.method = "HEAD", .url = objectUrl(webDavEncodedPath(key))});
  // Only the status decides, so 401 or 500 gives false just as 404 does; false alone does not
  // prove the object is absent.
  co_return isSuccess(answer.status);
}

Task<void> WebDavStorageTransport::upload(std::uint64_t size, std::string contentType, std::string key,
                                          std::filesystem::path source, std::chrono::milliseconds timeout,
                                          SyncTransferLimits limits) {
  assertSafeObjectKey(key);
  requireAddress();
  co_await ensureParentExists(key);
  // Asked again because `close` may have run while the folders were being made.
  requireAddress();
  try {
    co_await transfers_->uploadStream(size, {{"authorization", authorization_}}, limits, std::move(contentType),
                                      std::move(source), timeout, objectUrl(webDavEncodedPath(key)));
  } catch (const SyncMediaTransferException& failure) {
    // A missing parent folder: the folders remembered may be gone.
    if (failure.storageStatus() == 409) createdFolders_.clear();
    // The caller still gets the failure; the upload is not repeated here.
    throw;
  }
}

Task<void> WebDavStorageTransport::downloadToFile(SyncTransferLimits limits, std::string key,
                                                  std::filesystem::path localPath, std::chrono::milliseconds timeout) {
  assertSafeObjectKey(key);
  requireAddress();
  co_await transfers_->downloadToFile({{"authorization", authorization_}}, limits, std::move(localPath), timeout,
                                      objectUrl(webDavEncodedPath(key)));
}

Task<void> WebDavStorageTransport::deleteAt(std::string url) {
  const HttpResponse answer = co_await send({.method = "DELETE", .url = std::move(url)});
  // Accepting 404 lets a delete be repeated, and lets the probe clean up after a write that never
  // succeeded.
  if (answer.status >= 400 && answer.status != 404) throw WebDavException(WebDavException::kDelete, answer.status);
}

Task<void> WebDavStorageTransport::deleteObject(std::string key) {
  assertSafeObjectKey(key);
  co_await deleteAt(objectUrl(webDavEncodedPath(key)));
}

Task<std::optional<std::string>> WebDavStorageTransport::readLocationId() {
  const HttpResponse answer = co_await send(
      {.method = "GET", .url = objectUrl(kDeviceStorageMarkerName), .readLimit = kDeviceStorageMarkerReadLimit});
  // Only 404 means that there is no marker. Other failures throw, so a server error is not
  // mistaken for a storage without an id.
  if (answer.status == 404) co_return std::nullopt;
  if (!isSuccess(answer.status)) throw WebDavException(WebDavException::kReadMarker, answer.status);
  co_return deviceStorageMarkerId(answer.body);
}

Task<void> WebDavStorageTransport::writeLocationId(std::string id) {
  // The marker lies directly below the base URL, so no folder is made first. Its name is used
  // unencoded here and in `readLocationId`; one that needs escaping would have to go through
  // `webDavEncodedPath` in both.
  const HttpResponse answer = co_await send(
      {.method = "PUT", .url = objectUrl(kDeviceStorageMarkerName), .body = deviceStorageMarkerBytes(id)});
  if (!isSuccess(answer.status)) throw WebDavException(WebDavException::kWriteMarker, answer.status);
}

Task<std::vector<DeviceStorageCheck>> WebDavStorageTransport::probe() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch());
  const std::string folder = deviceStorageProbeFolder(now.count());
  const std::string file = deviceStorageProbeFilePath(folder);
  const std::string fileUrl = objectUrl(webDavEncodedPath(file));
  std::vector<DeviceStorageCheck> checks;
  // Every step runs, whatever the steps before it gave.
  checks.push_back(co_await runDeviceStorageProbeStep("connect", [&]() -> Task<bool> {
    co_await ensureParentExists(file);
    co_return true;
  }));
  checks.push_back(co_await runDeviceStorageProbeStep("write", [&]() -> Task<bool> {
    const HttpResponse answer =
        co_await send({.method = "PUT", .url = fileUrl, .body = std::string(kDeviceStorageProbeText)});
    co_return isSuccess(answer.status);
  }));
  checks.push_back(co_await runDeviceStorageProbeStep("read", [&]() -> Task<bool> {
    const HttpResponse answer = co_await send({.method = "GET", .url = fileUrl});
    // Stricter than `isSuccess`: a 206 or a body cut at the read limit does not count as reading
    // the file back.
    co_return answer.status == 200 && !answer.bodyCut && isDeviceStorageProbeText(answer.body);
  }));
  checks.push_back(co_await runDeviceStorageProbeStep("delete", [&]() -> Task<bool> {
    // The file goes before its folder, and the folder URL gets the same trailing "/" as in MKCOL.
    co_await deleteAt(fileUrl);
    const std::string folderPath = webDavEncodedPath(folder);
    co_await deleteAt(objectUrl(folderPath) + "/");
    // Without this the set would still list a folder that has been deleted, and
    // `ensureParentExists` would skip making it.
    createdFolders_.erase(folderPath);
    co_return !(co_await exists(file));
  }));
  co_return checks;
}

}  // namespace lumarex
