#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "services/sync/local_sync_file_access.hpp"

namespace lumarex {

class RunContext;
class SyncEngineState;
struct SyncCollaborators;

// Where a downloaded file goes in its album: over the synced copy when that
// is unchanged, onto an identical file already there, or under a free name
// beside a local edit, which then becomes new local media.
class DownloadPlacement {
 public:
  DownloadPlacement(SyncEngineState& state, SyncCollaborators& with) : state_(state), with_(with) {}

  // Places the file at `stagingPath` for `item` in album `albumId`, with the
  // item's record when the device holds one, and answers the final path.
  // None when the scan would never list a file of the item's name: the row
  // is then excluded, its owed download dropped and nothing is placed.
  // Failures of the file operations are thrown; the staging file is the
  // caller's to delete.
  Task<std::optional<std::string>> placeDownloadedFile(const RunContext& run, const SyncMediaManifestItem& item,
                                                       std::optional<SyncMediaRecord> existing, std::string albumId,
                                                       std::string stagingPath);

  // A file already in the album under `fileName` holding the downloaded
  // bytes at `stagingPath`, or none. A file of the same size is taken only
  // when its quick hash equals the download's, and, when numbered siblings
  // of that size make the name ambiguous, only when its SHA-256 equals
  // `checksum`. A path another record owns is never taken.
  Task<std::optional<std::string>> adoptExistingCopy(std::optional<std::string> checksum, std::string albumId,
                                                     std::string fileName, std::int64_t sizeBytes,
                                                     std::string stagingPath);

  // Whether a download may make the album's folder again: only for an album
  // this device knows with no synced media, and as the album store allows.
  Task<bool> mayMakeAlbumFolder(std::string albumId);

 private:
  enum class Replace { done, changed };

  bool wouldBeListed(const std::string& fileName) const;
  Task<std::string> placeAsNew(const SyncMediaManifestItem& item, const std::string& albumId,
                               const std::string& stagingPath);
  // The local file is the synced copy: the record's fingerprint matches, or
  // its content the record's checksum. With a checksum the content must
  // match it, so a file bound by name alone is never overwritten.
  Task<bool> localCopyUnchanged(const SyncMediaRecord& record, const std::string& albumId);
  // Replaces the record's file under its folder's lock when it is still the
  // file that was found unchanged.
  Task<Replace> replaceUnderLock(const SyncMediaRecord& record, const std::string& stagingPath,
                                 const LocalSyncFileStat& seen);

  SyncEngineState& state_;
  SyncCollaborators& with_;
};

}  // namespace lumarex
