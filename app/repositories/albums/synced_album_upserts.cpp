/*
 * Brings the stored album list and the folders behind it in line with synced album rows: it
 * creates, updates, rekeys, merges and deletes records. Changes run under the store lock, on a
 * list loaded inside that lock, and are written back sorted. Where a record takes another id, the
 * store is written first, then cached listings are forgotten and view counts are moved to the new
 * id. An upsert tries to take over a fitting local album before it creates one. Helpers that take
 * a Locked argument rely on the caller's lock.
 */
#include "repositories/albums/synced_album_upserts.hpp"

#include <algorithm>

#include "core/log.hpp"
#include "core/trim_white_space.hpp"
#include "media/library/album_names.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_list.hpp"
#include "repositories/albums/album_path_text.hpp"
#include "repositories/albums/album_storage_errors.hpp"

namespace lumarex {

namespace {

// A path without a slash comes back whole, while one ending in a slash gives an empty string, so
// callers here normalize first.
std::string lastSegment(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The index holds only for this list in this order; after a sort or a reload it must be looked up
// again.
std::optional<std::size_t> indexOfId(const std::vector<Album>& albums, const std::string& id) {
  for (std::size_t i = 0; i < albums.size(); ++i)
    if (albums[i].id == id) return i;
  return std::nullopt;
}

// An absent role compares unequal to owner, so it counts as not owned.
bool ownedShareRole(const std::optional<AlbumShareRole>& role) {
  return role == AlbumShareRole::owner;
}

// A path inside `from` moved to the same place inside `to`; others stay.
std::optional<std::string> rebased(const std::optional<std::string>& path, const std::string& from,
                                   const std::string& to) {
  if (!nonEmpty(path)) return path;
  const std::string normalized = normalizePath(*path);
  if (!isStrictlyInside(from, normalized)) return path;
  // The remainder must begin with a slash, whether or not `from` ends in one. With from "/a/Old"
  // and to "/a/New", "/a/Old/x.jpg" leaves "/x.jpg" and becomes "/a/New/x.jpg"; with from "/a/"
  // the cut is one shorter, so the slash is kept.
  return to + normalized.substr(from.ends_with('/') ? from.size() - 1 : from.size());
}

// Both cover paths may point into the album's folder and would go stale when it moves; covers kept
// elsewhere stay as they are.
Album withCoversRebased(Album album, const std::string& oldFolder, const std::string& newFolder) {
  album.previewPath = rebased(album.previewPath, oldFolder, newFolder);
  album.customCoverPath = rebased(album.customCoverPath, oldFolder, newFolder);
  return album;
}

}  // namespace

// Gives the album at `index` a new id and stores the list. The caller holds the lock and passes an
// index valid for exactly this list, which is consumed. The order matters: if the write throws,
// listings and view counts still belong to the old id.
Task<Album> SyncedAlbumUpserts::rekeyAt(const AlbumStore::Locked& locked, std::vector<Album> albums, std::size_t index,
                                        std::string newId) {
  const std::string oldId = albums[index].id;
  albums[index] = albums[index].copyWith({.id = newId});
  // Copied out now because the list is moved into the write on the next line.
  const Album result = albums[index];
  co_await parts_.store.write(locked, sortAlbums(std::move(albums)));
  co_await parts_.listings.forget(oldId);
  // The new id is cleared as well, so a listing kept under it from before can't be taken for this
  // album's.
  co_await parts_.listings.forget(newId);
  co_await parts_.viewCounts.rekeyAlbum(oldId, newId);
  co_return result;
}

// Finds the one local album that sits in the folder `title` would get under the repository root.
// It answers with an index into `albums`, or with nothing when the match is ambiguous, shared,
// already synced, over the camera folder or absent from disk.
Task<std::optional<std::size_t>> SyncedAlbumUpserts::neverSyncedClaimantOfNaturalFolder(
    const std::vector<Album>& albums, const std::set<std::string>& syncedAlbumIds, const std::string& title) {
  std::string natural;
  try {
    natural = normalizePath(
        joinPath(co_await parts_.folders.requireRepositoryRoot(), parts_.folders.sanitizeDirectoryName(title)));
  } catch (const StorageUnsupportedError&) {
    // Without a repository root there is no natural folder to claim; other errors go on to the
    // caller.
    co_return std::nullopt;
  }
  // Both sides are compared in folded form, so two spellings that fold alike count as one folder.
  const std::string key = parts_.folders.foldedFolderPath(natural);
  std::optional<std::size_t> match;
  for (std::size_t i = 0; i < albums.size(); ++i) {
    if (!nonEmpty(albums[i].directoryPath) || parts_.folders.foldedFolderPath(*albums[i].directoryPath) != key)
      continue;
    // Two records on the same folder leave no way to tell which one is meant, so neither is taken.
    if (match) co_return std::nullopt;
    match = i;
  }
  if (!match) co_return std::nullopt;
  const Album& claimant = albums[*match];
  // An id in the synced set already stands for another synced album, and rekeying it would tear
  // that link.
  if (claimant.shared || syncedAlbumIds.contains(claimant.id)) co_return std::nullopt;
  if (parts_.folders.isOverFolder(claimant, co_await parts_.folders.systemCameraFolderPath())) co_return std::nullopt;
  if (!co_await parts_.backend.directoryExists(*claimant.directoryPath)) co_return std::nullopt;
  co_return match;
}

// Looks for a linked, unshared record whose folder is the one named after the shared album's id,
// and turns it into the shared album itself. Its folder stays where it is; id, title, role and
// flags come from the row. Nothing is returned when no such record exists, and the caller then
// creates the album.
Task<std::optional<Album>> SyncedAlbumUpserts::repairSharedFolderTakenAsOwn(const AlbumStore::Locked& locked,
                                                                            std::vector<Album> albums,
                                                                            const SyncedAlbumRow& row) {
  std::string folder;
  try {
    folder = normalizePath(
        joinPath(co_await parts_.folders.requireRepositoryRoot(), parts_.folders.sanitizeDirectoryName(row.albumId)));
  } catch (const StorageUnsupportedError&) {
    co_return std::nullopt;
  }
  const std::string key = parts_.folders.foldedFolderPath(folder);
  auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) {
    return !a.shared && a.storageType == AlbumStorageType::linked && nonEmpty(a.directoryPath) &&
           parts_.folders.foldedFolderPath(*a.directoryPath) == key;
  });
  if (it == albums.end()) co_return std::nullopt;
  const std::string oldId = it->id;
  // An absent role alone would leave the former one standing, hence the separate clear flag.
  AlbumChanges changes{.canEditMedia = row.canEditMedia,
                       .canManageShare = row.canManageShare,
                       .createdByLumarex = true,
                       .id = row.albumId,
                       .isFavorite = row.isFavorite,
                       .isPinned = row.isPinned,
                       .shared = true,
                       .sharedRole = row.sharedRole,
                       .storageType = AlbumStorageType::managed,
                       .title = normalizedAlbumTitle(row.title),
                       .updatedAt = row.updatedAt,
                       .clearSharedRole = !row.sharedRole};
  *it = it->copyWith(changes);
  const Album repaired = *it;
  // The marker goes in before the store changes: if writing it fails, the record is still the old
  // linked one and the repair can be tried again.
  co_await parts_.folders.writeSharedAlbumMarker(*repaired.directoryPath, row.albumId);
  // The old id is noted as removed before the list without it is written.
  co_await parts_.store.rememberRemovedAlbumIds(locked, {oldId});
  co_await parts_.store.write(locked, sortAlbums(std::move(albums)));
  co_await parts_.listings.forget(oldId);
  co_await parts_.viewCounts.rekeyAlbum(oldId, row.albumId);
  co_return repaired;
}

// Takes the lock and runs the overload below. Row and options move into the closure, so they don't
// depend on the caller's variables while the task is suspended.
Task<Album> SyncedAlbumUpserts::upsertSyncedAlbum(SyncedAlbumRow row, SyncedAlbumUpsertOptions options) {
  return parts_.store.withStoreLockOfThisSession(
      [this, row = std::move(row), options = std::move(options)](const AlbumStore::Locked& locked) -> Task<Album> {
        co_return co_await upsertSyncedAlbum(locked, row, options);
      });
}

// Tries the cases in a fixed order for an id not yet in the list: the camera folder, an unsynced
// album in the natural folder, a shared folder recorded as own, and last a new album. An id that
// is present, or became present through adoption, has its record updated from the row, and its
// folder may move along with the title.
Task<Album> SyncedAlbumUpserts::upsertSyncedAlbum(const AlbumStore::Locked& locked, SyncedAlbumRow row,
                                                  SyncedAlbumUpsertOptions options) {
  std::vector<Album> albums = co_await loading_.reload(locked, std::nullopt);
  std::optional<std::size_t> found = indexOfId(albums, row.albumId);

  if (!found && options.overCameraFolder && !row.shared) {
    const auto cameraFolder = co_await parts_.folders.systemCameraFolderPath();
    // If some album already lies over the camera folder, no second record is made for it and the
    // row goes on to the ordinary cases.
    if (cameraFolder && std::none_of(albums.begin(), albums.end(),
                                     [&](const Album& a) { return parts_.folders.isOverFolder(a, cameraFolder); })) {
      // The folder may not exist yet, and it has to before it can be scanned.
      co_await parts_.backend.ensureDirectory(*cameraFolder);
      const auto stats = co_await parts_.backend.scanDirectory(*cameraFolder);
      Album album =
          buildAlbum(*cameraFolder, row.albumId, stats, AlbumStorageType::linked, normalizedAlbumTitle(row.title));
      album.createdAt = row.updatedAt;
      album.updatedAt = row.updatedAt;
      album.isPinned = row.isPinned;
      album.isFavorite = row.isFavorite;
      // Folder removal in the merge and camera link methods below depends on this flag, and
      // deleteSyncedAlbum removes only managed folders, so dropping this linked record leaves the
      // camera folder alone.
      album.createdByLumarex = false;
      album.deviceFolder = row.deviceFolder;
      albums.push_back(album);
      co_await parts_.store.write(locked, sortAlbums(std::move(albums)));
      co_return album;
    }
  }

  // Adoption needs the set of synced ids to tell a purely local album from a synced one; without
  // that set it is skipped. Albums shared by someone else don't take over a local folder.
  if (!found && (!row.shared || ownedShareRole(row.sharedRole)) && options.syncedAlbumIds) {
    if (const auto claimant = co_await neverSyncedClaimantOfNaturalFolder(albums, *options.syncedAlbumIds, row.title)) {
      // Read before the rekey, since afterwards the list no longer holds this id.
      const std::string previousId = albums[*claimant].id;
      co_await rekeyAt(locked, albums, *claimant, row.albumId);
      // rekeyAt stored a sorted copy, so the local list and the claimant's index are out of date.
      // Reloading and searching again lets the adopted album pass through the update below like
      // any known one.
      albums = sortAlbums(co_await parts_.store.read());
      found = indexOfId(albums, row.albumId);
      // Runs with the lock still held, after the new id is stored but before title and flags from
      // the row are.
      if (options.onAdoptedAlbum) options.onAdoptedAlbum(previousId);
    }
  }

  if (!found) {
    if (row.shared) {
      if (auto repaired = co_await repairSharedFolderTakenAsOwn(locked, albums, row)) co_return *repaired;
    }
    // A shared album's folder is named by its id, the same name repairSharedFolderTakenAsOwn looks
    // for, and its title is kept exactly. For an own album no folder name is given here.
    co_return co_await creation_.createManagedAlbum(
        locked, std::move(albums), row.title,
        {.adoptExistingDirectory = true,
         .albumId = row.albumId,
         .canEditMedia = row.canEditMedia,
         .canManageShare = row.canManageShare,
         .createdAt = row.updatedAt,
         .deviceFolder = row.deviceFolder,
         .directoryName = row.shared ? std::optional(row.albumId) : std::nullopt,
         .isFavorite = row.isFavorite,
         .isPinned = row.isPinned,
         .preserveExactTitle = row.shared || options.preserveExactTitle,
         .shared = row.shared,
         .sharedRole = row.sharedRole,
         .updatedAt = row.updatedAt});
  }

  Album album = albums[*found];
  std::string title;
  // Shared titles are used as they come, even if another album has the same one. Own titles are
  // made unique, unless the options ask for the exact text.
  if (row.shared || options.preserveExactTitle) {
    title = normalizedAlbumTitle(row.title);
  } else {
    const auto roots = co_await parts_.folders.libraryRoots();
    std::vector<Album> others;
    // The album itself is left out, or it would clash with its own current title. Albums outside
    // the library don't take part either.
    for (const auto& other : albums)
      if (other.id != album.id && !parts_.folders.outsideLibrary(other, roots)) others.push_back(other);
    title = uniqueTitleAmong(others, row.title);
  }

  std::optional<std::string> folder = album.directoryPath;
  // The checks run left to right: the path is known to be non-empty before it is dereferenced.
  // Linked and shared albums keep their folder under a new title, and so does an album whose
  // folder holds the library.
  const bool mayMove = !row.shared && album.storageType == AlbumStorageType::managed && nonEmpty(folder) &&
                       co_await parts_.backend.directoryExists(*folder) &&
                       !co_await parts_.folders.folderHoldsLibrary(albums, album);
  if (mayMove) {
    const std::string current = normalizePath(*folder);
    const std::string target = co_await parts_.folders.uniqueDirectoryPath(parentFolder(current), title, *folder);
    // When the title leads back to the current folder there is nothing to move.
    if (normalizePath(target) != current) {
      try {
        co_await parts_.backend.moveDirectory(*folder, target);
        // Set only once the move has returned. A failed move leaves the record on its old folder,
        // and the new title is stored all the same.
        folder = normalizePath(target);
        co_await parts_.listings.forget(album.id);
        // Uses the folder before and after the move; without it the covers would still name files
        // at the old place.
        album = withCoversRebased(album, current, *folder);
      } catch (...) {
        log::warning("Album folder not moved for its new title: " + log::describe(std::current_exception()));
      }
    }
  }

  std::optional<RecordTime> pinnedAt = album.pinnedAt;
  // The time is taken only on the change from unpinned to pinned. An album pinned before keeps its
  // time when the same row arrives again, and an unpinned row drops it.
  if (row.isPinned && !album.isPinned) pinnedAt = RecordTime::local(parts_.now());
  if (!row.isPinned) pinnedAt.reset();
  AlbumChanges changes{.canEditMedia = row.canEditMedia,
                       .canManageShare = row.canManageShare,
                       .deviceFolder = row.deviceFolder,
                       .directoryPath = folder,
                       .isFavorite = row.isFavorite,
                       .isPinned = row.isPinned,
                       .pinnedAt = pinnedAt,
                       .shared = row.shared,
                       .sharedRole = row.sharedRole,
                       .title = title,
                       .updatedAt = row.updatedAt,
                       .clearDeviceFolder = !row.deviceFolder,
                       .clearPinnedAt = !pinnedAt};
  album = album.copyWith(changes);
  albums[*found] = album;
  co_await parts_.store.write(locked, sortAlbums(std::move(albums)));
  co_return album;
}

// Gives `albumId` to the first local album in the library whose folded title equals the given one.
// Shared albums, synced ones and the one over the camera folder are passed over. If the id is
// already in the list, nothing changes and nothing is returned.
Task<std::optional<AlbumAdoption>> SyncedAlbumUpserts::rekeyAlbumByTitle(std::set<std::string> syncedAlbumIds,
                                                                         std::string albumId, std::string title) {
  return parts_.store.withStoreLockOfThisSession(
      [this, syncedAlbumIds = std::move(syncedAlbumIds), albumId = std::move(albumId),
       title = std::move(title)](const AlbumStore::Locked& locked) -> Task<std::optional<AlbumAdoption>> {
        auto albums = co_await loading_.reload(locked, std::nullopt);
        if (indexOfId(albums, albumId)) co_return std::nullopt;
        // Both titles go through the same normalizing and folding, so they differ only where the
        // folded text does.
        const std::string key = foldedTitle(normalizedAlbumTitle(title));
        const auto roots = co_await parts_.folders.libraryRoots();
        const auto cameraFolder = co_await parts_.folders.systemCameraFolderPath();
        for (std::size_t i = 0; i < albums.size(); ++i) {
          const Album& album = albums[i];
          if (album.shared || syncedAlbumIds.contains(album.id)) continue;
          if (foldedTitle(normalizedAlbumTitle(album.title)) != key) continue;
          if (parts_.folders.outsideLibrary(album, roots) || parts_.folders.isOverFolder(album, cameraFolder)) continue;
          // `album` refers into the list that is moved on the next line, so the id has to be
          // copied first.
          const std::string previousId = album.id;
          co_return AlbumAdoption{co_await rekeyAt(locked, std::move(albums), i, albumId), previousId};
        }
        co_return std::nullopt;
      });
}

// Matches by folder name where titles may have drifted apart: the last path segment must have the
// same identity as the title. Unlike the search by title, it insists on a single candidate.
// `otherTitles` has to hold folded titles, since it is searched with one.
Task<std::optional<AlbumAdoption>> SyncedAlbumUpserts::rekeyAlbumByFolderName(std::set<std::string> syncedAlbumIds,
                                                                              std::string albumId,
                                                                              std::set<std::string> otherTitles,
                                                                              std::string title) {
  return parts_.store.withStoreLockOfThisSession(
      [this, syncedAlbumIds = std::move(syncedAlbumIds), albumId = std::move(albumId),
       otherTitles = std::move(otherTitles),
       title = std::move(title)](const AlbumStore::Locked& locked) -> Task<std::optional<AlbumAdoption>> {
        auto albums = co_await loading_.reload(locked, std::nullopt);
        if (indexOfId(albums, albumId)) co_return std::nullopt;
        const std::string identity = parts_.folders.folderIdentity(title);
        const auto roots = co_await parts_.folders.libraryRoots();
        const auto cameraFolder = co_await parts_.folders.systemCameraFolderPath();
        std::optional<std::size_t> candidate;
        for (std::size_t i = 0; i < albums.size(); ++i) {
          const Album& album = albums[i];
          if (album.shared || syncedAlbumIds.contains(album.id) || !nonEmpty(album.directoryPath)) continue;
          if (parts_.folders.isOverFolder(album, cameraFolder)) continue;
          if (parts_.folders.folderIdentity(lastSegment(normalizePath(*album.directoryPath))) != identity) continue;
          // A blank title is compared as "Album".
          std::string ownTitle(trimWhiteSpace(album.title));
          if (ownTitle.empty()) ownTitle = "Album";
          // An album whose own title is among the other titles fits one of those better, so it is
          // not taken for this one.
          if (otherTitles.contains(foldedTitle(ownTitle))) continue;
          // The disk is asked last, only for albums that passed the cheaper tests.
          if (parts_.folders.outsideLibrary(album, roots) ||
              !co_await parts_.backend.directoryExists(*album.directoryPath))
            continue;
          // Counting happens after all filters, so an album that is ruled out anyway can't make
          // the match ambiguous.
          if (candidate) co_return std::nullopt;
          candidate = i;
        }
        if (!candidate) co_return std::nullopt;
        const std::string previousId = albums[*candidate].id;
        co_return AlbumAdoption{co_await rekeyAt(locked, std::move(albums), *candidate, albumId), previousId};
      });
}

// Changes the id of one known album; an unknown `albumId` yields nothing and writes nothing. The
// index comes from the list loaded under this same lock, so it fits the list handed to rekeyAt.
Task<std::optional<Album>> SyncedAlbumUpserts::rekeyAlbum(std::string albumId, std::string newId) {
  return parts_.store.withStoreLockOfThisSession([this, albumId = std::move(albumId), newId = std::move(newId)](
                                                     const AlbumStore::Locked& locked) -> Task<std::optional<Album>> {
    auto albums = co_await loading_.reload(locked, std::nullopt);
    const auto index = indexOfId(albums, albumId);
    if (!index) co_return std::nullopt;
    co_return co_await rekeyAt(locked, std::move(albums), *index, newId);
  });
}

// Joins two records into one: the displaced album's id, title, flags and role, on the owner
// album's folder. It is meant for an owner sitting in the very folder the displaced title asks
// for, and it declines, with no change, whenever files in the displaced folder could drop out of
// view.
Task<std::optional<Album>> SyncedAlbumUpserts::mergeDisplacedAlbum(std::string displacedAlbumId,
                                                                   std::string ownerAlbumId) {
  return parts_.store.withStoreLockOfThisSession(
      [this, displacedAlbumId = std::move(displacedAlbumId),
       ownerAlbumId = std::move(ownerAlbumId)](const AlbumStore::Locked& locked) -> Task<std::optional<Album>> {
        auto albums = co_await parts_.store.read();
        const auto displacedAt = indexOfId(albums, displacedAlbumId), ownerAt = indexOfId(albums, ownerAlbumId);
        if (!displacedAt || !ownerAt || displacedAlbumId == ownerAlbumId) co_return std::nullopt;
        const Album displaced = albums[*displacedAt], owner = albums[*ownerAt];
        // The displaced album may be shared only if the role is owner; the album giving up its
        // folder must not be shared at all.
        if ((displaced.shared && !ownedShareRole(displaced.sharedRole)) || owner.shared ||
            displaced.storageType != AlbumStorageType::managed)
          co_return std::nullopt;
        const auto roots = co_await parts_.folders.libraryRoots();
        if (!nonEmpty(owner.directoryPath) || !nonEmpty(roots.albumsRoot)) co_return std::nullopt;
        const std::string ownerFolder = normalizePath(*owner.directoryPath);
        // With a displaced album titled "Trips", the owner's folder has to be "Trips" directly
        // under the albums root, or a name with the same identity. A deeper folder or another name
        // ends the merge.
        if (!parts_.folders.sameFolder(parentFolder(ownerFolder), *roots.albumsRoot) ||
            parts_.folders.folderIdentity(lastSegment(ownerFolder)) != parts_.folders.folderIdentity(displaced.title))
          co_return std::nullopt;
        std::optional<std::string> displacedFolder;
        if (nonEmpty(displaced.directoryPath)) displacedFolder = normalizePath(*displaced.directoryPath);
        // Both records already use one folder, so neither was displaced from it.
        if (displacedFolder && parts_.folders.sameFolder(*displacedFolder, ownerFolder)) co_return std::nullopt;
        if (!co_await parts_.backend.directoryExists(ownerFolder)) co_return std::nullopt;
        const bool displacedExists = displacedFolder && co_await parts_.backend.directoryExists(*displacedFolder);
        if (displacedExists) {
          try {
            // The merged record points at the owner's folder, so items here would no longer belong
            // to any of the two albums. A scan that fails is treated like a folder with items.
            if ((co_await parts_.backend.scanDirectory(*displacedFolder)).itemCount > 0) co_return std::nullopt;
          } catch (...) {
            co_return std::nullopt;
          }
        }
        // What isn't named here stays the owner's, above all the folder path. The clear flags
        // carry over an absent pin time or role.
        const Album merged = owner.copyWith({.accentColor = displaced.accentColor,
                                             .aspectRatio = displaced.aspectRatio,
                                             .canEditMedia = displaced.canEditMedia,
                                             .canManageShare = displaced.canManageShare,
                                             .id = displaced.id,
                                             .isFavorite = displaced.isFavorite,
                                             .isPinned = displaced.isPinned,
                                             .metadataUpdatedAt = displaced.metadataUpdatedAt,
                                             .pinnedAt = displaced.pinnedAt,
                                             .shared = displaced.shared,
                                             .sharedRole = displaced.sharedRole,
                                             .title = displaced.title,
                                             .clearPinnedAt = !displaced.pinnedAt,
                                             .clearSharedRole = !displaced.sharedRole});
        Album stored = merged;
        // copyWith leaves a missing time as it was: the displaced album's
        // absence of one wins here too.
        stored.metadataUpdatedAt = displaced.metadataUpdatedAt;
        std::vector<Album> next;
        // Both former records go, and the merged one takes their place under the displaced id.
        for (const auto& album : albums)
          if (album.id != displacedAlbumId && album.id != ownerAlbumId) next.push_back(album);
        next.push_back(stored);
        co_await parts_.store.write(locked, sortAlbums(std::move(next)));
        co_await parts_.listings.forget(displacedAlbumId);
        co_await parts_.listings.forget(ownerAlbumId);
        // Listings are dropped for both ids, but counts move from the owner's id to the displaced
        // one, which is the id that lives on.
        co_await parts_.viewCounts.rekeyAlbum(ownerAlbumId, displacedAlbumId);
        // Runs after the write, so a failed write leaves the folder for the record that still
        // names it. Only a folder created by the app, directly under the albums root or within the
        // private root, is considered.
        if (displacedExists && displaced.createdByLumarex &&
            ((parts_.folders.sameFolder(parentFolder(*displacedFolder), *roots.albumsRoot)) ||
             (nonEmpty(roots.privateRoot) && parts_.folders.folderWithin(*roots.privateRoot, *displacedFolder)))) {
          try {
            // The marker file alone would keep the folder from being empty, so it has to go first.
            if (displaced.shared)
              co_await parts_.backend.deleteFile(joinPath(*displacedFolder, AlbumFolderRules::kSharedMarkerName));
            co_await parts_.backend.deleteDirectoryIfEmpty(*displacedFolder);
          } catch (...) {
            log::debug("Displaced album folder kept: " + log::describe(std::current_exception()));
          }
        }
        co_return stored;
      });
}

// Gives the album over the camera folder the id `albumId` and the given title. If another record
// already has that id, an empty twin, its pin, favorite and device folder settings are carried
// over and the record is dropped.
Task<std::optional<AlbumAdoption>> SyncedAlbumUpserts::linkCameraFolderAlbum(std::string albumId,
                                                                             std::set<std::string> syncedAlbumIds,
                                                                             std::string title) {
  return parts_.store.withStoreLockOfThisSession(
      [this, albumId = std::move(albumId), syncedAlbumIds = std::move(syncedAlbumIds),
       title = std::move(title)](const AlbumStore::Locked& locked) -> Task<std::optional<AlbumAdoption>> {
        const auto cameraFolder = co_await parts_.folders.systemCameraFolderPath();
        if (!cameraFolder) co_return std::nullopt;
        auto albums = co_await parts_.store.read();
        auto camera = std::find_if(albums.begin(), albums.end(),
                                   [&](const Album& a) { return parts_.folders.isOverFolder(a, cameraFolder); });
        if (camera == albums.end()) co_return std::nullopt;
        // Already linked: nothing is written, and the previous id returned equals the current one.
        if (camera->id == albumId) co_return AlbumAdoption{*camera, camera->id};
        if (camera->shared || syncedAlbumIds.contains(camera->id)) co_return std::nullopt;
        const std::string oldId = camera->id;
        const auto twinAt = indexOfId(albums, albumId);
        std::optional<std::string> twinFolderToRemove;
        AlbumChanges changes{.id = albumId, .title = normalizedAlbumTitle(title)};
        if (twinAt) {
          const Album& twin = albums[*twinAt];
          // A shared or linked twin can't be folded in, as its record stands for more than an
          // empty folder of its own.
          if (twin.shared || twin.storageType != AlbumStorageType::managed ||
              parts_.folders.isOverFolder(twin, cameraFolder))
            co_return std::nullopt;
          if (nonEmpty(twin.directoryPath) && co_await parts_.backend.directoryExists(*twin.directoryPath)) {
            try {
              // Items in the twin's folder would lose their album, so the link is refused; the
              // same goes for a folder that can't be scanned.
              if ((co_await parts_.backend.scanDirectory(*twin.directoryPath)).itemCount > 0) co_return std::nullopt;
            } catch (...) {
              co_return std::nullopt;
            }
            const auto roots = co_await parts_.folders.libraryRoots();
            const std::string twinFolder = normalizePath(*twin.directoryPath);
            // Only noted here and carried out after the write, so the twin's folder outlives a
            // failed write. The place and origin rules match those of mergeDisplacedAlbum.
            if (twin.createdByLumarex &&
                ((nonEmpty(roots.albumsRoot) &&
                  parts_.folders.sameFolder(parentFolder(twinFolder), *roots.albumsRoot)) ||
                 (nonEmpty(roots.privateRoot) && parts_.folders.folderWithin(*roots.privateRoot, twinFolder))))
              twinFolderToRemove = twinFolder;
          }
          // These replace the camera album's own values, including absent ones through the clear
          // flags. Without a twin they stay untouched.
          changes.isPinned = twin.isPinned;
          changes.pinnedAt = twin.pinnedAt;
          changes.clearPinnedAt = !twin.pinnedAt;
          changes.isFavorite = twin.isFavorite;
          changes.deviceFolder = twin.deviceFolder;
          changes.clearDeviceFolder = !twin.deviceFolder;
        }
        const Album linked = camera->copyWith(changes);
        std::vector<Album> next;
        // Drops the camera record under its old id and the twin under the new one, so that
        // `albumId` appears once in the stored list.
        for (const auto& album : albums)
          if (album.id != albumId && album.id != oldId) next.push_back(album);
        next.push_back(linked);
        co_await parts_.store.write(locked, sortAlbums(std::move(next)));
        co_await parts_.listings.forget(oldId);
        co_await parts_.listings.forget(albumId);
        co_await parts_.viewCounts.rekeyAlbum(oldId, albumId);
        if (twinFolderToRemove) {
          try {
            co_await parts_.backend.deleteDirectoryIfEmpty(*twinFolderToRemove);
          } catch (...) {
            log::debug("Camera album twin folder kept: " + log::describe(std::current_exception()));
          }
        }
        co_return AlbumAdoption{linked, oldId};
      });
}

// Sets the device folder of the albums named in the map. An album not in the map stays as it is,
// while one mapped to no value has its device folder cleared.
Task<void> SyncedAlbumUpserts::recordDeviceFolders(std::map<std::string, std::optional<std::string>> deviceFolders) {
  return parts_.store.withStoreLockOfThisSession(
      [this, deviceFolders = std::move(deviceFolders)](const AlbumStore::Locked& locked) -> Task<void> {
        auto albums = co_await parts_.store.read();
        bool changed = false;
        for (auto& album : albums) {
          const auto mapped = deviceFolders.find(album.id);
          // Equal values are skipped, so a map that brings nothing new causes no write.
          if (mapped == deviceFolders.end() || album.deviceFolder == mapped->second) continue;
          album = album.copyWith({.deviceFolder = mapped->second, .clearDeviceFolder = !mapped->second});
          changed = true;
        }
        if (changed) co_await parts_.store.write(locked, sortAlbums(std::move(albums)));
      });
}

// Removes the record of an album and, for managed storage, its folder as far as that holds no
// foreign files. A linked album's folder is left as it is. An unknown id is a quiet no-op.
Task<void> SyncedAlbumUpserts::deleteSyncedAlbum(std::string albumId) {
  return parts_.store.withStoreLockOfThisSession([this, albumId = std::move(albumId)](
                                                     const AlbumStore::Locked& locked) -> Task<void> {
    auto albums = co_await loading_.reload(locked, std::nullopt);
    const auto index = indexOfId(albums, albumId);
    if (!index) co_return;
    const Album album = albums[*index];
    if (album.storageType == AlbumStorageType::managed) {
      const std::string folder =
          nonEmpty(album.directoryPath) ? *album.directoryPath : co_await parts_.folders.resolveAlbumDirectory(album);
      try {
        // Neither a folder kept for its files nor a failed removal holds back the record: both are
        // logged and the record is still erased below.
        if (!co_await parts_.folders.removeAlbumDirectorySparingForeignFiles(folder))
          log::warning("Folder of an album deleted on the service kept, it still holds files: " + folder);
      } catch (...) {
        log::warning("Folder of an album deleted on the service not removed: " +
                     log::describe(std::current_exception()));
      }
    }
    albums.erase(albums.begin() + static_cast<std::ptrdiff_t>(*index));
    co_await parts_.store.write(locked, sortAlbums(std::move(albums)));
    co_await parts_.listings.forget(albumId);
  });
}

// Goes through the folders directly under the repository root and removes those marked as shared
// that no record points to. It returns just the folders that were really removed, and an empty
// list when there is no root.
Task<std::vector<std::string>> SyncedAlbumUpserts::deleteOrphanedSharedAlbumFolders() {
  return parts_.store.withStoreLock([this](const AlbumStore::Locked& locked) -> Task<std::vector<std::string>> {
    std::vector<std::string> removed;
    std::string root;
    try {
      root = co_await parts_.folders.requireRepositoryRoot();
    } catch (const StorageUnsupportedError&) {
      co_return removed;
    }
    if (!co_await parts_.backend.directoryExists(root)) co_return removed;
    std::set<std::string> claimed;
    // Paths of all records count, not only those of shared albums, so a folder in use by any album
    // is spared even if it carries a marker.
    for (const auto& album : co_await parts_.store.read())
      if (nonEmpty(album.directoryPath)) claimed.insert(parts_.folders.foldedFolderPath(*album.directoryPath));
    for (const auto& folder : co_await parts_.backend.listDirectories(root)) {
      if (claimed.contains(parts_.folders.foldedFolderPath(folder))) continue;
      // Caught per folder, so one that fails doesn't keep the others from being handled.
      try {
        if (!co_await parts_.folders.isMarkedSharedFolder(folder)) continue;
        // The marker may be stray or copied, or the record missing only for
        // a while: files in the folder may never have been uploaded, so only
        // marker and junk files go, and the folder only when that empties it.
        if (co_await parts_.folders.removeAlbumDirectorySparingForeignFiles(folder))
          removed.push_back(folder);
        else
          log::warning("Unclaimed shared album folder kept, it still holds files: " + folder);
      } catch (...) {
        log::warning("Unclaimed shared album folder not removed: " + log::describe(std::current_exception()));
      }
    }
    co_return removed;
  });
}

// Answers whether the place where the album's folder belongs looks present and usable. It takes no
// lock and changes nothing. Folders that sit directly in neither root get false.
Task<bool> SyncedAlbumUpserts::albumFolderMayBeMadeAgain(Album album) {
  try {
    if (!nonEmpty(album.directoryPath)) co_return false;
    const std::string parent = parentFolder(normalizePath(*album.directoryPath));
    const auto roots = co_await parts_.folders.libraryRoots();
    if (nonEmpty(roots.albumsRoot) && parts_.folders.sameFolder(parent, *roots.albumsRoot)) {
      if (!co_await parts_.backend.directoryExists(*roots.albumsRoot)) co_return false;
      // The result is dropped on purpose: the call matters because a root that can't be listed
      // throws, which ends in false below.
      co_await parts_.backend.listDirectories(*roots.albumsRoot);
      const std::string rootKey = parts_.folders.foldedFolderPath(*roots.albumsRoot);
      for (const auto& other : co_await parts_.store.read()) {
        // The root's existence alone isn't enough: another album's folder must be found in it.
        // With albums A and B recorded there and B's folder on disk, the answer for A is true; if
        // A is the only one recorded, it is false.
        if (other.id == album.id || !nonEmpty(other.directoryPath)) continue;
        if (parts_.folders.foldedFolderPath(parentFolder(normalizePath(*other.directoryPath))) != rootKey) continue;
        if (co_await parts_.backend.directoryExists(*other.directoryPath)) co_return true;
      }
      co_return false;
    }
    // For the private root its existence is enough; no neighbouring album is asked for.
    co_return nonEmpty(roots.privateRoot) && parts_.folders.sameFolder(parent, *roots.privateRoot) &&
        co_await parts_.backend.directoryExists(*roots.privateRoot);
  } catch (...) {
    // Any doubt, a failed read included, counts as no.
    co_return false;
  }
}

}  // namespace lumarex
