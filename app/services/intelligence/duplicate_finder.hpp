#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album_media_item.hpp"

// Byte-identical files of the library. File contents are read only through
// the two hashes the caller hands in, so that a file of a unique size is
// never opened and a whole file is read only after its quick hash matched.
namespace lumarex {

// One set of byte-identical files, the copy that stays first.
struct DuplicateGroup {
  std::vector<AlbumMediaItem> items;
  // The size of one copy.
  std::int64_t sizeBytes = 0;

  std::int64_t reclaimableBytes() const {
    return sizeBytes * static_cast<std::int64_t>(items.empty() ? 0 : items.size() - 1);
  }
};

// Given a path: a lower-case hex digest, or none when the file cannot be
// read.
using ContentHash = std::function<Task<std::optional<std::string>>(std::string path)>;
using IsCancelled = std::function<bool()>;
// The quick hashes done and their total.
using CountProgress = std::function<void(int done, int total)>;

// What the search left out, for the tools' reports.
struct DuplicateSkips {
  int emptyFiles = 0;
  int unreadableFiles = 0;
  int symbolicLinks = 0;
  bool operator==(const DuplicateSkips&) const = default;
};

// A listing that stands for its file, and whether its own last path segment
// is a symbolic link.
struct FileListing {
  AlbumMediaItem item;
  bool symbolicLink = false;
};

// One listing per file on disk (see `listingIdentity`), in the order each
// file was first met. Of two listings of one file the one that is not a
// symbolic link stays, else the one with the shorter relative path, else
// the smaller id; the survivor takes the place of the first. Blocks on the
// file system: call it on the I/O lane.
std::vector<AlbumMediaItem> collapseSameFileListings(const std::vector<AlbumMediaItem>& items);
std::vector<FileListing> collapseFileListings(const std::vector<AlbumMediaItem>& items);

// The keeper order: a favourite or tagged item, then the earlier capture
// date, a dated item before an undated one, the shorter path, the path that
// sorts first, the id that sorts first (texts by UTF-16 code units).
bool keeperFirst(const AlbumMediaItem& a, const AlbumMediaItem& b);

// The groups of byte-identical files among `items`, the most reclaimable
// bytes first (equal ones in the order found). Files of size 0 or less,
// files the hashes cannot read and symbolic-link listings never take part.
// `isCancelled` is asked before every size bucket and every hash; a stop
// returns the groups complete so far. `onProgress` follows every quick hash.
// A throw from a hash ends the search with it.
Task<std::vector<DuplicateGroup>> findDuplicates(std::vector<AlbumMediaItem> items, ContentHash quickHash,
                                                 ContentHash fullHash, IsCancelled isCancelled,
                                                 CountProgress onProgress, DuplicateSkips* skips = nullptr);
// The same over listings already collapsed with collapseFileListings, so a
// caller that collapsed them examines no file twice.
Task<std::vector<DuplicateGroup>> findDuplicatesAmong(std::vector<FileListing> listings, ContentHash quickHash,
                                                      ContentHash fullHash, IsCancelled isCancelled,
                                                      CountProgress onProgress, DuplicateSkips* skips = nullptr);

}  // namespace lumarex
