#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "models/album_auto_cover.hpp"
#include "models/album_share_role.hpp"
#include "models/album_storage_type.hpp"
#include "models/record_time.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {

// An album record that the store must not write: one of its texts is not
// valid UTF-8. `key` is the map key of that text.
class AlbumTextError : public std::invalid_argument {
 public:
  AlbumTextError(std::string albumId, std::string key);
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// The changes `Album::copyWith` may make. A field left empty keeps the
// album's value; a clear flag empties its field and wins over a value given
// for it in the same call.
struct AlbumChanges {
  std::optional<std::uint32_t> accentColor;
  std::optional<double> aspectRatio;
  std::optional<AlbumAutoCover> autoCover;
  std::optional<bool> canEditMedia;
  std::optional<bool> canManageShare;
  std::optional<bool> createdByLumarex;
  std::optional<std::string> customCoverPath;
  std::optional<std::string> deviceFolder;
  std::optional<std::string> directoryPath;
  std::optional<std::string> id;
  std::optional<std::int64_t> imageCount;
  std::optional<bool> isFavorite;
  std::optional<bool> isPinned;
  std::optional<std::int64_t> itemCount;
  // Taken as given: callers pass UTC.
  std::optional<localtime::Moment> metadataUpdatedAt;
  std::optional<RecordTime> pinnedAt;
  std::optional<std::string> previewPath;
  std::optional<bool> shared;
  std::optional<AlbumShareRole> sharedRole;
  std::optional<std::int64_t> storageBytes;
  std::optional<AlbumStorageType> storageType;
  std::optional<std::string> title;
  std::optional<RecordTime> updatedAt;
  std::optional<std::int64_t> videoCount;

  bool clearAutoCover = false;
  bool clearCustomCoverPath = false;
  bool clearDeviceFolder = false;
  bool clearPinnedAt = false;
  bool clearPreviewPath = false;
  bool clearSharedRole = false;
};

// One album and its folder. A value that is never changed in place: make a
// changed one with copyWith. Albums are not compared by value; lists of them
// are compared by their encoded text (encodeAlbumList).
struct Album {
  // The placeholder colour of an album whose record has none.
  static constexpr std::uint32_t kDefaultAccentColor = 0xFF2E6AF2;
  // The one value of `deviceFolder`: the album over the device's camera folder.
  static constexpr std::string_view kCameraDeviceFolder = "camera";

  std::string id;
  std::string title;
  // Never changed by copyWith.
  std::string description;
  // Media files in the folder at the last scan, and of them images and videos.
  std::int64_t itemCount = 0;
  std::int64_t imageCount = 0;
  std::int64_t videoCount = 0;
  // Never changed by copyWith.
  RecordTime createdAt;
  // Newest change: the newest modification time of the folder and its files
  // at the last scan, or a later time the library set for a managed album.
  RecordTime updatedAt;
  // ARGB, alpha in the top byte.
  std::uint32_t accentColor = kDefaultAccentColor;
  double aspectRatio = 1.0;
  bool shared = false;
  std::optional<AlbumShareRole> sharedRole;
  bool canEditMedia = true;
  bool canManageShare = true;
  // Absolute path of the album folder.
  std::optional<std::string> directoryPath;
  AlbumStorageType storageType = AlbumStorageType::managed;
  std::int64_t storageBytes = 0;
  // The file shown as the cover, and the one the user chose (which wins).
  std::optional<std::string> previewPath;
  std::optional<std::string> customCoverPath;
  std::optional<AlbumAutoCover> autoCover;
  bool isPinned = false;
  bool isFavorite = false;
  std::optional<RecordTime> pinnedAt;
  // The library made this album's folder itself.
  bool createdByLumarex = false;
  // Last local change of title, pin or favourite flag; always UTC.
  std::optional<localtime::Moment> metadataUpdatedAt;
  // "camera" or none.
  std::optional<std::string> deviceFolder;

  Album copyWith(const AlbumChanges& changes) const;

  // The key of the first text that is not valid UTF-8, or none when the
  // record can be written.
  std::optional<std::string_view> invalidTextKey() const;

  // The 25 keys from "id" to "metadataUpdatedAt" always, in that order, and
  // "deviceFolder" last when set. Times are ISO 8601 texts; an aspect ratio
  // that is not a finite number is written as 1.0. Throws AlbumTextError
  // for a record with a text that is not valid UTF-8, so that such a record
  // never reaches the store (whose file cannot hold it).
  nlohmann::ordered_json toJson() const;

  // Missing and null values read as the defaults; a missing "createdAt" is
  // the parsed "updatedAt", a missing "updatedAt" is `now`, and an
  // unparsable time counts as missing. Throws RecordTypeError for a value
  // that is not a map, for a map without a text "id" or "title", and for a
  // value of the wrong kind under any typed key.
  static Album fromJson(const nlohmann::json& map, localtime::Moment now);

  // "camera" when the stored value is exactly "camera", else none.
  static std::optional<std::string> deviceFolderFromPayload(const nlohmann::json* value);
};

// The one text form of an album list: the JSON array of the albums' maps,
// keys in their fixed order, numbers in their shortest round-trip form,
// nothing locale-dependent. Two lists are the same for the store exactly when
// these texts are equal. Throws AlbumTextError like Album::toJson.
std::string encodeAlbumList(const std::vector<Album>& albums);

// The albums of a stored list of album maps, in stored order. Throws
// RecordTypeError, naming the record's index and the key, for a value that
// is not a list and for any record that Album::fromJson refuses.
std::vector<Album> decodeAlbumList(const nlohmann::json& list, localtime::Moment now);

}  // namespace lumarex
