// The service's manifest rows: strict readers and the writers whose maps the
// readers take back unchanged.

#include <nlohmann/json.hpp>

#include "models/sync/sync_json_fields.hpp"
#include "models/sync/sync_records.hpp"

namespace lumarex {

namespace {

using syncjson::find;

// Does not return, so callers can use the value right after their check.
[[noreturn]] void fail(std::string_view key, std::string_view wanted) {
  throw SyncRecordReadError("manifest row: \"" + std::string(key) + "\" is not " + std::string(wanted));
}

// Without this check a non-map would be reported as a missing id, because find treats it as a map
// that lacks the key.
const SyncJson& requireMap(const SyncJson& map) {
  if (!map.is_object()) throw SyncRecordReadError("manifest row: not a map");
  return map;
}

// A key that is absent or null gives none; a present value must be a text.
std::optional<std::string> optionalText(const SyncJson& map, std::string_view key) {
  const SyncJson* value = find(map, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) fail(key, "a text");
  return value->get<std::string>();
}

// Stricter than optionalText: an absent or null id throws too. An empty text passes.
std::string idText(const SyncJson& map, std::string_view key) {
  const SyncJson* value = find(map, key);
  if (value == nullptr || !value->is_string()) fail(key, "a text");
  return value->get<std::string>();
}

// Absent and null give the fallback. Numbers and texts throw, so neither 1 nor "true" is taken for
// a flag.
bool flag(const SyncJson& map, std::string_view key, bool fallback) {
  const SyncJson* value = find(map, key);
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_boolean()) fail(key, "a flag");
  return value->get<bool>();
}

// Absent and null read as 0. An unsigned value above the int64 maximum throws instead of turning
// negative in the conversion, and so does a float such as 5.0; negative integers pass.
std::int64_t wholeNumber(const SyncJson& map, std::string_view key) {
  const SyncJson* value = find(map, key);
  if (value == nullptr || value->is_null()) return 0;
  if (!syncjson::isInteger(*value)) fail(key, "an integer");
  return value->get<std::int64_t>();
}

// A time key: a text that does not parse reads as none.
std::optional<SyncTime> optionalTime(const SyncJson& map, std::string_view key) {
  // A value that is not a text still throws here; the leniency covers the parse alone.
  const auto stored = optionalText(map, key);
  return stored ? parseSyncTime(*stored) : std::nullopt;
}

}  // namespace

// The id alone is required. The other keys may be absent or null, but a present value of the wrong
// type throws, except that a time text that does not parse counts as absent.
SyncMediaManifestItem SyncMediaManifestItem::fromJson(const SyncJson& map, SyncTime now) {
  requireMap(map);
  SyncMediaManifestItem row;
  row.clientMediaId = idText(map, "clientMediaId");
  row.clientAlbumId = optionalText(map, "clientAlbumId");
  row.originalFilename = optionalText(map, "originalFilename").value_or("asset");
  row.mediaKind = optionalText(map, "mediaKind").value_or("image");
  row.mimeType = optionalText(map, "mimeType").value_or("application/octet-stream");
  row.sizeBytes = wholeNumber(map, "sizeBytes");
  row.checksumSha256 = optionalText(map, "checksumSha256");
  row.quickHash = optionalText(map, "quickHash");
  row.clientUpdatedAt = optionalTime(map, "clientUpdatedAt");
  row.deletedAt = optionalTime(map, "deletedAt");
  // The field is not optional, so a row without a readable time takes the caller's now.
  row.updatedAt = optionalTime(map, "updatedAt").value_or(now);
  row.needsReupload = flag(map, "needsReupload", false);
  return row;
}

// Writes every key, with null for an absent optional, which the reader takes back as none.
// Defaults such as "asset" are stored as ordinary values, so a later read cannot tell them from
// what the service sent.
SyncJson SyncMediaManifestItem::toJson() const {
  SyncJson map = SyncJson::object();
  map["clientMediaId"] = clientMediaId;
  map["clientAlbumId"] = clientAlbumId ? SyncJson(*clientAlbumId) : SyncJson(nullptr);
  map["originalFilename"] = originalFilename;
  map["mediaKind"] = mediaKind;
  map["mimeType"] = mimeType;
  map["sizeBytes"] = sizeBytes;
  map["checksumSha256"] = checksumSha256 ? SyncJson(*checksumSha256) : SyncJson(nullptr);
  map["quickHash"] = quickHash ? SyncJson(*quickHash) : SyncJson(nullptr);
  map["clientUpdatedAt"] = syncjson::timeOrNull(clientUpdatedAt);
  map["deletedAt"] = syncjson::timeOrNull(deletedAt);
  map["updatedAt"] = formatSyncTime(updatedAt);
  map["needsReupload"] = needsReupload;
  return map;
}

// Follows the media row's rules: the id is required, absent or null keys fall back and wrong types
// throw, with deviceFolder as the exception.
SyncAlbumManifestItem SyncAlbumManifestItem::fromJson(const SyncJson& map, SyncTime now) {
  requireMap(map);
  SyncAlbumManifestItem row;
  row.clientAlbumId = idText(map, "clientAlbumId");
  row.title = optionalText(map, "title").value_or("Album");
  row.isPinned = flag(map, "isPinned", false);
  row.isFavorite = flag(map, "isFavorite", false);
  row.shared = flag(map, "shared", false);
  const auto role = optionalText(map, "sharedRole");
  row.sharedRole = role ? AlbumShareRoleStorage::fromStorage(*role) : std::nullopt;
  // Unlike the flags above, the two permissions default to true, so a row that is silent about
  // rights reads as one the account may edit and share.
  row.canEditMedia = flag(map, "canEditMedia", true);
  row.canManageShare = flag(map, "canManageShare", true);
  row.clientUpdatedAt = optionalTime(map, "clientUpdatedAt");
  row.deletedAt = optionalTime(map, "deletedAt");
  row.updatedAt = optionalTime(map, "updatedAt").value_or(now);
  // Any type is accepted here; only the exact text marks the camera album.
  const SyncJson* folder = find(map, "deviceFolder");
  if (folder != nullptr && folder->is_string() && folder->get<std::string>() == "camera") row.deviceFolder = "camera";
  return row;
}

SyncJson SyncAlbumManifestItem::toJson() const {
  SyncJson map = SyncJson::object();
  map["clientAlbumId"] = clientAlbumId;
  map["title"] = title;
  map["isPinned"] = isPinned;
  map["isFavorite"] = isFavorite;
  map["shared"] = shared;
  map["sharedRole"] =
      sharedRole ? SyncJson(std::string(AlbumShareRoleStorage::storageName(*sharedRole))) : SyncJson(nullptr);
  map["canEditMedia"] = canEditMedia;
  map["canManageShare"] = canManageShare;
  // Absent times and folder are left out here, while the role above is written as null. The reader
  // treats both forms as none.
  if (clientUpdatedAt) map["clientUpdatedAt"] = formatSyncTime(*clientUpdatedAt);
  if (deletedAt) map["deletedAt"] = formatSyncTime(*deletedAt);
  map["updatedAt"] = formatSyncTime(updatedAt);
  if (deviceFolder) map["deviceFolder"] = *deviceFolder;
  return map;
}

}  // namespace lumarex
