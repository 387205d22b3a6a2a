/*
 * Converts album media items to and from their JSON records and makes changed copies of them.
 * Reading goes through small helpers that pass the record's name to `record_values`, then fills a
 * default item and moves the required fields in last. A missing required value gives no item,
 * while a value of the wrong kind throws. The item id functions join and split the album id and
 * relative path, and must agree on the "::" separator.
 */
#include "models/album_media_item.hpp"

#include <chrono>
#include <cmath>

#include "models/record_values.hpp"

namespace lumarex {

namespace {

using Moment = localtime::Moment;

using localtime::kMaxTimeMs;

constexpr const char* kRecord = "Media item";

const nlohmann::json* entry(const nlohmann::json& map, const char* key) {
  return record_values::entry(map, key);
}

[[noreturn]] void wrongKind(const char* key, const char* wanted) {
  record_values::wrongKind(kRecord, key, wanted);
}

std::optional<std::string> requiredText(const nlohmann::json& map, const char* key) {
  return record_values::text(map, kRecord, key);
}

std::string optionalText(const nlohmann::json& map, const char* key) {
  return requiredText(map, key).value_or(std::string());
}

// A missing number reads as 0, so an absent size can't be told from an empty file.
std::int64_t wholeNumber(const nlohmann::json& map, const char* key) {
  return record_values::wholeNumber(map, kRecord, key).value_or(0);
}

// Whole milliseconds since the epoch, or an ISO 8601 text; anything else,
// an unparsable text and an integer out of range read as missing.
std::optional<Moment> time(const nlohmann::json& map, const char* key) {
  const nlohmann::json* value = entry(map, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) {
    // Checked while still unsigned: converted to a signed 64-bit number, 18446744073709551615
    // would become -1 and pass the range check below as a time just before the epoch.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxTimeMs)) {
      return std::nullopt;
    }
    auto ms = value->get<std::int64_t>();
    if (ms > kMaxTimeMs || ms < -kMaxTimeMs) return std::nullopt;
    return Moment(std::chrono::milliseconds(ms));
  }
  if (value->is_string()) return localtime::parse(value->get<std::string>());
  return std::nullopt;
}

std::int64_t millisecondsOf(Moment moment) {
  return std::chrono::floor<std::chrono::milliseconds>(moment).time_since_epoch().count();
}

}  // namespace

AlbumMediaItem AlbumMediaItem::copyWith(const AlbumMediaItemChanges& changes) const {
  AlbumMediaItem copy = *this;
  if (changes.aspectRatio) copy.aspectRatio = *changes.aspectRatio;
  if (changes.isFavorite) copy.isFavorite = *changes.isFavorite;
  if (changes.modifiedAt) copy.modifiedAt = *changes.modifiedAt;
  if (changes.sizeBytes) copy.sizeBytes = *changes.sizeBytes;
  // Replaces the whole list; a present but empty list removes the tags, an absent one keeps them.
  if (changes.tags) copy.tags = *changes.tags;
  return copy;
}

// Tags and the favorite flag are left out, so an item read back has none and false until they are
// attached again.
nlohmann::ordered_json AlbumMediaItem::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["albumId"] = albumId;
  out["path"] = path;
  out["relativePath"] = relativePath;
  out["fileName"] = fileName;
  out["type"] = std::string(AlbumMediaTypeStorage::storageName(type));
  out["sizeBytes"] = sizeBytes;
  out["modifiedAt"] = millisecondsOf(modifiedAt);
  if (takenAt) out["takenAt"] = millisecondsOf(*takenAt);
  // Not a number has no JSON form and would read back as the default.
  out["aspectRatio"] = std::isfinite(aspectRatio) ? aspectRatio : 1.0;
  return out;
}

std::optional<AlbumMediaItem> AlbumMediaItem::fromJson(const nlohmann::json& map) {
  if (!map.is_object()) return std::nullopt;
  auto id = requiredText(map, "id");
  auto albumId = requiredText(map, "albumId");
  auto path = requiredText(map, "path");
  AlbumMediaItem item;
  item.relativePath = optionalText(map, "relativePath");
  item.fileName = optionalText(map, "fileName");
  if (const nlohmann::json* type = entry(map, "type")) {
    if (!type->is_string()) wrongKind("type", "a text");
    item.type = AlbumMediaTypeStorage::fromStorage(type->get<std::string>());
  }
  item.sizeBytes = wholeNumber(map, "sizeBytes");
  auto modifiedAt = time(map, "modifiedAt");
  item.takenAt = time(map, "takenAt");
  item.aspectRatio = record_values::realNumber(map, kRecord, "aspectRatio").value_or(1.0);
  // Tested only after every field was read, so a value of the wrong kind throws even when the
  // record lacks an id.
  if (!id || !albumId || !path || !modifiedAt) return std::nullopt;
  item.id = std::move(*id);
  item.albumId = std::move(*albumId);
  item.path = std::move(*path);
  item.modifiedAt = *modifiedAt;
  return item;
}

std::string albumMediaItemId(const std::string& albumId, const std::string& relativePath) {
  return albumId + "::" + relativePath;
}

// Splits at the first "::", so "a1::x::y.jpg" gives "a1". The relative path may contain the
// separator, but an album id containing it would be cut short.
std::optional<std::string> albumIdForItemId(std::string_view itemId) {
  auto separator = itemId.find("::");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  return std::string(itemId.substr(0, separator));
}

}  // namespace lumarex
