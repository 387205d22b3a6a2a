/*
 * Decides which album keeps a scanned file when album folders nest or overlap. scanAlbumsForSync
 * works out the folders, awaits the scan and passes both to oneAlbumPerFile, which filters the
 * files using the media records in the engine state.
 */
#include "providers/sync/album_ownership.hpp"

#include <algorithm>
#include <map>

#include "media/library/media_paths.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {
namespace {

// Folded local path to media id, for files whose record was made under
// another spelling of the same storage. Built on first need, once per call.
class FoldedPathIndex {
 public:
  explicit FoldedPathIndex(const SyncEngineState& state) : state_(state) {}

  // Expects a path that is already folded. If two recorded paths fold to the same text, the first
  // one walked is kept. The index is not refreshed, so the state must not change during its use.
  const SyncMediaRecord* find(const std::string& foldedPath) {
    if (!built_) {
      for (const auto& [path, id] : state_.pathIndex()) index_.emplace(foldAndroidStorageSpelling(path), id);
      built_ = true;
    }
    const auto it = index_.find(foldedPath);
    return it == index_.end() ? nullptr : state_.record(it->second);
  }

 private:
  const SyncEngineState& state_;
  bool built_ = false;
  std::map<std::string, std::string, std::less<>> index_;
};

}  // namespace

AlbumFolders albumFoldersOf(const std::vector<Album>& albums, const SyncEngineState& state) {
  // Holds pointers into albums, so nothing is copied until each id's last album is known. The
  // folders then receive the albums in id order, whatever the input order.
  std::map<std::string, const Album*, std::less<>> byId;
  for (const Album& album : albums) byId.insert_or_assign(album.id, &album);
  std::vector<Album> keyed;
  keyed.reserve(byId.size());
  for (const auto& [id, album] : byId) keyed.push_back(*album);
  return AlbumFolders::of(keyed, [&](std::string_view id) { return state.albumRecords.contains(id); });
}

LocalSyncScanResult oneAlbumPerFile(LocalSyncScanResult result, const AlbumFolders& folders,
                                    const SyncEngineState& state) {
  if (folders.overlaps.empty()) return result;
  FoldedPathIndex foldedIndex(state);
  std::vector<LocalSyncMediaFile> kept;
  kept.reserve(result.files.size());
  for (auto& file : result.files) {
    const auto overlapping = folders.overlaps.find(file.albumId);
    if (overlapping == folders.overlaps.end()) {
      kept.push_back(std::move(file));
      continue;
    }
    const std::string folded = foldAndroidStorageSpelling(file.path);
    // The file's own album is a candidate without a check; the others qualify only if their folder
    // really holds this file.
    std::vector<std::string> candidates{file.albumId};
    for (const auto& other : overlapping->second) {
      const auto folder = folders.folderOf.find(other);
      if (folder != folders.folderOf.end() && isStrictlyInside(folder->second, folded)) candidates.push_back(other);
    }
    if (candidates.size() > 1) {
      const SyncMediaRecord* record = state.recordForPath(file.path);
      if (!record) record = foldedIndex.find(folded);
      // A record naming an album outside the candidates is ignored, as that album's folder does
      // not hold the file.
      const bool recordFits =
          record && std::find(candidates.begin(), candidates.end(), record->albumId) != candidates.end();
      const std::string owner = recordFits ? record->albumId : folders.ownerOf(candidates);
      // With album A at "/p" and B at "/p/trip", "/p/trip/1.jpg" found under A has both as
      // candidates. If its record names B, A's copy is dropped. Nothing adds the file to B here,
      // so it remains only if B was scanned too.
      if (owner != file.albumId) continue;
    }
    kept.push_back(std::move(file));
  }
  result.files = std::move(kept);
  return result;
}

// The scanner and state are held by reference and must outlive the task. The state is read again
// after the wait, so ownership follows the records as they stand once the scan ends.
Task<LocalSyncScanResult> scanAlbumsForSync(LocalSyncMediaScanner& scanner, const SyncEngineState& state,
                                            std::vector<Album> albums, std::optional<std::vector<Album>> library,
                                            std::stop_token stop) {
  std::vector<Album> everyAlbum;
  // A library that is given but empty still counts as given; the state's albums are not used then.
  if (library) {
    everyAlbum = std::move(*library);
  } else {
    for (const auto& [id, album] : state.albumsById) everyAlbum.push_back(album);
  }
  // Appended last so that the version being scanned wins over a library album of the same id, and
  // copied before the scan takes albums away.
  everyAlbum.insert(everyAlbum.end(), albums.begin(), albums.end());
  const AlbumFolders folders = albumFoldersOf(everyAlbum, state);
  auto scanned = co_await scanner.scanAlbums(std::move(albums), std::move(stop));
  co_return oneAlbumPerFile(std::move(scanned), folders, state);
}

}  // namespace lumarex
