#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/own_storage/storage_capabilities.hpp"
#include "models/sync/sync_records.hpp"

namespace lumarex {

// Where the bytes of one upload go: the "data" object of the initiate
// answer. No `uploadUrl` means the user's own storage, by `objectKey`.
struct SyncUploadTarget {
  std::string uploadSessionId;
  std::string clientMediaId;
  std::optional<std::string> bucket;
  std::string objectKey;
  std::optional<std::string> uploadUrl;
  std::vector<std::pair<std::string, std::string>> uploadHeaders;
  SyncTime expiresAt{};
  StorageKind storageKind = StorageKind::s3;

  // Fails with RecordTypeError when a checked key has the wrong type;
  // `now` stands in for a missing or unreadable expiry.
  static SyncUploadTarget fromJson(const SyncJson& data, SyncTime now);
  bool operator==(const SyncUploadTarget&) const = default;
};

// Where the bytes of one download come from: a signed URL, or the user's
// own storage by `objectKey` when there is none.
struct SyncDownloadTarget {
  std::string clientMediaId;
  std::optional<std::string> url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<SyncTime> expiresAt;
  std::string objectKey;
  StorageKind storageKind = StorageKind::s3;

  bool operator==(const SyncDownloadTarget&) const = default;
};

// What the initiate call sends about one file.
struct SyncUploadRequest {
  std::string token;
  std::string clientAlbumId;
  std::string clientMediaId;
  std::string originalFilename;
  std::string mediaKind;  // "image" or "video"
  std::string mimeType;
  std::int64_t sizeBytes = 0;
  std::optional<std::string> checksumSha256;  // lower-case hex; none when not hashed
  std::optional<std::string> quickHash;
  std::string clientUpdatedAt;  // ISO-8601, UTC
  bool expectNew = false;
  std::optional<std::string> locationId;
};

// One object the service queued for deletion from the user's own storage.
struct OwnStorageDeletion {
  std::int64_t id = 0;
  std::string objectKey;
  bool operator==(const OwnStorageDeletion&) const = default;
};

}  // namespace lumarex
