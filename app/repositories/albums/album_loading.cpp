/*
 * Brings the album list in line with the folders on disk and lists the media of single albums. A
 * reload runs as one store-lock turn: it reads the stored list, marks shared folders, adds newly
 * found folders, rescans the known ones, and writes only when the encoded list differs. Scans run
 * a few at a time, and a folder that cannot be scanned keeps its old record. Listing an album
 * resolves its folder from the stored list without taking the lock, then hands over to the
 * backend, whole or in batches. The start-up sweep takes each folder's own lock in turn.
 */
#include "repositories/albums/album_loading.hpp"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <unordered_set>

#include "core/log.hpp"
#include "core/utf16.hpp"
#include "media/library/album_names.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/media_paths.hpp"
#include "models/album_cover_choice.hpp"
#include "models/media_kinds.hpp"
#include "repositories/albums/album_list.hpp"
#include "repositories/albums/album_path_text.hpp"
#include "repositories/albums/stale_staging_files.hpp"

namespace lumarex {

namespace {

// Runs `work(i)` for every i below `count`, at most `width` at a time; each
// work must not throw.
template <typename Work>
Task<void> forEachBounded(std::size_t count, std::size_t width, Work work) {
  // One counter shared by all lanes. With 10 items and a width of 4, four lanes start, and each
  // takes the next free index as soon as its current work ends, so one slow item does not hold up
  // the others.
  auto next = std::make_shared<std::size_t>(0);
  auto lane = [](std::shared_ptr<std::size_t> next, std::size_t count, Work& work) -> Task<void> {
    while (*next < count) {
      // Nothing suspends between the check and the increment, so two lanes cannot take the same
      // index.
      const std::size_t index = (*next)++;
      co_await work(index);
    }
  };
  std::vector<Task<void>> lanes;
  // Three items at a width of 8 start three lanes; a count of zero starts none and returns at
  // once.
  const std::size_t lanesNeeded = std::min(width, count);
  lanes.reserve(lanesNeeded);
  for (std::size_t i = 0; i < lanesNeeded; ++i) {
    lanes.push_back(lane(next, count, work));
    // Started here and awaited only below, so that the lanes overlap.
    lanes.back().start();
  }
  // Waiting for each lane keeps `work`, and whatever it refers to, alive while any is running. A
  // throw would leave this loop with later lanes not awaited, hence the rule above.
  for (auto& running : lanes) co_await std::move(running);
}

}  // namespace

// Reads without a scan and without the store lock, so the counts and covers are those of the last
// write.
Task<std::vector<Album>> AlbumLoading::loadPersisted() {
  co_return sortAlbums(co_await parts_.store.read());
}

Task<std::vector<Album>> AlbumLoading::reload(std::optional<std::set<std::string>> affectedAlbumIds) {
  co_return co_await parts_.store.withStoreLock([this, &affectedAlbumIds](const AlbumStore::Locked& locked) {
    return reload(locked, std::move(affectedAlbumIds));
  });
}

Task<std::vector<Album>> AlbumLoading::reload(const AlbumStore::Locked& locked,
                                              std::optional<std::set<std::string>> scanOnlyAlbumIds) {
  const auto before = co_await parts_.store.read();
  // Comes before discovery, which skips folders it recognises as shared; without the marker such a
  // folder could turn up as a new linked album once its record is gone.
  co_await backfillSharedAlbumMarkers(before);
  auto found = co_await synchronizeDefaultLinkedAlbums(before);
  // Albums just discovered have new ids, so a reload limited to certain ids does not scan them a
  // second time.
  auto after = co_await refreshAlbums(std::move(found), scanOnlyAlbumIds);
  co_await parts_.listings.forgetChanged(before, after);
  // Comparing the encoded text covers all that would be stored, the order included: a list that is
  // merely sorted differently is written too.
  if (encodeAlbumList(before) != encodeAlbumList(after)) {
    std::unordered_set<std::string> kept;
    for (const auto& album : after) kept.insert(album.id);
    std::vector<std::string> removed;
    for (const auto& album : before) {
      if (!kept.contains(album.id)) removed.push_back(album.id);
    }
    // Recorded before the write: in the reverse order, a failure between the two would leave
    // albums gone from the list with no note of their removal.
    co_await parts_.store.rememberRemovedAlbumIds(locked, removed);
    co_await parts_.store.write(locked, after);
    // Told only once the new list is stored, and still inside the lock turn.
    if (!removed.empty() && onAlbumsRemoved_) onAlbumsRemoved_(removed);
  }
  co_return sortAlbums(std::move(after));
}

Task<void> AlbumLoading::backfillSharedAlbumMarkers(const std::vector<Album>& albums) {
  for (const auto& album : albums) {
    // Only a shared album whose folder is named for its id gets a marker; other folders are left
    // untouched.
    if (!album.shared || !nonEmpty(album.directoryPath) ||
        !parts_.folders.isNamedForAlbumId(*album.directoryPath, album.id))
      continue;
    // Caught per album, so one unwritable folder neither stops the others nor fails the reload.
    try {
      const std::string& folder = *album.directoryPath;
      if (co_await parts_.backend.directoryExists(folder) &&
          !(co_await parts_.backend.fileExists(folder + "/" + AlbumFolderRules::kSharedMarkerName)))
        co_await parts_.folders.writeSharedAlbumMarker(folder, album.id);
    } catch (...) {
      log::debug("Shared album marker not written: " + log::describe(std::current_exception()));
    }
  }
}

Task<std::vector<Album>> AlbumLoading::synchronizeDefaultLinkedAlbums(std::vector<Album> albums) {
  const auto root = co_await parts_.folders.resolveLocalAlbumsRootPath();
  // Without an albums folder there is nothing to discover, and the list goes back unchanged.
  if (!nonEmpty(root)) co_return albums;
  std::vector<std::string> subfolders;
  // A failed listing leaves `subfolders` empty: no album is added, but the known ones go through
  // the rest of the method as usual.
  try {
    subfolders = co_await parts_.backend.listDirectories(*root);
  } catch (...) {
    log::debug("Albums folder not listed: " + log::describe(std::current_exception()));
  }
  // No camera folder on this platform.
  const std::optional<std::string> camera;

  std::unordered_set<std::string> existing;
  for (const auto& album : albums) {
    if (nonEmpty(album.directoryPath)) existing.insert(parts_.folders.foldedFolderPath(*album.directoryPath));
  }
  std::vector<std::string> candidates;
  std::unordered_set<std::string> seen;
  for (const auto& folder : subfolders) {
    const std::string_view name = pathBaseName(folder);
    // The album list is written whole; one path that is not UTF-8 would make
    // every later write of it fail.
    if (!utf16::isValidUtf8(folder)) {
      log::debug("Skipping a folder whose name is not UTF-8 in the albums folder");
      continue;
    }
    if (name.starts_with('.') || isOtherProgramLibraryFolder(name)) continue;
    // Folders of known albums are left before their markers are read, so a
    // reload reads no marker of a folder it already knows.
    std::string folded = parts_.folders.foldedFolderPath(folder);
    if (existing.contains(folded)) continue;
    if (co_await parts_.folders.isSharedAlbumFolder(folder)) continue;
    // Two spellings that fold to the same path count as one folder, and the first one listed is
    // kept.
    if (!seen.insert(folded).second) continue;
    if (parts_.folders.overlapsLibraryFolder(folder, albums, camera)) continue;
    candidates.push_back(folder);
  }

  // Bounded, so an albums folder with thousands of subfolders never holds
  // more open folders than a few scans need.
  std::vector<std::optional<AlbumDirectoryStats>> scans(candidates.size());
  // Each work fills only the slot of its own index, so results line up with `candidates` whatever
  // order the scans end in. A slot left empty means the scan failed.
  co_await forEachBounded(candidates.size(), kConcurrentDiscoveryScans, [&](std::size_t i) -> Task<void> {
    try {
      scans[i] = co_await parts_.backend.scanDirectory(candidates[i]);
    } catch (...) {
      log::debug("New album folder not scanned: " + log::describe(std::current_exception()));
    }
  });

  std::vector<Album> result;
  result.reserve(albums.size() + candidates.size());
  for (auto& album : albums) {
    // Drops albums that were linked automatically and whose folder name starts with a dot. The dot
    // check above keeps the same folder from being found again.
    const bool hiddenAutoLinked = parts_.folders.isAutoLinkedDefaultFolderAlbum(album, camera, root) &&
                                  pathBaseName(normalizePath(*album.directoryPath)).starts_with('.');
    if (!hiddenAutoLinked) result.push_back(std::move(album));
  }
  std::unordered_set<std::string> known;
  std::vector<std::string> titles;
  for (const auto& album : result) {
    if (nonEmpty(album.directoryPath)) known.insert(parts_.folders.foldedFolderPath(*album.directoryPath));
    titles.push_back(album.title);
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& stats = scans[i];
    // A folder without media becomes an album only when it is marked as an empty one. Others, and
    // those whose scan failed, are looked at again on the next reload.
    if (!stats || (stats->itemCount == 0 && !stats->markedEmptyAlbum)) continue;
    if (!known.insert(parts_.folders.foldedFolderPath(candidates[i])).second) continue;
    // Each chosen title joins `titles`, so later folders avoid it as well. With an album \"Trip\"
    // present, a new folder \"trip\" gets another title, as case is ignored.
    std::string title = lumarex::uniqueAlbumTitle(titles, pathBaseName(candidates[i]));
    titles.push_back(title);
    result.push_back(buildAlbum(candidates[i], newAlbumId(), *stats, AlbumStorageType::linked, title));
  }
  co_return sortAlbums(std::move(result));
}

Task<std::vector<Album>> AlbumLoading::refreshAlbums(std::vector<Album> albums,
                                                     const std::optional<std::set<std::string>>& scanOnlyAlbumIds) {
  // The vector is not resized while the lanes run, so each index stays valid across its scan.
  co_await forEachBounded(albums.size(), kConcurrentRescans, [&](std::size_t i) -> Task<void> {
    // An album outside the set keeps its record as it was.
    if (scanOnlyAlbumIds && !scanOnlyAlbumIds->contains(albums[i].id)) co_return;
    albums[i] = co_await refreshAlbum(albums[i]);
  });
  co_return sortAlbums(std::move(albums));
}

Task<Album> AlbumLoading::refreshAlbum(Album album) {
  if (!nonEmpty(album.directoryPath)) co_return album;
  AlbumDirectoryStats stats;
  // A folder that cannot be read, perhaps on a drive not connected, keeps its album with the last
  // known counts and cover.
  try {
    stats = co_await parts_.backend.scanDirectory(*album.directoryPath);
  } catch (...) {
    log::debug("Album folder not rescanned: " + log::describe(std::current_exception()));
    co_return album;
  }
  bool clearCustomCover = false;
  if (nonEmpty(album.customCoverPath)) {
    try {
      // The chosen cover is given up only on a clear answer that its file is gone; a check that
      // fails keeps it.
      clearCustomCover = !(co_await parts_.backend.fileExists(*album.customCoverPath));
    } catch (...) {
      clearCustomCover = false;
    }
  }
  Album working = clearCustomCover ? album.copyWith({.clearCustomCoverPath = true}) : album;
  // Takes `working`, not `album`: a custom cover just cleared would otherwise be answered again as
  // the preview.
  auto [path, record] = co_await resolvePreviewPath(working, stats);
  RecordTime updatedAt = RecordTime::local(stats.updatedAt);
  // An import can stamp a managed album later than its newest file. Stamped 12:00 with a scan time
  // of 09:00 it stays at 12:00, where a linked album takes 09:00.
  if (working.storageType == AlbumStorageType::managed && working.updatedAt.moment > stats.updatedAt)
    updatedAt = working.updatedAt;
  AlbumChanges changes;
  changes.itemCount = stats.itemCount;
  changes.imageCount = stats.imageCount;
  changes.videoCount = stats.videoCount;
  changes.storageBytes = stats.storageBytes;
  changes.updatedAt = updatedAt;
  changes.previewPath = path;
  // An empty path alone would leave the old preview in place, so clearing is asked for by its own
  // flag; the automatic cover below works the same way.
  changes.clearPreviewPath = !path;
  changes.autoCover = record;
  changes.clearAutoCover = !record;
  co_return working.copyWith(changes);
}

Task<std::pair<std::optional<std::string>, std::optional<AlbumAutoCover>>> AlbumLoading::resolvePreviewPath(
    const Album& album, const AlbumDirectoryStats& stats) {
  using Answer = std::pair<std::optional<std::string>, std::optional<AlbumAutoCover>>;
  // A custom cover wins over everything, and the automatic choice is carried along unchanged for
  // when it is cleared.
  if (nonEmpty(album.customCoverPath)) co_return Answer{album.customCoverPath, album.autoCover};
  // Without candidates the scan's own preview comes first, then the album's previous one if its
  // file still exists, then none.
  if (!stats.coverCandidates) {
    if (nonEmpty(stats.previewPath)) co_return Answer{stats.previewPath, album.autoCover};
    if (nonEmpty(album.previewPath)) {
      bool exists = false;
      try {
        exists = co_await parts_.backend.fileExists(*album.previewPath);
      } catch (...) {
        exists = false;
      }
      if (exists) co_return Answer{album.previewPath, album.autoCover};
    }
    co_return Answer{};
  }
  // The earlier automatic choice goes in with the candidates. Capture dates come through a
  // callback, so they are read only if the pick asks for them.
  auto pick = co_await pickAlbumCover(*stats.coverCandidates, album.autoCover, album.directoryPath, stats.previewPath,
                                      [this](std::vector<AlbumCoverCandidate> candidates) {
                                        return parts_.backend.readCaptureDates(std::move(candidates));
                                      });
  if (!pick) co_return Answer{};
  co_return Answer{pick->path, pick->autoCover};
}

// --- Media of one album. ---

Task<std::optional<std::string>> AlbumLoading::albumFolderFor(const std::string& albumId) {
  auto albums = co_await parts_.store.read();
  auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
  if (it == albums.end()) co_return std::nullopt;
  // A linked album without a path has no folder to look in, but a managed one goes on, as its
  // folder can be resolved without a stored path.
  if (!nonEmpty(it->directoryPath) && it->storageType != AlbumStorageType::managed) co_return std::nullopt;
  co_return co_await parts_.folders.resolveAlbumDirectory(*it);
}

Task<std::vector<AlbumMediaItem>> AlbumLoading::loadAlbumMedia(std::string albumId) {
  auto folder = co_await albumFolderFor(albumId);
  // An unknown album, or one without a folder, lists as empty rather than failing.
  if (!folder) co_return std::vector<AlbumMediaItem>{};
  co_return co_await parts_.backend.listMediaItems(albumId, *folder);
}

namespace {

// The end of a stream that another coroutine waits for. It lives in the
// waiting frame, declared before the subscription that feeds it: a frame
// destroyed while it waits ends that subscription first, so nothing is left
// to resume it.
struct StreamEnd {
  bool ended = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;

  // If the stream ended before anyone waited, the waiter does not suspend; it would have nothing
  // left to resume it.
  bool await_ready() const noexcept { return ended; }
  void await_suspend(std::coroutine_handle<> waiting) noexcept { waiter = waiting; }
  void await_resume() const {
    if (error) std::rethrow_exception(error);
  }
  void finish(std::exception_ptr failure = nullptr) {
    // The first end counts. After a cancel has finished the wait, a later error or completion
    // changes nothing.
    if (ended) return;
    ended = true;
    error = failure;
    // The handle is taken out before resuming, and no member is touched afterwards: the resumed
    // coroutine may run to its end and destroy this object.
    if (auto waiting = std::exchange(waiter, {})) waiting.resume();
  }
};

}  // namespace

Stream<std::vector<AlbumMediaItem>> AlbumLoading::streamAlbumMedia(std::string albumId) {
  using Batch = std::vector<AlbumMediaItem>;
  return Stream<Batch>([this, albumId = std::move(albumId)](StreamSink<Batch> sink) -> Task<void> {
    auto folder = co_await albumFolderFor(albumId);
    // The listener may have left while the folder was being resolved; then the backend stream is
    // not started.
    if (!folder || sink.cancelled()) co_return;
    StreamEnd end;
    StreamSubscription inner;
    inner = parts_.backend.streamMediaItemBatches(albumId, *folder)
                .listen(
                    [&](Batch batch) {
                      // Cancellation is noticed when a batch arrives: the inner stream is stopped
                      // and the wait below ended without an error.
                      if (sink.cancelled()) {
                        inner.cancel();
                        end.finish();
                        return;
                      }
                      sink.add(std::move(batch));
                    },
                    [&](std::exception_ptr error) { end.finish(error); }, [&] { end.finish(); });
    // Keeps this frame, and with it the subscription, alive until the inner stream ends; an error
    // from it is rethrown here.
    co_await end;
  });
}

// --- Start-up. ---

Task<void> AlbumLoading::sweepLeftoverStagingFiles() {
  // A set, so a folder used by several albums is swept once.
  std::set<std::string> folders;
  for (const auto& album :
       co_await parts_.store.withStoreLock([this](const AlbumStore::Locked&) { return parts_.store.read(); })) {
    if (nonEmpty(album.directoryPath)) folders.insert(*album.directoryPath);
  }
  for (const auto& folder : folders) {
    // Under the folder's lock the sweep cannot overlap an operation that writes there under the
    // same lock. The store lock was released after the read, so list changes need not wait for the
    // sweep.
    co_await parts_.folders.withDirectoryLock(
        folder, [&]() -> Task<void> { co_await sweepPlatformStaleCopyFiles({folder}, madeAt_); });
  }
}

}  // namespace lumarex
