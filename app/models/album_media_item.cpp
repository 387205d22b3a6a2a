#include "models/album_media_item.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "models/record_type_error.hpp"

namespace lumarex {

namespace {

using Moment = localtime::Moment;

// Times beyond 100,000,000 days either side of the epoch are not times.
constexpr std::int64_t kMaxTimeMs = 8'640'000'000'000'000;

const nlohmann::json* entry(const nlohmann::json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void wrongKind(const char* key, const char* wanted) {
  throw RecordTypeError(std::string("Media item value \"") + key + "\" is not " + wanted);
}

// None when missing or null; a value of another kind is malformed.
std::optional<std::string> requiredText(const nlohmann::json& map, const char* key) {
  const nlohmann::json* value = entry(map, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) wrongKind(key, "a text");
  return value->get<std::string>();
}

std::string optionalText(const nlohmann::json& map, const char* key) {
  return requiredText(map, key).value_or(std::string());
}

std::int64_t clampToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(value));
}

std::int64_t wholeNumber(const nlohmann::json& map, const char* key) {
  const nlohmann::json* value = entry(map, key);
  if (!value) return 0;
  if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(n);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) return clampToInt(value->get<double>());
  wrongKind(key, "a number");
}

// Whole milliseconds since the epoch, or an ISO 8601 text; anything else,
// an unparsable text and an integer out of range read as missing.
std::optional<Moment> time(const nlohmann::json& map, const char* key) {
  const nlohmann::json* value = entry(map, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) {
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
  if (changes.tags) copy.tags = *changes.tags;
  return copy;
}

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
  out["aspectRatio"] = aspectRatio;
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
  if (const nlohmann::json* ratio = entry(map, "aspectRatio")) {
    if (!ratio->is_number()) wrongKind("aspectRatio", "a number");
    item.aspectRatio = ratio->get<double>();
  }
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

}  // namespace lumarex
