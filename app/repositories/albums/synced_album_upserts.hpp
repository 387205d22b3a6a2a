#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "repositories/albums/album_creation.hpp"
#include "repositories/albums/album_loading.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// One album row of the account's library, as the sync engine hands it to
// upsertSyncedAlbum.
struct SyncedAlbumRow {
  std::string albumId;
  std::string title;
  bool canEditMedia = true;
  bool canManageShare = true;
  // "camera" or none.
  std::optional<std::string> deviceFolder;
  bool isFavorite = false;
  bool isPinned = false;
  bool shared = false;
  std::optional<AlbumShareRole> sharedRole;
  // Local time.
  RecordTime updatedAt;
};

struct SyncedAlbumUpsertOptions {
  bool preserveExactTitle = false;
  // The ids the sync engine already keeps records of; none adopts nothing.
  std::optional<std::set<std::string>> syncedAlbumIds;
  // Given the adopted album's previous id.
  std::function<void(const std::string& previousId)> onAdoptedAlbum;
  bool overCameraFolder = false;
};

// A local album that took an id of the account's library.
struct AlbumAdoption {
  Album album;
  std::string previousId;
};

// The only ways the sync engine changes the album list. Every operation
// reads and writes the list inside one store-lock turn of the session it
// was called in, so a reload or an edit never sees half a change and a
// sign-out purge in between refuses it (AlbumStorePurgedException) instead
// of writing into the emptied store. A re-keyed album takes its view counts
// along; the settings and the sync engine's records that name the old id
// are the caller's to carry.
class SyncedAlbumUpserts {
 public:
  SyncedAlbumUpserts(AlbumParts parts, AlbumLoading& loading, AlbumCreation& creation)
      : parts_(parts), loading_(loading), creation_(creation) {}

  // Creates, adopts or updates the local album of one album row.
  Task<Album> upsertSyncedAlbum(SyncedAlbumRow row, SyncedAlbumUpsertOptions options = {});
  // A never-synced own album of the same title takes the account's id.
  Task<std::optional<AlbumAdoption>> rekeyAlbumByTitle(std::set<std::string> syncedAlbumIds, std::string albumId,
                                                       std::string title);
  // The one never-synced own album whose folder is named for the title takes
  // the account's id, unless its title is one of `otherTitles` (trimmed,
  // lower-cased).
  Task<std::optional<AlbumAdoption>> rekeyAlbumByFolderName(std::set<std::string> syncedAlbumIds, std::string albumId,
                                                            std::set<std::string> otherTitles, std::string title);
  // None when no album has the id.
  Task<std::optional<Album>> rekeyAlbum(std::string albumId, std::string newId);
  // The owner's folder under the displaced album's identity; none when the
  // two do not qualify or the displaced folder still holds media.
  Task<std::optional<Album>> mergeDisplacedAlbum(std::string displacedAlbumId, std::string ownerAlbumId);
  // The album over the system camera folder takes the account's id.
  Task<std::optional<AlbumAdoption>> linkCameraFolderAlbum(std::string albumId, std::set<std::string> syncedAlbumIds,
                                                           std::string title);
  // Album id to "camera" or none.
  Task<void> recordDeviceFolders(std::map<std::string, std::optional<std::string>> deviceFolders);
  // Drops the album deleted on the service; a managed folder goes only as
  // far as it holds nothing but marker files.
  Task<void> deleteSyncedAlbum(std::string albumId);
  // Removes the shared-album folders of the managed root that no album
  // names, sparing every file that is not a marker; answers the folders
  // really removed.
  Task<std::vector<std::string>> deleteOrphanedSharedAlbumFolders();
  // Whether the album's missing folder may be made again for a download.
  Task<bool> albumFolderMayBeMadeAgain(Album album);

 private:
  Task<Album> rekeyAt(const AlbumStore::Locked& locked, std::vector<Album> albums, std::size_t index,
                      std::string newId);
  Task<std::optional<std::size_t>> neverSyncedClaimantOfNaturalFolder(const std::vector<Album>& albums,
                                                                      const std::set<std::string>& syncedAlbumIds,
                                                                      const std::string& title);
  Task<std::optional<Album>> repairSharedFolderTakenAsOwn(const AlbumStore::Locked& locked, std::vector<Album> albums,
                                                          const SyncedAlbumRow& row);
  Task<Album> upsertSyncedAlbum(const AlbumStore::Locked& locked, SyncedAlbumRow row, SyncedAlbumUpsertOptions options);

  AlbumParts parts_;
  AlbumLoading& loading_;
  AlbumCreation& creation_;
};

}  // namespace lumarex
