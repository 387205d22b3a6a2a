// The repository's byte transfers: the upload protocol, downloads and the
// deletions on the user's own storage.
#include <regex>

#include "models/record_type_error.hpp"
#include "services/device_storage/device_storage_transport.hpp"
#include "services/http/service_url.hpp"
#include "services/sync/sync_repository.hpp"
#include "services/sync/sync_transfer_errors.hpp"

namespace lumarex {

namespace {

constexpr const char* kUploadTimedOut = "The upload timed out.";
constexpr const char* kUploadFailed = "Unable to upload to the sync storage.";
constexpr const char* kDownloadTimedOut = "The download timed out.";
constexpr const char* kDownloadFailed = "Unable to download synced media.";
constexpr const char* kNoUploadAddress = "The upload target names no address.";
constexpr const char* kNotMinted = "Refusing to delete a key that does not name one file.";

// Returns a reference into `answer`, so the caller must keep the answer alive while it reads the
// result. `what` only names the record in the error message.
const ApiClient::Json& dataOf(const ApiClient::Json& answer, const char* what) {
  const auto data = answer.is_object() ? answer.find("data") : answer.end();
  if (!answer.is_object() || data == answer.end() || !data->is_object()) {
    throw RecordTypeError(std::string(what) + " \"data\" is not an object");
  }
  return *data;
}

// Turns 0 into no value: 0 gives nullopt, 5 gives 5. downloadToFile uses it to hand the transfer
// client a size only when there is one.
std::optional<std::uint64_t> positive(std::uint64_t size) {
  return size > 0 ? std::optional<std::uint64_t>(size) : std::nullopt;
}

// Removes a file unless told the download succeeded.
struct PartialFile {
  std::filesystem::path path;
  bool keep = false;
  // Runs on every way out of the scope, exceptions included. The error-code form of remove keeps a
  // failed removal from throwing while another exception is on its way.
  ~PartialFile() {
    std::error_code ignored;
    if (!keep) std::filesystem::remove(path, ignored);
  }
};

}  // namespace

// Counts one step per full 102,400 bytes, a negative size as 0. Below 600 steps the result is a
// flat 600 s, from there it is the steps plus 600: 10,240,000 bytes are 100 steps and give 600 s,
// 102,400,000 bytes are 1,000 steps and give 1,600 s.
std::chrono::seconds SyncRepository::transferTimeoutForSize(std::int64_t sizeBytes) {
  const std::int64_t steps = std::max<std::int64_t>(sizeBytes, 0) / 102'400;
  return std::chrono::seconds(steps < 600 ? 600 : steps + 600);
}

// A configured transfer limit replaces the size-based one altogether; the two are not combined.
std::chrono::milliseconds SyncRepository::transferTimeout(std::int64_t sizeBytes) const {
  return limits_.transfer.value_or(transferTimeoutForSize(sizeBytes));
}

// Needs both the status 413 and the code in the payload. A 413 without an object payload, or with
// another code, gives false.
bool SyncRepository::isFileTooLarge(const ApiException& error) {
  if (error.statusCode() != 413 || !error.payload() || !error.payload()->is_object()) return false;
  const auto code = error.payload()->find("code");
  return code != error.payload()->end() && code->is_string() && code->get<std::string>() == "file_too_large";
}

// Works like isFileTooLarge, but on status 409 and the field "reason", so other conflicts are not
// mistaken for this one.
bool SyncRepository::isStorageLocationMismatch(const ApiException& error) {
  if (error.statusCode() != 409 || !error.payload() || !error.payload()->is_object()) return false;
  const auto reason = error.payload()->find("reason");
  return reason != error.payload()->end() && reason->is_string() &&
         reason->get<std::string>() == "storage_location_mismatch";
}

Task<SyncUploadTarget> SyncRepository::initiateUpload(SyncUploadRequest request) {
  ApiClient::Json body = ApiClient::Json::object();
  body["clientAlbumId"] = request.clientAlbumId;
  body["clientMediaId"] = request.clientMediaId;
  body["originalFilename"] = request.originalFilename;
  body["mediaKind"] = request.mediaKind;
  body["mimeType"] = request.mimeType;
  body["sizeBytes"] = request.sizeBytes;
  // The two hashes are sent as null when absent, whereas `expectNew` and `locationId` below are
  // left out of the body altogether.
  body["checksumSha256"] = request.checksumSha256 ? ApiClient::Json(*request.checksumSha256) : ApiClient::Json();
  body["quickHash"] = request.quickHash ? ApiClient::Json(*request.quickHash) : ApiClient::Json();
  body["clientUpdatedAt"] = request.clientUpdatedAt;
  if (request.expectNew) body["expectNew"] = true;
  if (request.locationId) body["locationId"] = *request.locationId;
  const ApiClient::Json answer =
      co_await client_.post(client_.uri("/sync/uploads/initiate"), std::move(body), std::move(request.token));
  // A RecordTypeError from dataOf or fromJson reaches the caller as it is; it is not turned into
  // an ApiException as manifestOfAnswer does.
  co_return SyncUploadTarget::fromJson(dataOf(answer, "SyncUploadTarget"), localtime::fromClock(clock_.now()));
}

// Sends the bytes by one of two ways: to the signed URL when the target has one, otherwise through
// the transport of the device's own storage. Only the signed way can return a text; the other
// leaves the result empty.
Task<std::optional<std::string>> SyncRepository::uploadToSignedUrl(std::uint64_t sizeBytes, SyncTransferLimits limits,
                                                                   std::string contentType,
                                                                   std::filesystem::path source,
                                                                   SyncUploadTarget target) {
  const auto timeout = transferTimeout(static_cast<std::int64_t>(sizeBytes));
  const bool signedUrl = target.uploadUrl.has_value();
  std::optional<std::string> sent;
  // Time-outs and transfer failures leave as ApiException. Unavailable device storage,
  // ApiException and a bad service address pass unchanged, and whatever else is thrown becomes the
  // general upload failure.
  try {
    if (signedUrl) {
      // This error ends in the catch-all below, so the caller sees the general upload failure.
      if (transfers_ == nullptr) throw std::logic_error("no transfer client");
      sent = co_await transfers_->uploadStream(sizeBytes, target.uploadHeaders, limits, std::move(contentType),
                                               std::move(source), timeout, *target.uploadUrl);
    } else {
      // The service's storage is only reached by signed URLs: an answer for
      // it without one is the service's fault, not the device's storage's.
      if (target.storageKind == StorageKind::s3) throw ApiException(kNoUploadAddress);
      // Checked before a transport is asked for, so a key that is refused here reaches no storage.
      assertSafeObjectKey(target.objectKey);
      const auto transport = co_await deviceTransportFor(target.storageKind);
      co_await transport->upload(sizeBytes, std::move(contentType), target.objectKey, std::move(source), timeout,
                                 limits);
    }
  } catch (const SyncTransferTimeout&) {
    throw ApiException(kUploadTimedOut);
  } catch (const DeviceStorageUnavailableException&) {
    throw;
  } catch (const SyncMediaTransferException& error) {
    // Must come before the general throw: a 401 from the device's storage leaves as
    // DeviceStorageUnavailableException. Thrown inside a handler, it is not caught by the handlers
    // that follow.
    rethrowIfCredentialsRejected(signedUrl, error.storageStatus(), target.storageKind);
    throw ApiException(error.message());
  } catch (const ApiException&) {
    throw;
  } catch (const InvalidServiceUrl&) {
    throw;
  } catch (...) {
    throw ApiException(kUploadFailed);
  }
  co_return sent;
}

// Closes the upload that initiateUpload opened: the session id comes from its target, and the
// bytes must have been sent by uploadToSignedUrl in between.
Task<SyncMediaManifestItem> SyncRepository::completeUpload(std::string token, std::string uploadSessionId) {
  ApiClient::Json body = ApiClient::Json::object();
  body["uploadSessionId"] = std::move(uploadSessionId);
  const ApiClient::Json answer =
      co_await client_.post(client_.uri("/sync/uploads/complete"), std::move(body), std::move(token));
  co_return SyncMediaManifestItem::fromJson(dataOf(answer, "SyncMediaManifestItem"),
                                            localtime::fromClock(clock_.now()));
}

// Chooses between the signed URL and the device's storage, and maps failures, as uploadToSignedUrl
// does. The returned text comes from the transfer client, so it is empty for device storage.
Task<std::optional<std::string>> SyncRepository::downloadToFile(std::uint64_t sizeBytes, SyncTransferLimits limits,
                                                                SyncDownloadTarget target,
                                                                std::filesystem::path localPath) {
  const auto timeout = transferTimeout(static_cast<std::int64_t>(sizeBytes));
  const bool signedUrl = target.url.has_value();
  // Declared outside the try so that it covers every failure below. It removes whatever lies at
  // `localPath`, even a file that was there before the call, so callers should pass a path of its
  // own for each download.
  PartialFile partial{localPath};
  std::optional<std::string> written;
  try {
    if (signedUrl) {
      if (transfers_ == nullptr) throw std::logic_error("no transfer client");
      written = co_await transfers_->downloadToFile(target.headers, limits, localPath, timeout, *target.url,
                                                    positive(sizeBytes));
    } else {
      assertSafeObjectKey(target.objectKey);
      const auto transport = co_await deviceTransportFor(target.storageKind);
      co_await transport->downloadToFile(limits, target.objectKey, localPath, timeout);
    }
    // Reached only when one of the two ways has finished. A throw, or the coroutine being
    // destroyed while it waits, leaves the flag unset and the file is removed.
    partial.keep = true;
  } catch (const SyncTransferTimeout&) {
    throw ApiException(kDownloadTimedOut);
  } catch (const DeviceStorageUnavailableException&) {
    throw;
  } catch (const SyncMediaTransferException& error) {
    rethrowIfCredentialsRejected(signedUrl, error.storageStatus(), target.storageKind);
    std::optional<ApiClient::Json> payload;
    // The storage's status travels in the payload: 404 gives {"storageStatus": 404}. Without a
    // status there is no payload.
    if (error.storageStatus()) payload = ApiClient::Json{{"storageStatus", *error.storageStatus()}};
    throw ApiException(error.message(), std::nullopt, {}, std::move(payload));
  } catch (const ApiException&) {
    throw;
  } catch (const InvalidServiceUrl&) {
    throw;
  } catch (...) {
    throw ApiException(kDownloadFailed);
  }
  co_return written;
}

void SyncRepository::cancelActiveTransfers() {
  // The transfer client may be null; the device transport is dropped either way.
  if (transfers_ != nullptr) transfers_->close();
  deviceStorage_.dropTransport();
}

Task<std::shared_ptr<DeviceStorageTransport>> SyncRepository::deviceTransportFor(StorageKind kind) {
  co_return co_await deviceStorage_.transportFor(kind, std::nullopt);
}

// Throws only for a 401 that came without a signed URL, since only then were the device storage's
// own credentials used. In every other case it returns, so the caller must still throw its own
// error.
void SyncRepository::rethrowIfCredentialsRejected(bool signedUrlInvolved, std::optional<int> storageStatus,
                                                  StorageKind kind) {
  if (!signedUrlInvolved && storageStatus == 401) {
    throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::rejectedCredentials, kind);
  }
}

// Accepts only keys shaped like "a/b/7/01234567-89ab-cdef-0123-456789abcdef-x.jpg": at least four
// segments, the last but one all digits, the last a lower-case hexadecimal id followed by "-" and
// a name. deleteFromOwnStorage relies on it to keep folders and other files out of reach.
bool SyncRepository::isMintedObjectKey(std::string_view key) {
  static const std::regex digits(R"(^\d+$)");
  static const std::regex objectName("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}-.+$");
  std::vector<std::string> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = key.find('/', start);
    segments.emplace_back(key.substr(start, end == std::string_view::npos ? key.npos : end - start));
    // An empty segment means a leading, trailing or doubled slash, or an empty key.
    if (segments.back().empty()) return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The count is tested first, which also keeps the index `size() - 2` in range.
  return segments.size() >= 4 && std::regex_match(segments[segments.size() - 2], digits) &&
         std::regex_match(segments.back(), objectName);
}

// Reads leniently, unlike the manifest: an answer without a list gives no deletions, and an entry
// that does not read is skipped while the others are kept.
Task<std::vector<OwnStorageDeletion>> SyncRepository::fetchOwnStorageDeletions(std::string token,
                                                                               std::optional<std::string> locationId) {
  QueryParameters query;
  if (locationId) query.emplace_back("locationId", *locationId);
  const ApiClient::Json answer = co_await client_.get(client_.uri("/sync/storage-deletions", query), std::move(token));
  std::vector<OwnStorageDeletion> deletions;
  const auto list = answer.is_object() ? answer.find("deletions") : answer.end();
  if (!answer.is_object() || list == answer.end() || !list->is_array()) co_return deletions;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    const auto id = entry.find("id");
    const auto key = entry.find("objectKey");
    if (id == entry.end() || !id->is_number_integer() || key == entry.end() || !key->is_string()) continue;
    if (key->get<std::string>().empty()) continue;
    deletions.push_back({id->get<std::int64_t>(), key->get<std::string>()});
  }
  co_return deletions;
}

Task<void> SyncRepository::completeOwnStorageDeletions(std::vector<std::int64_t> ids,
                                                       std::optional<std::string> locationId, std::string token) {
  // With nothing to report, no request is made.
  if (ids.empty()) co_return;
  ApiClient::Json body = ApiClient::Json::object();
  body["ids"] = ids;
  if (locationId) body["locationId"] = *locationId;
  co_await client_.post(client_.uri("/sync/storage-deletions/complete"), std::move(body), std::move(token));
}

Task<void> SyncRepository::deleteFromOwnStorage(StorageKind kind, std::string objectKey) {
  // Refused before a transport is obtained. The 400 stands in for a storage status, so callers
  // handle it like a refusal by the storage.
  if (!isMintedObjectKey(objectKey)) throw SyncMediaTransferException(kNotMinted, 400);
  const auto transport = co_await deviceTransportFor(kind);
  try {
    co_await transport->deleteObject(objectKey);
  } catch (const SyncMediaTransferException& error) {
    // `false` because no signed URL takes part in a deletion. A 401 becomes rejected credentials;
    // for other failures the call returns and the original exception goes on.
    rethrowIfCredentialsRejected(false, error.storageStatus(), kind);
    throw;
  }
}

}  // namespace lumarex
