#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/replies.hpp"
#include "service/service_state.hpp"

namespace lumarex::test_service {

// One album of an account's library, as the manifest lists it.
struct SyncAlbumRow {
  std::string clientAlbumId;
  std::string title = "Album";
  bool isPinned = false;
  bool isFavorite = false;
  std::optional<TimePoint> clientUpdatedAt;
  std::optional<TimePoint> deletedAt;
  TimePoint updatedAt;
  bool cameraMarker = false;  // "deviceFolder": "camera"
  // Set when another account shared the album with this one.
  std::optional<std::string> sharedRole;  // "owner", "collaborator", "viewer"
  bool canEditMedia = true;
  bool viewOnly() const { return sharedRole == "viewer" || !canEditMedia; }
  bool operator==(const SyncAlbumRow&) const = default;
};

// One media item of an account's library.
struct SyncMediaRow {
  std::string clientMediaId;
  std::optional<std::string> clientAlbumId;
  std::string originalFilename = "asset";
  std::string mediaKind = "image";
  std::string mimeType = "application/octet-stream";
  std::int64_t sizeBytes = 0;
  std::optional<std::string> checksumSha256;
  std::optional<std::string> quickHash;
  std::optional<TimePoint> clientUpdatedAt;
  std::optional<TimePoint> deletedAt;
  TimePoint updatedAt;
  bool needsReupload = false;
  // Where the bytes are: a file of the blob folder (service storage), or
  // only an object key on the user's own storage.
  std::string blobFile;
  std::string objectKey;
  bool addedByOtherMember = false;  // in a shared album, added by another account
  bool operator==(const SyncMediaRow&) const = default;
};

// An upload begun by initiate and not yet completed.
struct UploadSession {
  std::string id;
  std::int64_t accountId = 0;
  std::string deviceName;
  SyncMediaRow row;  // what complete will store
  TimePoint expiresAt;
  std::string storageKind = "s3";
  std::vector<std::pair<std::string, std::string>> uploadHeaders;
  bool signedUrl = true;  // false: the bytes go to the user's own storage
  // Set once a signed PUT stored the bytes.
  std::string blobFile;
  std::uint64_t receivedBytes = 0;
  std::string receivedSha256;
};

// How the status reports the library's last change.
enum class LastChangeReport {
  time,    // "lastChangeAt": the time, or null while the library never changed
  null,    // "lastChangeAt": null whatever happened
  absent,  // no "lastChangeAt" key at all
};

// The storage block of the status: the service's own storage unless a test
// sets the account to storage of its own.
struct SyncStorage {
  bool ownStorage = false;
  std::optional<std::string> kind;  // "s3", "webdav", "sftp"
  bool configured = true;
  bool sharing = true;
  std::optional<std::string> locationId;
};

// An object the device must delete from the user's own storage.
struct StorageDeletion {
  std::int64_t id = 0;
  std::string objectKey;
};

// How POST /sync/media/move answers: normally, or as a service without it.
enum class MoveEndpoint { normal, notFound, methodNotAllowed };

// One account's library and its sync settings; every device signed in to
// the account works on the same one.
struct SyncLibrary {
  std::map<std::string, SyncAlbumRow> albums;
  std::map<std::string, SyncMediaRow> media;
  std::optional<TimePoint> lastChangeAt;
  LastChangeReport lastChangeReport = LastChangeReport::time;
  std::optional<std::int64_t> usedBytesOverride;  // none: the sum of the live items
  std::optional<std::int64_t> maxUploadBytes;
  bool rawSupport = true;
  bool readOnly = false;
  int pollIntervalSeconds = 45;
  SyncStorage storage;
  std::map<std::string, std::vector<StorageDeletion>> storageDeletions;  // by location id
  std::int64_t nextDeletionId = 1;

  std::int64_t usedBytes() const;
  std::size_t liveMediaCount() const;
  std::size_t liveAlbumCount() const;
  // XOR of SHA-256("mediaId|albumId") over the live items, lower-case hex.
  std::string digest() const;
};

// The sync area's state, beside the accounts and cleared with them.
class SyncState : public AreaState {
 public:
  void reset() override;

  SyncLibrary& library(std::int64_t accountId) { return libraries_[accountId]; }

  // Rows put or deleted here are stamped with `now` and mark the library changed.
  SyncAlbumRow& putAlbum(std::int64_t accountId, SyncAlbumRow row, TimePoint now);
  SyncMediaRow& putMedia(std::int64_t accountId, SyncMediaRow row, TimePoint now);
  bool deleteMedia(std::int64_t accountId, const std::string& clientMediaId, TimePoint now);
  bool deleteAlbum(std::int64_t accountId, const std::string& clientAlbumId, TimePoint now);
  // Forgets the tombstones deleted before `before`.
  void ageOutTombstones(TimePoint before);

  int manifestPageSize = 500;
  std::chrono::seconds tombstoneRetention = std::chrono::hours(30 * 24);
  std::chrono::seconds uploadUrlLifetime = std::chrono::minutes(15);
  std::chrono::seconds downloadUrlLifetime = std::chrono::minutes(15);
  // Download-link answers leave out the "unavailable" list, as an older
  // service did.
  bool downloadUrlsWithoutUnavailable = false;
  std::map<std::string, UploadSession> uploads;  // by session id
  MoveEndpoint moveEndpoint = MoveEndpoint::normal;
  // The key of the blob URL signatures; new on every reset.
  std::string signingKey;

  SyncState();
  // HMAC-SHA256 (lower-case hex) of the method, the path and the expiry in
  // Unix seconds, one per line.
  std::string signature(const std::string& method, const std::string& path, std::int64_t expires) const;
  // "<origin>/blob/<name>?exp=<unix seconds>&sig=<HMAC>": a signed address
  // of a file of the blob folder on the service's own origin.
  std::string signedBlobUrl(const std::string& origin, const std::string& method, const std::string& name,
                            TimePoint expires) const;

 private:
  std::map<std::int64_t, SyncLibrary> libraries_;
};

// Service time on the wire is whole seconds; rows are stamped the same way
// so that a cursor read from the wire compares equal to the row it names.
TimePoint wholeSeconds(TimePoint at);

Json albumRowJson(const SyncAlbumRow& row);
Json mediaRowJson(const SyncMediaRow& row);
// `sharedActivityEligible`: whether the account should poll for shared activity.
Json syncStatusJson(const Account& account, const SyncLibrary& library, TimePoint now, bool sharedActivityEligible);

class TestService;
void registerSyncRoutes(TestService& service);

// What another client of the account does, for tests to call directly (the
// program's control routes call the same). Each takes the state's lock.
// Adds or replaces an item with these bytes in the blob folder.
SyncMediaRow addMediaAsAnotherClient(TestService& service, std::int64_t accountId, SyncMediaRow row,
                                     const std::string& bytes);
// Flips the byte at `atByte` of the item's stored bytes; false without them.
bool corruptBlob(TestService& service, std::int64_t accountId, const std::string& clientMediaId, std::uint64_t atByte);
// Ends every session of the account signed in under that device name.
int revokeDevice(TestService& service, std::int64_t accountId, const std::string& deviceName);
void registerSyncTransferRoutes(TestService& service);
void registerSyncLibraryRoutes(TestService& service);

}  // namespace lumarex::test_service
