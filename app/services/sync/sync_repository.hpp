#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "models/sync/sync_status.hpp"
#include "services/api/api_client.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/sync/sync_download_links.hpp"

namespace lumarex {

// The sync engine's calls to the service and to the storage held on this
// device.
class SyncRepository {
 public:
  // All three are owned by the composition root and outlive this object.
  SyncRepository(ApiClient& client, DeviceStorageAccess& deviceStorage, const Clock& clock);

  // GET "/sync/status". The client's failures pass unchanged; an answer
  // without a "data" object, or one that does not read, fails with an
  // ApiException (a status of 200: the run reports it as `generic`).
  Task<SyncStatus> fetchStatus(std::string token);

  // POST "/sync/media/download-urls" for the ids, in their order, at most
  // 100 ids per request (the service refuses more); the answers are merged.
  // No ids: no request, an answer that reports every id. The client's
  // failures pass unchanged; see SyncDownloadLinks::fromAnswer.
  Task<SyncDownloadLinks> fetchDownloadLinks(std::vector<std::string> clientMediaIds, std::string token);
  // None when the device-held storage of the kind can be used with that
  // location id.
  Task<std::optional<DeviceStorageUnavailableReason>> deviceStorageUnavailableReason(
      StorageKind kind, std::optional<std::string> locationId);

  // The reading of an answer of the status call.
  static SyncStatus statusOfAnswer(const ApiClient::Json& answer, SyncTime now);

 private:
  ApiClient& client_;
  DeviceStorageAccess& deviceStorage_;
  const Clock& clock_;
};

}  // namespace lumarex
