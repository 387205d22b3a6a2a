#pragma once

#include <stop_token>
#include <vector>

#include "models/album.hpp"
#include "services/sync/local_sync_media_scanner.hpp"

namespace lumarex {

// Walks album folders for sync on the I/O lane. Links are never followed
// and a linked file is not listed; hidden files and folders (a name
// beginning with ".") are passed over; only plain files whose names
// `scanWouldList` accepts are listed. An album whose folder cannot be listed
// completely (a folder or file that cannot be read) is left out whole.
// Files whose paths are not valid UTF-8 are left out with one log line per
// album: the engine's stored records could not carry them. A file that
// vanishes during the walk is simply not listed.
class IoLocalSyncMediaScanner final : public LocalSyncMediaScanner {
 public:
  // Once `stop` is triggered the answer lists no album, so nothing is taken
  // from a walk cut short.
  Task<LocalSyncScanResult> scanAlbums(std::vector<Album> albums, std::stop_token stop) override;
};

// The same walk in the calling thread (it blocks). The files are sorted by
// album id, then by relative path in UTF-16 code unit order.
LocalSyncScanResult scanAlbumFoldersNow(const std::vector<Album>& albums, std::stop_token stop = {});

// The change detector of a listed file: the relative path, "|", the size,
// "|", the modification time in whole milliseconds since 1970, floored (so
// also before 1970).
std::string syncFingerprint(std::string_view relativePath, std::int64_t sizeBytes, localtime::Moment modifiedAt);

}  // namespace lumarex
