#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/local_time.hpp"
#include "models/display_enumerations.hpp"

namespace lumarex {

// The automatic cover an album remembers: which file was chosen, for which
// sort choice, and over how much of the folder, so that the choice is made
// again only when the folder or the sort choice changed.
struct AlbumAutoCover {
  // The cover file below the album folder; never empty.
  std::string relativePath;
  // Capture time of the cover file, milliseconds since the epoch.
  std::optional<std::int64_t> takenAtMs;
  AlbumMediaSortField sortField = AlbumMediaSortField::modifiedDate;
  SortDirection sortDirection = SortDirection::descending;
  // Newest file modification time (ms) the choice already took into account.
  std::optional<std::int64_t> validThroughMs;
  // Files the choice was made over.
  std::int64_t itemCount = 0;

  // The capture time as an instant (shown in local time), or none.
  std::optional<localtime::Moment> takenAt() const;

  // The same file chosen for the same sort choice.
  bool sameChoiceAs(const AlbumAutoCover& other) const;

  // The same choice over the same state of the folder.
  bool operator==(const AlbumAutoCover& other) const;

  // "AlbumAutoCover(a.jpg, takenAtMs: 12, modifiedDate/descending,
  // validThroughMs: null, itemCount: 3)", for diagnostics.
  std::string toString() const;

  // All six keys; null for an absent "takenAtMs" or "validThroughMs".
  nlohmann::ordered_json toJson() const;

  // None for a value that is not a map or whose "relativePath" is not a
  // non-empty text; unknown sort names read as the defaults. A number key
  // holding something else throws RecordTypeError.
  static std::optional<AlbumAutoCover> fromJson(const nlohmann::json& value);
};

}  // namespace lumarex

template <>
struct std::hash<lumarex::AlbumAutoCover> {
  std::size_t operator()(const lumarex::AlbumAutoCover& cover) const noexcept;
};
