/*
 * Carries the sync calls for the status, the download links and the storage held on this device.
 * Each service call awaits the API client and then hands the JSON to a separate reader, which
 * turns it into a typed result or an exception. Taking over device-held storage joins both sides:
 * the location id and host are gathered locally first, then recorded on the service.
 */
#include "services/sync/sync_repository.hpp"

#include <algorithm>

#include "models/record_type_error.hpp"
#include "services/own_storage/own_storage_repository.hpp"

namespace lumarex {

SyncRepository::SyncRepository(ApiClient& client, DeviceStorageAccess& deviceStorage,
                               SyncMediaTransferClient& transfers, const Clock& clock, SyncTimeLimits limits)
    : client_(client), deviceStorage_(deviceStorage), transfers_(&transfers), clock_(clock), limits_(limits) {}

// `transfers_` stays null here, so code that uses it has to check the pointer first.
SyncRepository::SyncRepository(ApiClient& client, DeviceStorageAccess& deviceStorage, const Clock& clock,
                               SyncTimeLimits limits)
    : client_(client), deviceStorage_(deviceStorage), clock_(clock), limits_(limits) {}

SyncStatus SyncRepository::statusOfAnswer(const ApiClient::Json& answer, SyncTime now) {
  try {
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (!answer.is_object() || data == answer.end() || !data->is_object())
      throw RecordTypeError("SyncStatus \"data\" is not an object");
    return SyncStatus::fromJson(*data, now);
  } catch (const RecordTypeError& error) {
    // A reading failure is turned into the exception type callers already handle for the API, with
    // the cause kept in its text. Other exception types pass through.
    throw ApiException(std::string("The sync status could not be read: ") + error.what(), 200);
  }
}

Task<SyncStatus> SyncRepository::fetchStatus(std::string token) {
  const ApiClient::Json answer = co_await client_.get(client_.uri("/sync/status"), std::move(token));
  co_return statusOfAnswer(answer, localtime::fromClock(clock_.now()));
}

Task<SyncDownloadLinks> SyncRepository::fetchDownloadLinks(std::vector<std::string> clientMediaIds, std::string token) {
  constexpr std::size_t kIdsPerRequest = 100;
  // Starts as true because `merge` combines the flag with "and": from the default false it could
  // never become true. With no ids the loop does not run and this value is the answer.
  SyncDownloadLinks links{.reportsUnavailable = true};
  for (std::size_t start = 0; start < clientMediaIds.size(); start += kIdsPerRequest) {
    // 250 ids go out as 0 to 99, 100 to 199 and 200 to 249; `min` cuts the last batch short.
    const std::size_t end = std::min(clientMediaIds.size(), start + kIdsPerRequest);
    ApiClient::Json ids = ApiClient::Json::array();
    for (std::size_t i = start; i < end; ++i) ids.push_back(clientMediaIds[i]);
    ApiClient::Json body = ApiClient::Json::object();
    body["clientMediaIds"] = std::move(ids);
    const ApiClient::Json answer =
        co_await client_.post(client_.uri("/sync/media/download-urls"), std::move(body), token);
    links.merge(SyncDownloadLinks::fromAnswer(answer));
  }
  co_return links;
}

Task<std::optional<DeviceStorageUnavailableReason>> SyncRepository::deviceStorageUnavailableReason(
    StorageKind kind, std::optional<std::string> locationId) {
  co_return co_await deviceStorage_.unavailableReason(kind, std::move(locationId));
}

Task<std::string> SyncRepository::adoptOwnStorageLocation(StorageKind kind, std::string token) {
  const std::string localId = co_await deviceStorage_.ensureLocationId(kind);
  const SavedDeviceStorageCredentials saved = co_await deviceStorage_.readCredentials();
  // A keyring that could not say what it holds is not "nothing saved":
  // recording no host would erase the one the service keeps.
  if (saved.locked) throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::missingCredentials, kind);
  OwnStorageDeviceHeld storage;
  storage.kind = kind;
  // An unlocked keyring with nothing saved is accepted and sends no host.
  storage.displayHost = saved.credentials ? saved.credentials->displayHost() : std::nullopt;
  storage.deviceVerified = true;
  storage.locationId = localId;
  storage.adopt = true;
  OwnStorageRepository ownStorage(client_);
  const OwnStorageSaveResult result = co_await ownStorage.saveDeviceHeld(std::move(storage), std::move(token));
  // The id the service recorded takes precedence over the local one, so callers should go on with
  // the returned id.
  if (result.configuration && result.configuration->locationId) co_return *result.configuration->locationId;
  co_return localId;
}

}  // namespace lumarex
