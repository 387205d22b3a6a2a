/*
 * Turns a message about a file opened from outside into a media item. fromJson checks the message
 * without touching the disk, onDisk confirms that the file exists and resolves its links, and
 * toMediaItem reads its size and time. The item's id is built from the path, so calling onDisk
 * first makes it rest on the resolved path.
 */
#include "services/external_media/external_media_open.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>

#include "core/local_time.hpp"
#include "engine/channels/external_media_channel.hpp"
#include "models/media_kinds.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {

namespace {

// Treats a missing value, another type and an empty text alike, as null.
const std::string* nonEmptyText(const engine::Value* value) {
  if (!value) return nullptr;
  const auto* text = value->getIf<std::string>();
  return text && !text->empty() ? text : nullptr;
}

}  // namespace

std::optional<ExternalMediaOpen> ExternalMediaOpen::fromJson(const engine::Value& map) {
  if (!map.is<engine::ValueMap>()) return std::nullopt;
  const std::string* path = nonEmptyText(map.find(engine::external_media_channel::kPath));
  if (!path) return std::nullopt;
  const std::string* givenName = nonEmptyText(map.find(engine::external_media_channel::kFileName));
  std::string fileName = givenName ? *givenName : std::string(pathBaseName(*path));
  auto mediaType = mediaTypeForPath(fileName);
  // The given name decides the type first; the path is a fallback for a display name that tells
  // nothing.
  if (!mediaType) mediaType = mediaTypeForPath(*path);
  if (!mediaType) return std::nullopt;
  bool holdsOriginal = false;
  if (const engine::Value* holds = map.find(engine::external_media_channel::kHoldsOriginal);
      holds && !holds->isNull()) {
    const bool* flag = holds->getIf<bool>();
    // A missing or null flag means false, but another type throws, unlike the unusable fields
    // above, which give no result.
    if (!flag) throw RecordTypeError("\"holdsOriginal\" of an opened file is not a flag");
    holdsOriginal = *flag;
  }
  return ExternalMediaOpen(*path, std::move(fileName), *mediaType, holdsOriginal);
}

std::optional<ExternalMediaOpen> ExternalMediaOpen::onDisk() const {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path_.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  struct stat info {};
  // Folders, sockets and devices are refused; only a regular file passes.
  if (::stat(resolved.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Only the path is replaced; the name stays as given, even when a link led to a file named
  // differently.
  return ExternalMediaOpen(resolved.get(), fileName_, mediaType_, holdsOriginal_);
}

AlbumMediaItem ExternalMediaOpen::toMediaItem() const {
  SystemClock clock;
  return toMediaItem(clock);
}

// Does not fail when the file is gone: the size is then 0 and the modification time comes from the
// clock, which is not read otherwise.
AlbumMediaItem ExternalMediaOpen::toMediaItem(const Clock& clock) const {
  AlbumMediaItem item;
  item.id = albumMediaItemId(kAlbumId, path_);
  item.albumId = kAlbumId;
  item.path = path_;
  item.relativePath = fileName_;
  item.fileName = fileName_;
  item.type = mediaType_;
  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0) {
    item.sizeBytes = static_cast<std::int64_t>(info.st_size);
    // Nanoseconds are cut to whole microseconds, so 1,999 ns adds 1 microsecond.
    auto since = std::chrono::seconds(info.st_mtim.tv_sec) +
                 std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    item.modifiedAt = localtime::Moment(since);
  } else {
    item.sizeBytes = 0;
    item.modifiedAt = localtime::fromClock(clock.now());
  }
  item.takenAt = std::nullopt;
  item.aspectRatio = 1.0;
  return item;
}

}  // namespace lumarex
