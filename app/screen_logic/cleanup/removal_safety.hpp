#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/album_media_item.hpp"
#include "services/intelligence/same_file.hpp"
#include "services/intelligence/similar_media_finder.hpp"

// What the duplicates and cleanup screens check before a copy goes to the
// trash: that it is not the file a group keeps under another listing, that
// removing it frees its bytes, and that neither it nor its keeper changed
// on disk since they were listed.
namespace lumarex::cleanup {

// A listing with what it is on disk.
struct ListedFile {
  AlbumMediaItem item;
  ListingIdentity identity;
};

// The listings that may really go, in order: never a symbolic link (it frees
// nothing, and its target may lie outside the library), never a listing
// without a file here, never a file one of the keepers is (a second listing,
// a hard link, a link the keeper follows), and each file once. Pure.
std::vector<AlbumMediaItem> safeToRemove(const std::vector<ListedFile>& candidates,
                                         const std::vector<ListingIdentity>& keepers);

// The listings with their identities. Blocks on the file system: call it on
// the I/O lane.
std::vector<ListedFile> identifyListings(const std::vector<AlbumMediaItem>& items);
std::vector<ListingIdentity> identitiesOf(const std::vector<AlbumMediaItem>& items);

// A file as lstat sees it.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t sizeBytes = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool regular = false;
  bool operator==(const FileStamp&) const = default;
};

// None when the path is empty or names nothing. Blocks on the file system.
std::optional<FileStamp> stampOf(const std::string& path);

// Stamps by item id, of the items that exist. Blocks on the file system.
using FileStamps = std::unordered_map<std::string, FileStamp>;
FileStamps stampsOf(const std::vector<AlbumMediaItem>& items);

// A copy about to go and the copy its group keeps (none for a suggestion
// without groups).
struct PlannedRemoval {
  AlbumMediaItem copy;
  std::optional<AlbumMediaItem> keeper;
};

struct RemovalCheck {
  std::vector<AlbumMediaItem> toMove;
  // Left where they are: the copy changed or vanished, or its keeper did.
  std::vector<AlbumMediaItem> changed;
  bool operator==(const RemovalCheck&) const = default;
};

// The check just before the move. The keeper must still be the file that
// was listed (device, inode) with its listed size; else its whole group
// stays. A copy must still be a regular file with the listed device, inode,
// size and modification time. `listed` holds the stamps taken when the
// copies were shown, `now` those taken just now. Pure.
RemovalCheck recheckBeforeMoving(const std::vector<PlannedRemoval>& planned, const FileStamps& listed,
                                 const FileStamps& now);

// Which keeper each item of the groups has: none for a keeper itself.
std::vector<PlannedRemoval> planRemovals(const std::vector<AlbumMediaItem>& toRemove,
                                         const std::vector<SimilarMediaGroup>& groups);

}  // namespace lumarex::cleanup
