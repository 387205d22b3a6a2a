#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/local_time.hpp"
#include "models/album_media_type.hpp"

namespace lumarex {

// One media file of an album folder as the folder summary and the cover
// choice see it, before anything of its content was read.
struct AlbumCoverCandidate {
  using Moment = localtime::Moment;

  std::string path;
  // The base name, extension included.
  std::string fileName;
  AlbumMediaType type = AlbumMediaType::image;
  std::int64_t sizeBytes = 0;
  Moment modifiedAt{};
  // From the file name only.
  std::optional<Moment> takenAt;
  // True when no further reading can improve `takenAt`: the name gave a
  // date, or the file is a video whose container carries no capture time.
  bool takenAtSettled = false;

  Moment effectiveTakenAt() const { return takenAt.value_or(Moment{}); }

  // A copy with that capture time (or none), needing no more reading.
  AlbumCoverCandidate withTakenAt(std::optional<Moment> time) const {
    AlbumCoverCandidate copy = *this;
    copy.takenAt = time;
    copy.takenAtSettled = true;
    return copy;
  }

  bool operator==(const AlbumCoverCandidate&) const = default;
};

}  // namespace lumarex
