/*
 * Decides which album folders a purge may delete, carries the purge out, and tests whether a path
 * belongs to the library. purgeLocalData walks the stored albums under the store lock, asks
 * purgeableDirectoryFor about each, deletes or keeps, and then rewrites the box in a single call.
 * Folders go before the records do, so a stop in between leaves records of deleted folders rather
 * than folders nobody lists. isInsideLibrary only reads and takes no store lock.
 */
#include "repositories/albums/album_purge.hpp"

#include <algorithm>

#include "core/log.hpp"
#include "media/library/local_files.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_path_text.hpp"
#include "repositories/box_json.hpp"
#include "storage/box_store/box.hpp"

namespace lumarex {

namespace {

// isStrictlyInside leaves out the root itself, so equality is tested separately; that test
// compares plain text and needs both paths spelled alike.
bool within(const std::string& root, const std::string& path) {
  return path == root || isStrictlyInside(root, path);
}

}  // namespace

Task<std::optional<std::string>> AlbumPurge::purgeableDirectoryFor(Album album, std::optional<std::string> albumsRoot,
                                                                   std::optional<std::string> cameraFolder) {
  if (album.storageType == AlbumStorageType::managed) {
    std::optional<std::string> folder = album.directoryPath;
    if (!nonEmpty(folder)) {
      try {
        folder = co_await parts_.folders.resolveAlbumDirectory(album);
      } catch (...) {
        // A managed album whose folder can't be worked out gives nothing to delete; the purge then
        // goes on with the other albums.
        co_return std::nullopt;
      }
    }
    const std::string normalized = normalizePath(*folder);
    const auto roots = co_await parts_.folders.libraryRoots();
    // Inside the private root the location is enough. Elsewhere a managed folder must also be
    // marked as made by the library and, when an albums root is known, lie in it.
    if (nonEmpty(roots.privateRoot) && within(*roots.privateRoot, normalized)) co_return normalized;
    if (album.createdByLumarex && (!nonEmpty(albumsRoot) || within(*albumsRoot, normalized))) co_return normalized;
    co_return std::nullopt;
  }
  if (!nonEmpty(albumsRoot) || !nonEmpty(album.directoryPath)) co_return std::nullopt;
  const std::string normalized = normalizePath(*album.directoryPath);
  if (nonEmpty(cameraFolder) && normalized == normalizePath(*cameraFolder)) co_return std::nullopt;
  // Only a direct child of the albums root qualifies: with the root "/p/Albums", "/p/Albums/Trip"
  // passes but "/p/Albums/Trip/Day1" does not, as its parent is "/p/Albums/Trip".
  if (album.createdByLumarex && parentFolder(normalized) == normalizePath(*albumsRoot)) co_return normalized;
  co_return std::nullopt;
}

Task<void> AlbumPurge::purgeLocalData(LibraryFilePurge files, std::map<std::string, std::string> carriedIds) {
  co_await parts_.store.withStoreLock([&](const AlbumStore::Locked& locked) -> Task<void> {
    parts_.store.endSession(locked);
    const auto albums = co_await parts_.store.read();
    const auto roots = co_await parts_.folders.libraryRoots();
    std::vector<Album> kept;
    for (const auto& album : albums) {
      const auto folder = co_await purgeableDirectoryFor(album, roots.albumsRoot, std::nullopt);
      // The folder stays on disk, but the album isn't added to the kept ones, so its record goes
      // with the rest.
      if (!folder) continue;
      // The albums root may lie inside the private root. With "/d" private and "/d/Albums" for
      // albums, "/d/Albums/Trip" does not count as private.
      const bool isPrivate = nonEmpty(roots.privateRoot) && within(*roots.privateRoot, *folder) &&
                             (!nonEmpty(roots.albumsRoot) || !within(*roots.albumsRoot, *folder));
      if (files == LibraryFilePurge::owned || (files == LibraryFilePurge::privateFolders && isPrivate)) {
        try {
          co_await parts_.backend.deleteDirectory(*folder);
        } catch (...) {
          // A folder that can't be deleted doesn't stop the purge, and its record is dropped all
          // the same.
          log::debug("Album folder not purged: " + log::describe(std::current_exception()));
        }
      } else if (isPrivate && album.storageType == AlbumStorageType::managed && !album.shared) {
        kept.push_back(album);
      }
    }
    // One append: the kept records replace the list as every other entry
    // goes, so no crash can leave the private albums unlisted.
    auto box = co_await parts_.store.openBox();
    const BoxKey recordsKey{std::string(AlbumStore::kRecordsKey)};
    const BoxKey carriedKey{std::string(AlbumStore::kCarriedAlbumIdsKey)};
    std::vector<BoxKey> removals;
    // Keys about to be written are left out of the removals, so no key is both put and removed in
    // one call. With nothing kept, the records key is removed too.
    for (const auto& key : box->keys()) {
      if (!kept.empty() && key == recordsKey) continue;
      if (!carriedIds.empty() && key == carriedKey) continue;
      removals.push_back(key);
    }
    std::vector<std::pair<BoxKey, BoxValue>> puts;
    if (!kept.empty()) {
      BoxList list;
      for (const auto& album : kept) list.items.push_back(boxValueFromJson(album.toJson()));
      puts.emplace_back(recordsKey, BoxValue(std::move(list)));
    }
    // In the same append, so that a process ending before the next load
    // still hands the old ids on at its next start.
    if (!carriedIds.empty()) puts.emplace_back(carriedKey, boxValueFromJson(nlohmann::json(carriedIds)));
    co_await box->putAllAndRemove(std::move(puts), std::move(removals));
  });
}

Task<bool> AlbumPurge::isInsideLibrary(std::string path) {
  if (path.empty()) co_return false;
  const auto albums = co_await parts_.store.read();
  const auto roots = co_await parts_.folders.libraryRoots();
  std::vector<std::string> candidates;
  for (const auto& album : albums) {
    if (nonEmpty(album.directoryPath)) candidates.push_back(*album.directoryPath);
  }
  if (nonEmpty(roots.albumsRoot)) candidates.push_back(*roots.albumsRoot);
  if (nonEmpty(roots.privateRoot)) candidates.push_back(*roots.privateRoot);
  // Gives a path's folded spelling and, where it differs, that of its real path, so a folder
  // reached through a link still matches. The lambda is a coroutine that uses its capture, so it
  // has to stay a named local that outlives each call's task.
  const auto formsOf = [this](std::string candidate) -> Task<std::vector<std::string>> {
    std::vector<std::string> forms{parts_.folders.foldedFolderPath(normalizePath(candidate))};
    if (auto real = co_await resolveRealPath(candidate); nonEmpty(real)) {
      auto folded = parts_.folders.foldedFolderPath(normalizePath(*real));
      if (folded != forms.front()) forms.push_back(std::move(folded));
    }
    co_return forms;
  };
  const auto pathForms = co_await formsOf(path);
  for (const auto& candidate : candidates) {
    for (const auto& form : co_await formsOf(candidate)) {
      for (const auto& p : pathForms) {
        // One matching pair of spellings is enough.
        if (within(form, p)) co_return true;
      }
    }
  }
  co_return false;
}
}  // namespace lumarex
