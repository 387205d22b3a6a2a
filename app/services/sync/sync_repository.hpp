#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "models/sync/sync_manifest.hpp"
#include "models/sync/sync_status.hpp"
#include "services/api/api_client.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/sync/sync_download_links.hpp"
#include "services/sync/sync_media_moves.hpp"
#include "services/sync/sync_media_transfer_client.hpp"
#include "services/sync/sync_time_limits.hpp"
#include "services/sync/sync_transfer_targets.hpp"

namespace lumarex {

// The sync engine's calls to the service and to the storage held on this
// device.
class SyncRepository {
 public:
  // All are owned by the composition root and outlive this object.
  // `limits`: the manifest's and the transfers' time-outs and the stall
  // limit the engine's transfers are given.
  SyncRepository(ApiClient& client, DeviceStorageAccess& deviceStorage, SyncMediaTransferClient& transfers,
                 const Clock& clock, SyncTimeLimits limits = {});
  // Without a transfer client: every signed-URL transfer fails.
  SyncRepository(ApiClient& client, DeviceStorageAccess& deviceStorage, const Clock& clock, SyncTimeLimits limits = {});

  const SyncTimeLimits& timeLimits() const { return limits_; }

  // The access to the storage held on this device, which the own-storage
  // settings share with the engine.
  DeviceStorageAccess& deviceStorage() const { return deviceStorage_; }

  // GET "/sync/status". The client's failures pass unchanged; an answer
  // without a "data" object, or one that does not read, fails with an
  // ApiException (a status of 200: the run reports it as `generic`).
  Task<SyncStatus> fetchStatus(std::string token);

  // GET "/sync/manifest": one page, within the limits' manifest time-out
  // (120 s unless shortened). An answer whose "data" is
  // no object, whose "serverTime" is no time text, whose "media" is no list,
  // or whose rows do not read, fails with the ApiException "The manifest
  // answer was incomplete." (no status); the client's failures pass
  // unchanged.
  Task<SyncManifest> fetchManifest(std::string token, SyncManifestQuery query);
  static SyncManifest manifestOfAnswer(const ApiClient::Json& answer, SyncTime now);

  // POST "/sync/media/download-urls" for the ids, in their order, at most
  // 100 ids per request (the service refuses more); the answers are merged.
  // No ids: no request, an answer that reports every id. The client's
  // failures pass unchanged; see SyncDownloadLinks::fromAnswer.
  Task<SyncDownloadLinks> fetchDownloadLinks(std::vector<std::string> clientMediaIds, std::string token);
  // None when the device-held storage of the kind can be used with that
  // location id.
  Task<std::optional<DeviceStorageUnavailableReason>> deviceStorageUnavailableReason(
      StorageKind kind, std::optional<std::string> locationId);

  // Records the device-held storage of the kind on the service under the
  // location id its root marker holds (writing a new marker when it has
  // none), with this device's display host, as verified and adopted.
  // Answers the location id the service recorded, else the local one. A
  // keyring that is locked stops it before anything is sent, with
  // DeviceStorageUnavailableException `missingCredentials`: the service's
  // record keeps its host. Every other failure passes unchanged.
  Task<std::string> adoptOwnStorageLocation(StorageKind kind, std::string token);

  // The reading of an answer of the status call.
  static SyncStatus statusOfAnswer(const ApiClient::Json& answer, SyncTime now);

  // Uploads: initiate, send the bytes, complete; in that order per file.
  //
  // POST "/sync/uploads/initiate". The client's failures pass unchanged; an
  // answer whose "data" does not read fails with RecordTypeError.
  Task<SyncUploadTarget> initiateUpload(SyncUploadRequest request);
  // Sends exactly `sizeBytes` of `source` to the target's signed URL, or to
  // the own-storage transport of its kind by object key. Fails only with
  // ApiException, DeviceStorageUnavailableException or InvalidServiceUrl
  // (an address that is not https; nothing is sent). Gives the SHA-256
  // (lower-case hex) of the bytes sent when the transfer could hash them on
  // the way (signed URLs), else none.
  Task<std::optional<std::string>> uploadToSignedUrl(std::uint64_t sizeBytes, SyncTransferLimits limits,
                                                     std::string contentType, std::filesystem::path source,
                                                     SyncUploadTarget target);
  // POST "/sync/uploads/complete"; the item as the service now holds it.
  Task<SyncMediaManifestItem> completeUpload(std::string token, std::string uploadSessionId);

  // Downloads the target's bytes into `localPath` within the time a file of
  // `sizeBytes` is given, taking no more than that many bytes. On failure no
  // file is left there. Fails only with ApiException (a transfer's status in
  // its payload as "storageStatus"), DeviceStorageUnavailableException or
  // InvalidServiceUrl. Gives the SHA-256 (lower-case hex) of the bytes
  // written when the transfer could hash them on the way (signed URLs),
  // else none.
  Task<std::optional<std::string>> downloadToFile(std::uint64_t sizeBytes, SyncTransferLimits limits,
                                                  SyncDownloadTarget target, std::filesystem::path localPath);
  // Ends every transfer in flight and closes the own-storage transport.
  void cancelActiveTransfers();

  // 600 s below 61,440,000 bytes; from there one second per 102,400 bytes
  // plus 600 s.
  static std::chrono::seconds transferTimeoutForSize(std::int64_t sizeBytes);
  // The time-out of one transfer of that size: the limits' own when they
  // set one, else transferTimeoutForSize.
  std::chrono::milliseconds transferTimeout(std::int64_t sizeBytes) const;
  static bool isFileTooLarge(const ApiException& error);
  // A 409 whose payload "reason" is "storage_location_mismatch".
  static bool isStorageLocationMismatch(const ApiException& error);

  // POST "/sync/media/move" with the moves in their order; the service's
  // verdicts by media id (see moveResultsOfAnswer). No moves: no request.
  // The client's failures pass unchanged.
  Task<std::map<std::string, SyncMediaMoveResult, std::less<>>> moveMedia(std::vector<SyncMediaMoveRequest> moves,
                                                                          std::string token);
  // PUT "/sync/albums" with the album's title, flags and client time
  // (ISO-8601 UTC); "deviceFolder" only when one is given. The service's row
  // of the album, or none when the answer has no readable row under "data".
  // The client's failures pass unchanged.
  Task<std::optional<SyncAlbumManifestItem>> upsertAlbum(std::string clientAlbumId, SyncTime clientUpdatedAt,
                                                         std::optional<std::string> deviceFolder, bool isFavorite,
                                                         bool isPinned, std::string title, std::string token);
  // DELETE "/sync/albums/{id}"; an id that is not a safe sync id is refused
  // before anything is sent.
  Task<void> deleteAlbum(std::string clientAlbumId, std::string token);
  // DELETE "/sync/media/{id}"; an id that is not a safe sync id is refused
  // before anything is sent.
  Task<void> deleteMedia(std::string clientMediaId, std::string token);

  // Own-storage deletions queued by the service.
  //
  // GET "/sync/storage-deletions"; entries that do not read are skipped.
  Task<std::vector<OwnStorageDeletion>> fetchOwnStorageDeletions(std::string token,
                                                                 std::optional<std::string> locationId);
  // POST "/sync/storage-deletions/complete"; nothing is sent for no ids.
  Task<void> completeOwnStorageDeletions(std::vector<std::int64_t> ids, std::optional<std::string> locationId,
                                         std::string token);
  // Deletes one object through the transport of the kind. A key that does
  // not name one minted object is refused (SyncMediaTransferException,
  // status 400) before any transport is opened; a 401 from the storage is
  // DeviceStorageUnavailableException `rejectedCredentials`.
  Task<void> deleteFromOwnStorage(StorageKind kind, std::string objectKey);
  // A key as the service mints them: at least four non-empty "/" segments,
  // the next-to-last all digits, the last a lower-case UUID, "-" and more.
  static bool isMintedObjectKey(std::string_view key);
  // With no signed URL involved, a storage status of 401 raises
  // DeviceStorageUnavailableException `rejectedCredentials` for the kind;
  // otherwise returns.
  static void rethrowIfCredentialsRejected(bool signedUrlInvolved, std::optional<int> storageStatus, StorageKind kind);
  // The transport of the kind, without a location check.
  Task<std::shared_ptr<DeviceStorageTransport>> deviceTransportFor(StorageKind kind);

 private:
  ApiClient& client_;
  DeviceStorageAccess& deviceStorage_;
  SyncMediaTransferClient* transfers_ = nullptr;
  const Clock& clock_;
  SyncTimeLimits limits_;
};

}  // namespace lumarex
