/*
 * Converts album records to and from their stored JSON and makes changed copies of them. Writing
 * first checks every free text for valid UTF-8 and fails before any output is built. Reading fills
 * gaps with defaults but refuses a value of the wrong kind. The list functions apply the same
 * steps record by record, so one refused album fails the whole list. The current time is passed in
 * by the caller, which keeps reading free of a clock of its own.
 */
#include "models/album.hpp"

#include <cmath>

#include "core/utf16.hpp"
#include "models/record_values.hpp"

namespace lumarex {

namespace {

constexpr const char* kRecord = "Album";

using localtime::Moment;

// A stored time: an ISO 8601 text; an unparsable text counts as missing.
std::optional<RecordTime> time(const nlohmann::json& map, const char* key) {
  // A value of the wrong kind throws here, while a text that does not parse gives none, so that
  // fromJson can apply its fallback.
  auto text = record_values::text(map, kRecord, key);
  if (!text) return std::nullopt;
  return parseIsoTime(*text);
}

// An absent text is written as an explicit null, which keeps its key in the record and the key
// order fixed.
nlohmann::ordered_json optionalText(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json optionalTime(const std::optional<RecordTime>& time) {
  return time ? nlohmann::ordered_json(formatIsoTime(*time)) : nlohmann::ordered_json(nullptr);
}

// For fields that always hold a value: an empty change leaves them alone, and there is no way to
// clear them.
template <typename T>
void replace(T& field, const std::optional<T>& value) {
  if (value) field = *value;
}

// For fields that may be empty. The clear flag is tested first, so it wins over a value. The third
// argument also selects this overload: without it, the two parameters of the plain one would
// deduce different types and the call would not compile.
template <typename T>
void replace(std::optional<T>& field, const std::optional<T>& value, bool clear) {
  if (clear) {
    field.reset();
  } else if (value) {
    field = *value;
  }
}

// An absent text counts as valid, since it is written as null or left out.
bool invalid(const std::optional<std::string>& text) {
  return text && !utf16::isValidUtf8(*text);
}

}  // namespace

// The id goes into the message only when it is valid UTF-8 itself, so the message stays printable
// even if the id is the bad text. The base is built before `key_`, so `key` is still intact for
// the message when it is moved afterwards.
AlbumTextError::AlbumTextError(std::string albumId, std::string key)
    : std::invalid_argument("Album value \"" + key + "\" is not valid UTF-8 (album " +
                            (utf16::isValidUtf8(albumId) ? albumId : std::string("with an unreadable id")) + ")"),
      key_(std::move(key)) {}

Album Album::copyWith(const AlbumChanges& c) const {
  Album copy = *this;
  replace(copy.accentColor, c.accentColor);
  replace(copy.aspectRatio, c.aspectRatio);
  replace(copy.autoCover, c.autoCover, c.clearAutoCover);
  replace(copy.canEditMedia, c.canEditMedia);
  replace(copy.canManageShare, c.canManageShare);
  replace(copy.createdByLumarex, c.createdByLumarex);
  replace(copy.customCoverPath, c.customCoverPath, c.clearCustomCoverPath);
  replace(copy.deviceFolder, c.deviceFolder, c.clearDeviceFolder);
  // There is no clear flag for this field, nor for `metadataUpdatedAt` below: once set, copyWith
  // can replace them but not empty them.
  replace(copy.directoryPath, c.directoryPath, false);
  replace(copy.id, c.id);
  replace(copy.imageCount, c.imageCount);
  replace(copy.isFavorite, c.isFavorite);
  replace(copy.isPinned, c.isPinned);
  replace(copy.itemCount, c.itemCount);
  replace(copy.metadataUpdatedAt, c.metadataUpdatedAt, false);
  replace(copy.pinnedAt, c.pinnedAt, c.clearPinnedAt);
  replace(copy.previewPath, c.previewPath, c.clearPreviewPath);
  replace(copy.shared, c.shared);
  replace(copy.sharedRole, c.sharedRole, c.clearSharedRole);
  replace(copy.storageBytes, c.storageBytes);
  replace(copy.storageType, c.storageType);
  replace(copy.title, c.title);
  replace(copy.updatedAt, c.updatedAt);
  replace(copy.videoCount, c.videoCount);
  return copy;
}

// Checks in the order toJson writes the keys, so with several bad texts the earliest key is
// reported. A new free text field in the record must be added here too; the role and storage type
// need no check because their names come from enumerations.
std::optional<std::string_view> Album::invalidTextKey() const {
  if (!utf16::isValidUtf8(id)) return "id";
  if (!utf16::isValidUtf8(title)) return "title";
  if (!utf16::isValidUtf8(description)) return "description";
  if (invalid(directoryPath)) return "directoryPath";
  if (invalid(previewPath)) return "previewPath";
  if (invalid(customCoverPath)) return "customCoverPath";
  if (autoCover && !utf16::isValidUtf8(autoCover->relativePath)) return "autoCover";
  if (invalid(deviceFolder)) return "deviceFolder";
  return std::nullopt;
}

nlohmann::ordered_json Album::toJson() const {
  // Must come before anything is built: the JSON library would accept a bad text here and throw
  // only later, in dump(), without naming the album or the key.
  if (auto key = invalidTextKey()) throw AlbumTextError(id, std::string(*key));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["title"] = title;
  out["description"] = description;
  out["itemCount"] = itemCount;
  out["imageCount"] = imageCount;
  out["videoCount"] = videoCount;
  out["createdAt"] = formatIsoTime(createdAt);
  out["updatedAt"] = formatIsoTime(updatedAt);
  out["accentColor"] = accentColor;
  // Not a number has no JSON form and would read back as the default.
  out["aspectRatio"] = std::isfinite(aspectRatio) ? aspectRatio : 1.0;
  out["shared"] = shared;
  out["sharedRole"] = sharedRole ? nlohmann::ordered_json(std::string(AlbumShareRoleStorage::storageName(*sharedRole)))
                                 : nlohmann::ordered_json(nullptr);
  out["canEditMedia"] = canEditMedia;
  out["canManageShare"] = canManageShare;
  out["directoryPath"] = optionalText(directoryPath);
  out["storageType"] = std::string(AlbumStorageTypeStorage::storageName(storageType));
  out["storageBytes"] = storageBytes;
  out["previewPath"] = optionalText(previewPath);
  out["customCoverPath"] = optionalText(customCoverPath);
  out["autoCover"] = autoCover ? autoCover->toJson() : nlohmann::ordered_json(nullptr);
  out["isPinned"] = isPinned;
  out["isFavorite"] = isFavorite;
  out["pinnedAt"] = optionalTime(pinnedAt);
  out["createdByLumarex"] = createdByLumarex;
  // Written in UTC form, unlike the other times, because this field holds a bare instant; the
  // empty JSON value in the other branch is null.
  out["metadataUpdatedAt"] =
      metadataUpdatedAt ? nlohmann::ordered_json(localtime::formatUtc(*metadataUpdatedAt)) : nlohmann::ordered_json();
  // The one key that is left out rather than written as null.
  if (deviceFolder) out["deviceFolder"] = *deviceFolder;
  return out;
}

// Takes a null pointer for a missing key. A number, another text or "Camera" gives none instead of
// an error, unlike the typed keys of the record.
std::optional<std::string> Album::deviceFolderFromPayload(const nlohmann::json* value) {
  if (value && value->is_string() && value->get_ref<const std::string&>() == kCameraDeviceFolder) {
    return std::string(kCameraDeviceFolder);
  }
  return std::nullopt;
}

Album Album::fromJson(const nlohmann::json& map, Moment now) {
  namespace rv = record_values;
  if (!map.is_object()) throw RecordTypeError("Album record is not a map");
  Album album;
  auto id = rv::text(map, kRecord, "id");
  if (!id) rv::wrongKind(kRecord, "id", "a text");
  auto title = rv::text(map, kRecord, "title");
  if (!title) rv::wrongKind(kRecord, "title", "a text");
  album.id = std::move(*id);
  album.title = std::move(*title);
  album.description = rv::text(map, kRecord, "description").value_or("");
  album.itemCount = rv::wholeNumber(map, kRecord, "itemCount").value_or(0);
  album.imageCount = rv::wholeNumber(map, kRecord, "imageCount").value_or(0);
  album.videoCount = rv::wholeNumber(map, kRecord, "videoCount").value_or(0);
  // Read ahead of "createdAt", which falls back to it. A record with only "updatedAt" gets that
  // time for both; a record with neither gets `now` for both.
  auto updatedAt = time(map, "updatedAt");
  album.createdAt = time(map, "createdAt").value_or(updatedAt.value_or(RecordTime::local(now)));
  album.updatedAt = updatedAt.value_or(RecordTime::local(now));
  if (auto color = rv::wholeNumber(map, kRecord, "accentColor")) {
    // Keeps the low 32 bits, so a wider or negative stored number still gives a colour:
    // 0x1FF2E6AF2 becomes 0xFF2E6AF2, and -1 becomes 0xFFFFFFFF.
    album.accentColor = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*color) & 0xFFFFFFFFu);
  }
  album.aspectRatio = rv::realNumber(map, kRecord, "aspectRatio").value_or(1.0);
  album.shared = rv::flag(map, kRecord, "shared").value_or(false);
  album.sharedRole = AlbumShareRoleStorage::fromStorage(rv::text(map, kRecord, "sharedRole"));
  // A record that lacks the two permission keys grants both, matching the defaults of the struct.
  album.canEditMedia = rv::flag(map, kRecord, "canEditMedia").value_or(true);
  album.canManageShare = rv::flag(map, kRecord, "canManageShare").value_or(true);
  album.directoryPath = rv::text(map, kRecord, "directoryPath");
  album.storageType = AlbumStorageTypeStorage::fromStorage(rv::text(map, kRecord, "storageType"));
  album.storageBytes = rv::wholeNumber(map, kRecord, "storageBytes").value_or(0);
  album.previewPath = rv::text(map, kRecord, "previewPath");
  album.customCoverPath = rv::text(map, kRecord, "customCoverPath");
  // A cover without a usable path reads as none and the album survives, but a wrong kind under one
  // of its typed keys throws and refuses the whole album.
  if (const nlohmann::json* cover = rv::entry(map, "autoCover")) album.autoCover = AlbumAutoCover::fromJson(*cover);
  album.isPinned = rv::flag(map, kRecord, "isPinned").value_or(false);
  album.isFavorite = rv::flag(map, kRecord, "isFavorite").value_or(false);
  album.pinnedAt = time(map, "pinnedAt");
  album.createdByLumarex = rv::flag(map, kRecord, "createdByLumarex").value_or(false);
  // Only the instant is kept, so whatever offset the text carried is gone when toJson writes it
  // again.
  if (auto metadata = time(map, "metadataUpdatedAt")) album.metadataUpdatedAt = metadata->moment;
  album.deviceFolder = deviceFolderFromPayload(rv::entry(map, "deviceFolder"));
  return album;
}

// An AlbumTextError from one album leaves no text at all, so a partial list can never be taken for
// the full one.
std::string encodeAlbumList(const std::vector<Album>& albums) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Album& album : albums) list.push_back(album.toJson());
  return list.dump();
}

std::vector<Album> decodeAlbumList(const nlohmann::json& list, Moment now) {
  if (!list.is_array()) throw RecordTypeError("The album list is not a list");
  std::vector<Album> albums;
  albums.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    try {
      albums.push_back(Album::fromJson(list[i], now));
    } catch (const RecordTypeError& error) {
      // Puts the zero-based index in front, so a fault in the third album reads "Album record 2:
      // ..." followed by the original message.
      throw RecordTypeError("Album record " + std::to_string(i) + ": " + error.what());
    }
  }
  return albums;
}

}  // namespace lumarex
