#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "core/task.hpp"
#include "models/album.hpp"
#include "models/album_auto_cover.hpp"
#include "models/album_cover_candidate.hpp"
#include "models/album_media_item.hpp"
#include "models/display_enumerations.hpp"
#include "models/shared_media_items.hpp"
#include "models/sync/remote_library_catalogue.hpp"

// How an album's cover is chosen when the user chose none: the file that
// comes first in the album's own order, the one the album view shows first.
// The choice is remembered (AlbumAutoCover) so that a rescan reads capture
// dates only for files that are new or changed since, and never many.
namespace lumarex {

// The most capture dates one choice reads; a larger batch is left unread.
inline constexpr std::size_t kMaxCoverDatesRead = 32;

// Capture times by path; a path whose file gave none maps to none.
using CoverCaptureDates = std::map<std::string, std::optional<localtime::Moment>>;
// Reads the capture dates of the given files; none when it could not.
using ReadCoverCaptureDates = std::function<Task<std::optional<CoverCaptureDates>>(std::vector<AlbumCoverCandidate>)>;

struct AlbumCoverPick {
  std::string path;
  std::optional<AlbumAutoCover> autoCover;

  bool operator==(const AlbumCoverPick&) const = default;
};

// The cover among `candidates` (a folder scan's files) given the stored
// record, the album's folder, the scan's own cover and the date reader
// (which may be empty: then nothing is read). None for no candidates.
Task<std::optional<AlbumCoverPick>> pickAlbumCover(std::vector<AlbumCoverCandidate> candidates,
                                                   std::optional<AlbumAutoCover> stored,
                                                   std::optional<std::string> directoryPath,
                                                   std::optional<std::string> scanCoverPath,
                                                   ReadCoverCaptureDates readCaptureDates);

// The record for the cover the album view shows first of its sorted
// listing; none without a folder or for a cover that is not inside it.
std::optional<AlbumAutoCover> albumAutoCoverFromListing(SortDirection sortDirection,
                                                        const std::optional<std::string>& directoryPath,
                                                        AlbumMediaSortField sortField, const AlbumMediaItem& cover,
                                                        const std::vector<AlbumMediaItem>& items);
std::optional<AlbumAutoCover> albumAutoCoverFromListing(SortDirection sortDirection,
                                                        const std::optional<std::string>& directoryPath,
                                                        AlbumMediaSortField sortField, const AlbumMediaItem& cover,
                                                        const MediaItemOrder& items);

// Whether the album view has to hand `fresh` to the store.
bool albumAutoCoverNeedsReport(const std::optional<AlbumAutoCover>& stored, const AlbumAutoCover& fresh);

// The service's media id of the album's cover, from the catalogue of the
// account's library; none when the catalogue knows none.
std::optional<std::string> albumCoverRemoteId(const Album& album, const RemoteLibraryCatalogue& catalogue);

}  // namespace lumarex
