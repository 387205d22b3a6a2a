#pragma once

#include <optional>
#include <string>

#include "core/clock.hpp"
#include "engine/value.hpp"
#include "models/album_media_item.hpp"
#include "models/album_media_type.hpp"

namespace lumarex {

// A picture or video handed to the app from outside: named on the command
// line of the first launch, or passed on by a later launch.
class ExternalMediaOpen {
 public:
  ExternalMediaOpen(std::string path, std::string fileName, AlbumMediaType mediaType, bool holdsOriginal)
      : path_(std::move(path)), fileName_(std::move(fileName)), mediaType_(mediaType), holdsOriginal_(holdsOriginal) {}

  // As received: absolute from the runner, as typed from the command line.
  const std::string& path() const { return path_; }
  // The name to show and to judge the kind by.
  const std::string& fileName() const { return fileName_; }
  AlbumMediaType mediaType() const { return mediaType_; }
  // True when this is the user's own file; a lent copy (false) is released
  // when the viewer closes.
  bool holdsOriginal() const { return holdsOriginal_; }

  bool operator==(const ExternalMediaOpen&) const = default;

  // Reads a channel map: "path" must be a non-empty text; "fileName" is used
  // when it is a non-empty text, else the path's base name; the kind comes
  // from the file name, else from the path, and without one there is no
  // record. "holdsOriginal" missing or null is false. None for anything that
  // is not such a map; a "holdsOriginal" that is neither null nor a flag is a
  // malformed message and throws RecordTypeError.
  static std::optional<ExternalMediaOpen> fromJson(const engine::Value& map);

  // The library item through which the viewer shows the file, from what the
  // file system says about it now: a file that is not there has size 0 and
  // the current time.
  AlbumMediaItem toMediaItem() const;
  AlbumMediaItem toMediaItem(const Clock& clock) const;

  // The form in which the file may reach the viewer, the decoders and the
  // player: the same record with the canonical absolute path of an existing
  // regular file. None for anything else (a folder, a device, a missing
  // file, a URL such as "http://host/x.mp4"). Blocks: call it on a worker.
  std::optional<ExternalMediaOpen> onDisk() const;

  // The album id of every such item, and the start of their ids.
  static constexpr const char* kAlbumId = "__external__";

 private:
  std::string path_;
  std::string fileName_;
  AlbumMediaType mediaType_;
  bool holdsOriginal_;
};

}  // namespace lumarex
