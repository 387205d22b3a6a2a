#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "models/album_media_type.hpp"

namespace lumarex {

// The changes `AlbumMediaItem::copyWith` may make; a field left empty keeps
// the item's value.
struct AlbumMediaItemChanges {
  std::optional<double> aspectRatio;
  std::optional<bool> isFavorite;
  std::optional<localtime::Moment> modifiedAt;
  std::optional<std::int64_t> sizeBytes;
  std::optional<std::vector<std::string>> tags;
};

// One media file of an album. A value that is never changed in place: hold
// it const and make a changed one with copyWith. Two items are not compared
// by value.
struct AlbumMediaItem {
  using Moment = localtime::Moment;

  // The album id, "::" and the relative path.
  std::string id;
  // The album that holds the file.
  std::string albumId;
  // Absolute path of the file on this device; empty when it is not here.
  std::string path;
  // The file's "/"-separated path below its album folder, file name last.
  std::string relativePath;
  // The last path segment, extension included.
  std::string fileName;
  AlbumMediaType type = AlbumMediaType::image;
  std::int64_t sizeBytes = 0;
  Moment modifiedAt{};
  // The capture time; none when unknown.
  std::optional<Moment> takenAt;
  // Placeholder aspect ratio for the layout until the file is decoded.
  double aspectRatio = 1.0;
  // Attached by the library's state holder; never stored with the item.
  std::vector<std::string> tags;
  bool isFavorite = false;

  // The capture date of an item whose capture time is unknown: the epoch.
  static constexpr Moment unknownCaptureDate{};

  // The capture time, else `unknownCaptureDate`.
  Moment effectiveTakenAt() const { return takenAt.value_or(unknownCaptureDate); }

  AlbumMediaItem copyWith(const AlbumMediaItemChanges& changes) const;

  // {"id", "albumId", "path", "relativePath", "fileName", "type",
  // "sizeBytes", "modifiedAt", "takenAt" only when known, "aspectRatio"};
  // times as whole milliseconds since the epoch, rounded down.
  nlohmann::ordered_json toJson() const;

  // None for a value that is not a map, for a map without a text "id",
  // "albumId" or "path", and for one without a readable "modifiedAt" (whole
  // milliseconds since the epoch, or an ISO 8601 text). A value of the wrong
  // kind under any stored key throws RecordTypeError.
  static std::optional<AlbumMediaItem> fromJson(const nlohmann::json& map);
};

// The id of an album's item: the album id, "::" and the relative path.
std::string albumMediaItemId(const std::string& albumId, const std::string& relativePath);

// The album of an item id: the text before the first "::", or none when the
// id has no "::" or starts with it.
std::optional<std::string> albumIdForItemId(std::string_view itemId);

}  // namespace lumarex
