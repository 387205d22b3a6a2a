// The reload of the album list: shared markers put back, new folders in the
// albums folder found, every album's folder rescanned, and the list written
// only when it changed. Also the roots and folder tests the album
// operations share.
#include <glib.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "core/log.hpp"
#include "core/random_uuid.hpp"
#include "core/trim_white_space.hpp"
#include "core/utf16.hpp"
#include "media/library/album_names.hpp"
#include "media/library/media_paths.hpp"
#include "models/album_cover_choice.hpp"
#include "models/album_placeholders.hpp"
#include "models/media_kinds.hpp"
#include "repositories/albums/album_repository.hpp"
#include "storage/box_store/box.hpp"

namespace lumarex {

namespace {

// Works on the text alone: `/a/b` gives `/a`, `/a` gives `/`, and `a` gives `.`. A trailing slash
// counts as a separator, so `/a/b/` gives `/a/b`; pass a normalized path.
std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A stored path may be unset or an empty string; both count as no path, and a true answer makes it
// fine to dereference.
bool nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// Runs `work(i)` for every i below `count`, at most `width` at a time; each
// work must not throw.
template <typename Work>
Task<void> forEachBounded(std::size_t count, std::size_t width, Work work) {
  // One counter shared by all lanes. It needs no lock: the lanes run on the loop's thread, and
  // nothing suspends between the test and the increment.
  auto next = std::make_shared<std::size_t>(0);
  // Captures nothing and takes what it needs as parameters, because a coroutine's parameters live
  // in its frame while captures live in the lambda object. `work` stays a reference into the outer
  // frame, which waits for the lanes.
  auto lane = [](std::shared_ptr<std::size_t> next, std::size_t count, Work& work) -> Task<void> {
    while (*next < count) {
      const std::size_t index = (*next)++;
      co_await work(index);
    }
  };
  std::vector<Task<void>> lanes;
  // With 3 items and a width of 8 this makes 3 lanes; with no items it makes none and the loops
  // below do nothing.
  const std::size_t lanesNeeded = std::min(width, count);
  lanes.reserve(lanesNeeded);
  for (std::size_t i = 0; i < lanesNeeded; ++i) {
    lanes.push_back(lane(next, count, work));
    // Started here, before any lane is awaited; otherwise the lanes would run one after another.
    lanes.back().start();
  }
  // The outer frame must outlast the lanes, as they use its `work`. That is why a work may not
  // throw: the exception would leave this loop while other lanes are still running.
  for (auto& running : lanes) co_await std::move(running);
}

}  // namespace

// --- Roots. ---

Task<DefaultAlbumsFolderConfiguration> AlbumRepository::resolvedDefaultAlbumsFolderConfiguration() {
  DefaultAlbumsFolderConfiguration configuration = options_.defaultFolder
                                                       ? co_await options_.defaultFolder()
                                                       : co_await resolvePlatformDefaultAlbumsFolderConfiguration();
  // Only the path is replaced. A blank setting such as "  " counts as not set and keeps the
  // default path, and `isSupported` stays as the platform or the option gave it.
  if (configuredAlbumsFolder_) {
    if (auto configured = configuredAlbumsFolder_()) {
      std::string_view trimmed = trimWhiteSpace(*configured);
      if (!trimmed.empty()) configuration.path = std::string(trimmed);
    }
  }
  co_return configuration;
}

Task<std::optional<std::string>> AlbumRepository::resolveLocalAlbumsRootPath() {
  auto configuration = co_await resolvedDefaultAlbumsFolderConfiguration();
  // Support is tested first, so a configured folder does not bring a root to a platform that has
  // none.
  if (!configuration.isSupported || !nonEmpty(configuration.path)) co_return std::nullopt;
  co_return normalizePath(*configuration.path);
}

Task<LibraryRoots> AlbumRepository::libraryRoots() {
  LibraryRoots roots;
  roots.albumsRoot = co_await resolveLocalAlbumsRootPath();
  // Failing to get the private root leaves it unset instead of failing the whole answer, since the
  // albums root is of use without it.
  try {
    auto root = co_await backend_->getRepositoryRootPath();
    if (!root.empty()) roots.privateRoot = normalizePath(root);
  } catch (...) {
    log::debug("Private album root unavailable: " + log::describe(std::current_exception()));
  }
  co_return roots;
}

// Both sides of a path comparison must go through this. With `caseInsensitivePaths` set, `/a/Trip`
// and `/a/trip` fold to the same text; without it they stay two folders.
std::string AlbumRepository::foldedFolderPath(std::string_view path) const {
  std::string folded = foldAndroidStorageSpelling(path);
  return options_.caseInsensitivePaths ? utf16::toLower(folded) : folded;
}

bool AlbumRepository::sameFolder(std::string_view a, std::string_view b) const {
  return foldedFolderPath(a) == foldedFolderPath(b);
}

bool AlbumRepository::folderWithin(std::string_view root, std::string_view path) const {
  const std::string r = foldedFolderPath(root);
  const std::string f = foldedFolderPath(path);
  return f == r || isStrictlyInside(r, f);
}

// Without a known albums root nothing is called outside, as there is nothing to compare with. With
// the root `/p/Albums` and the private root `/d/app`, a managed album in `/old/Trip` is outside,
// while one in `/d/app/Trip` is not. An unset private root takes no album in.
bool AlbumRepository::outsideLibrary(const Album& album, const LibraryRoots& roots) const {
  if (!roots.albumsRoot || album.shared || album.storageType != AlbumStorageType::managed ||
      !nonEmpty(album.directoryPath))
    return false;
  if (folderWithin(*roots.albumsRoot, *album.directoryPath)) return false;
  return !roots.privateRoot || !folderWithin(*roots.privateRoot, *album.directoryPath);
}

Task<bool> AlbumRepository::isFromAnotherLibraryLocation(Album album) {
  co_return outsideLibrary(album, co_await libraryRoots());
}

// Answers true only when the backend says that the folder is not there. A failed check gives
// false, so trouble reading a drive is not taken for a deleted album.
Task<bool> AlbumRepository::albumDirectoryMissing(Album album) {
  if (!nonEmpty(album.directoryPath)) co_return false;
  try {
    co_return !(co_await backend_->directoryExists(*album.directoryPath));
  } catch (...) {
    co_return false;
  }
}

// Looks downward only: does this folder equal or contain the albums root or another album's
// folder? For `/p` with the root `/p/Albums` it is true; for `/p/Albums/Trip` it is true only if
// another album lies in that folder or below it.
Task<bool> AlbumRepository::folderHoldsLibrary(std::vector<Album> albums, Album album) {
  if (!nonEmpty(album.directoryPath)) co_return false;
  const std::string folder = foldedFolderPath(*album.directoryPath);
  if (auto root = co_await resolveLocalAlbumsRootPath()) {
    const std::string r = foldedFolderPath(*root);
    if (folder == r || isStrictlyInside(folder, r)) co_return true;
  }
  for (const auto& other : albums) {
    // The album itself is left out by id, or its own folder would always match.
    if (other.id == album.id || !nonEmpty(other.directoryPath)) continue;
    const std::string o = foldedFolderPath(*other.directoryPath);
    if (o == folder || isStrictlyInside(folder, o)) co_return true;
  }
  co_return false;
}

// A clash in either direction counts for albums and the camera folder: the new folder may neither
// contain one nor lie inside it, since the same files would then belong to two places.
void AlbumRepository::throwIfFolderOverlapsLibrary(const std::vector<Album>& albums, const std::string& folder,
                                                   const std::optional<std::string>& root,
                                                   const std::optional<std::string>& cameraFolder) const {
  const std::string f = foldedFolderPath(folder);
  for (const auto& album : albums) {
    if (!nonEmpty(album.directoryPath)) continue;
    const std::string a = foldedFolderPath(*album.directoryPath);
    if (a == f || isStrictlyInside(a, f) || isStrictlyInside(f, a))
      throw FolderOverlapsLibraryException(folder, *album.directoryPath);
  }
  if (nonEmpty(root)) {
    const std::string r = foldedFolderPath(*root);
    // A direct child of the root is the one place allowed inside it. With the root `/p/Albums`,
    // the folder `/p/Albums/Trip` passes, while `/p/Albums/Trip/Day1` throws because its parent is
    // not the root, and `/p` throws because it contains the root.
    if (r == f || isStrictlyInside(f, r) || (isStrictlyInside(r, f) && foldedFolderPath(parentOf(f)) != r))
      throw FolderOverlapsLibraryException(folder, *root);
  }
  if (nonEmpty(cameraFolder)) {
    const std::string c = foldedFolderPath(*cameraFolder);
    if (c == f || isStrictlyInside(c, f) || isStrictlyInside(f, c))
      throw FolderOverlapsLibraryException(folder, *cameraFolder);
  }
}

// Unlike the throwing test above, equal paths do not count here. The discovery has already left
// out the folders of known albums by the time it asks.
bool AlbumRepository::overlapsLibraryFolder(const std::string& path, const std::vector<Album>& albums,
                                            const std::optional<std::string>& cameraFolder) const {
  const std::string f = foldedFolderPath(path);
  for (const auto& album : albums) {
    if (!nonEmpty(album.directoryPath)) continue;
    const std::string a = foldedFolderPath(*album.directoryPath);
    if (isStrictlyInside(a, f) || isStrictlyInside(f, a)) return true;
  }
  if (nonEmpty(cameraFolder)) {
    const std::string c = foldedFolderPath(*cameraFolder);
    if (isStrictlyInside(c, f) || isStrictlyInside(f, c)) return true;
  }
  return false;
}

// Linked albums that the discovery could have added by itself: the camera folder, or a folder
// directly below the albums root. One two levels down does not count.
bool AlbumRepository::isAutoLinkedDefaultFolderAlbum(const Album& album, const std::optional<std::string>& cameraFolder,
                                                     const std::optional<std::string>& albumsRoot) const {
  if (album.storageType != AlbumStorageType::linked || !nonEmpty(album.directoryPath)) return false;
  if (nonEmpty(cameraFolder) && sameFolder(*album.directoryPath, *cameraFolder)) return true;
  return nonEmpty(albumsRoot) && sameFolder(parentOf(normalizePath(*album.directoryPath)), *albumsRoot);
}

// --- Shared-album folders. ---

bool AlbumRepository::isNamedForAlbumId(std::string_view path, std::string_view albumId) const {
  // Both sides are lowered whatever the path option says. For the id `abc` the names `abc` and
  // `ABC (2)` fit, and `abcd` does not.
  const std::string name = utf16::toLower(pathBaseName(normalizePath(path)));
  const std::string want = utf16::toLower(sanitizeDirectoryName(albumId));
  return name == want || name.starts_with(want + " (");
}

// A marker that cannot be looked up means not shared, but one that exists and is unreadable or
// blank means shared, so doubt about its text keeps the folder from being linked as an ordinary
// album. A readable id must fit the folder's name: a marker for `abc` in a folder named `Trip`
// does not count.
Task<bool> AlbumRepository::isMarkedSharedFolder(std::string path) {
  const std::string marker = path + "/" + kSharedMarkerName;
  try {
    if (!(co_await backend_->fileExists(marker))) co_return false;
  } catch (...) {
    co_return false;
  }
  std::optional<std::string> bytes;
  try {
    bytes = co_await backend_->readFileBytes(marker);
  } catch (...) {
    co_return true;
  }
  if (!bytes) co_return true;
  // Malformed bytes read as U+FFFD rather than failing the test.
  const std::string text(trimWhiteSpace(utf16::toUtf8(utf16::fromUtf8(*bytes))));
  if (text.empty()) co_return true;
  co_return isNamedForAlbumId(path, text);
}

Task<bool> AlbumRepository::isSharedAlbumFolder(std::string path) {
  // A name that is a UUID settles it without touching the disk.
  if (isCanonicalUuid(pathBaseName(normalizePath(path)))) co_return true;
  co_return co_await isMarkedSharedFolder(std::move(path));
}

Task<void> AlbumRepository::writeSharedAlbumMarker(std::string folder, std::string albumId) {
  co_await backend_->copyFile(folder + "/" + kSharedMarkerName, std::nullopt, std::move(albumId));
}

// Only folders still named for their album's id get a marker, as `isMarkedSharedFolder` would
// reject it in any other. A failure is logged and the loop goes on, so one unwritable folder does
// not stop the reload.
Task<void> AlbumRepository::backfillSharedAlbumMarkers(const std::vector<Album>& albums) {
  for (const auto& album : albums) {
    if (!album.shared || !nonEmpty(album.directoryPath) || !isNamedForAlbumId(*album.directoryPath, album.id)) continue;
    try {
      const std::string& folder = *album.directoryPath;
      if (co_await backend_->directoryExists(folder) &&
          !(co_await backend_->fileExists(folder + "/" + kSharedMarkerName)))
        co_await writeSharedAlbumMarker(folder, album.id);
    } catch (...) {
      log::debug("Shared album marker not written: " + log::describe(std::current_exception()));
    }
  }
}

// --- Reload. ---

Task<std::vector<Album>> AlbumRepository::loadAlbums() {
  return reloadAlbums(std::nullopt);
}

Task<std::vector<Album>> AlbumRepository::reloadAlbums(std::optional<std::set<std::string>> affectedAlbumIds) {
  // Capturing by reference works because this coroutine awaits the result, so its parameter
  // outlives the action.
  co_return co_await withStoreLock(
      [this, &affectedAlbumIds](Locked& locked) { return loadAlbums(locked, std::move(affectedAlbumIds)); });
}

Task<std::vector<Album>> AlbumRepository::loadAlbums(Locked& locked,
                                                     std::optional<std::set<std::string>> scanOnlyAlbumIds) {
  // Kept unchanged to the end: the dropped ids, the listings to forget and the decision to write
  // all come from comparing it with `after`.
  const auto before = co_await readAlbums();
  co_await backfillSharedAlbumMarkers(before);
  auto found = co_await synchronizeDefaultLinkedAlbums(before);
  auto after = co_await refreshAlbums(std::move(found), scanOnlyAlbumIds);
  // Done before the list is written. Should the write then fail, a listing has to be built again,
  // but no old listing stays beside a new record.
  co_await invalidateListingsOfChangedAlbums(before, after);
  // Compares the lists in their stored form, so a reload that found nothing new writes nothing and
  // calls no callback.
  if (encodeAlbumList(before) != encodeAlbumList(after)) {
    std::unordered_set<std::string> kept;
    for (const auto& album : after) kept.insert(album.id);
    std::vector<std::string> removed;
    for (const auto& album : before) {
      if (!kept.contains(album.id)) removed.push_back(album.id);
    }
    // The ids go first. If the list were written first and this step failed, the next reload would
    // read a list without those albums and could no longer tell that they were dropped.
    co_await store_.rememberRemovedAlbumIds(locked, removed);
    co_await writeAlbums(locked, after);
    // Still under the store lock, so the callback must not wait for an operation that takes it.
    if (!removed.empty() && onAlbumsRemoved_) onAlbumsRemoved_(removed);
  }
  co_return sortAlbums(std::move(after));
}

Task<std::vector<Album>> AlbumRepository::synchronizeDefaultLinkedAlbums(std::vector<Album> albums) {
  const auto root = co_await resolveLocalAlbumsRootPath();
  if (!nonEmpty(root)) co_return albums;
  std::vector<std::string> subfolders;
  // A failed listing leaves `subfolders` empty and the known albums in place; only the search for
  // new folders is lost until the next reload.
  try {
    subfolders = co_await backend_->listDirectories(*root);
  } catch (...) {
    log::debug("Albums folder not listed: " + log::describe(std::current_exception()));
  }
  // No camera folder on this platform.
  const std::optional<std::string> camera;

  std::unordered_set<std::string> existing;
  for (const auto& album : albums) {
    if (nonEmpty(album.directoryPath)) existing.insert(foldedFolderPath(*album.directoryPath));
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
    std::string folded = foldedFolderPath(folder);
    if (existing.contains(folded)) continue;
    if (co_await isSharedAlbumFolder(folder)) continue;
    // Two subfolders that fold to the same path give one candidate, the first listed.
    if (!seen.insert(folded).second) continue;
    // Leaves out a subfolder that contains a known album's folder: with an album in `2024/May`,
    // linking `2024` too would put the two albums on overlapping folders.
    if (overlapsLibraryFolder(folder, albums, camera)) continue;
    candidates.push_back(folder);
  }

  // Bounded, so an albums folder with thousands of subfolders never holds
  // more open folders than a few scans need.
  std::vector<std::optional<AlbumDirectoryStats>> scans(candidates.size());
  // Each work fills only its own slot, so the order of finishing does not matter. It catches its
  // own errors, as `forEachBounded` requires, and a slot left empty is skipped below.
  co_await forEachBounded(candidates.size(), kConcurrentDiscoveryScans, [&](std::size_t i) -> Task<void> {
    try {
      scans[i] = co_await backend_->scanDirectory(candidates[i]);
    } catch (...) {
      log::debug("New album folder not scanned: " + log::describe(std::current_exception()));
    }
  });

  std::vector<Album> result;
  result.reserve(albums.size() + candidates.size());
  for (auto& album : albums) {
    // An automatically linked folder that now has a hidden name loses its album here, and
    // `loadAlbums` then reports the id as removed. The first test also makes sure that there is a
    // path to dereference.
    const bool hiddenAutoLinked = isAutoLinkedDefaultFolderAlbum(album, camera, root) &&
                                  pathBaseName(normalizePath(*album.directoryPath)).starts_with('.');
    if (!hiddenAutoLinked) result.push_back(std::move(album));
  }
  std::unordered_set<std::string> known;
  std::vector<std::string> titles;
  for (const auto& album : result) {
    if (nonEmpty(album.directoryPath)) known.insert(foldedFolderPath(*album.directoryPath));
    titles.push_back(album.title);
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& stats = scans[i];
    // A folder without media becomes an album only if it is marked as an empty album.
    if (!stats || (stats->itemCount == 0 && !stats->markedEmptyAlbum)) continue;
    if (!known.insert(foldedFolderPath(candidates[i])).second) continue;
    // The folder's name is the wanted title. The chosen one joins `titles` at once, so the next
    // candidate cannot be given the same.
    std::string title = lumarex::uniqueAlbumTitle(titles, pathBaseName(candidates[i]));
    titles.push_back(title);
    result.push_back(buildAlbum(candidates[i], randomUuid(), *stats, AlbumStorageType::linked, title));
  }
  co_return sortAlbums(std::move(result));
}

std::string AlbumRepository::newAlbumId() {
  return randomUuid();
}

Album AlbumRepository::buildAlbum(const std::string& directoryPath, const std::string& id,
                                  const AlbumDirectoryStats& stats, AlbumStorageType storageType,
                                  const std::string& title) const {
  Album album;
  album.id = id;
  album.title = title;
  album.itemCount = stats.itemCount;
  album.imageCount = stats.imageCount;
  album.videoCount = stats.videoCount;
  album.storageBytes = stats.storageBytes;
  // Color and aspect ratio are derived from the id.
  album.accentColor = accentColorForSeed(id);
  album.aspectRatio = aspectRatioForSeed(id);
  album.directoryPath = directoryPath;
  album.storageType = storageType;
  album.previewPath = stats.previewPath;
  album.updatedAt = RecordTime::local(stats.updatedAt);
  // A new record starts with the folder's time in both fields, not with the time of discovery.
  album.createdAt = album.updatedAt;
  return album;
}

Task<std::vector<Album>> AlbumRepository::refreshAlbums(std::vector<Album> albums,
                                                        const std::optional<std::set<std::string>>& scanOnlyAlbumIds) {
  // Each work replaces only the element at its own index, and the vector is not resized meanwhile.
  // Albums outside the wanted ids keep their records as they are.
  co_await forEachBounded(albums.size(), kConcurrentRescans, [&](std::size_t i) -> Task<void> {
    if (scanOnlyAlbumIds && !scanOnlyAlbumIds->contains(albums[i].id)) co_return;
    albums[i] = co_await refreshAlbum(albums[i]);
  });
  co_return sortAlbums(std::move(albums));
}

// An album without a path, or one whose scan fails, comes back unchanged. So an unreachable folder
// neither drops the album nor sets its counts to zero.
Task<Album> AlbumRepository::refreshAlbum(Album album) {
  if (!nonEmpty(album.directoryPath)) co_return album;
  AlbumDirectoryStats stats;
  try {
    stats = co_await backend_->scanDirectory(*album.directoryPath);
  } catch (...) {
    log::debug("Album folder not rescanned: " + log::describe(std::current_exception()));
    co_return album;
  }
  bool clearCustomCover = false;
  if (nonEmpty(album.customCoverPath)) {
    try {
      // The chosen cover is given up only when its file is reported as not there; a failed check
      // keeps it.
      clearCustomCover = !(co_await backend_->fileExists(*album.customCoverPath));
    } catch (...) {
      clearCustomCover = false;
    }
  }
  Album working = clearCustomCover ? album.copyWith({.clearCustomCoverPath = true}) : album;
  auto [path, record] = co_await resolvePreviewPath(working, stats);
  RecordTime updatedAt = RecordTime::local(stats.updatedAt);
  // A managed album keeps the later of the two times: a record of 12:00 over a folder of 10:00
  // stays at 12:00. A linked album takes the folder's time even if it is earlier.
  if (working.storageType == AlbumStorageType::managed && working.updatedAt.moment > stats.updatedAt)
    updatedAt = working.updatedAt;
  AlbumChanges changes;
  changes.itemCount = stats.itemCount;
  changes.imageCount = stats.imageCount;
  changes.videoCount = stats.videoCount;
  changes.storageBytes = stats.storageBytes;
  changes.updatedAt = updatedAt;
  changes.previewPath = path;
  // The clear flags go with the unset values: an unset field alone does not tell `copyWith` to
  // remove what the album had.
  changes.clearPreviewPath = !path;
  changes.autoCover = record;
  changes.clearAutoCover = !record;
  co_return working.copyWith(changes);
}

// A chosen cover comes first. Without a candidate list the scan's preview is taken, then the
// album's old preview if its file still exists. With a list the choice is left to
// `pickAlbumCover`. An empty answer makes `refreshAlbum` clear both the preview and the cover
// record.
Task<std::pair<std::optional<std::string>, std::optional<AlbumAutoCover>>> AlbumRepository::resolvePreviewPath(
    const Album& album, const AlbumDirectoryStats& stats) {
  using Answer = std::pair<std::optional<std::string>, std::optional<AlbumAutoCover>>;
  if (nonEmpty(album.customCoverPath)) co_return Answer{album.customCoverPath, album.autoCover};
  // An unset list means that the scan gave no candidates to choose from; a list that is set but
  // empty goes on to `pickAlbumCover`.
  if (!stats.coverCandidates) {
    if (nonEmpty(stats.previewPath)) co_return Answer{stats.previewPath, album.autoCover};
    if (nonEmpty(album.previewPath)) {
      bool exists = false;
      try {
        exists = co_await backend_->fileExists(*album.previewPath);
      } catch (...) {
        exists = false;
      }
      if (exists) co_return Answer{album.previewPath, album.autoCover};
    }
    co_return Answer{};
  }
  // Capture dates are handed over as a function, so they are read only for the candidates the pick
  // passes to it. The previous cover record goes in as well, and the answer brings the one to
  // store next.
  auto pick = co_await pickAlbumCover(*stats.coverCandidates, album.autoCover, album.directoryPath, stats.previewPath,
                                      [this](std::vector<AlbumCoverCandidate> candidates) {
                                        return backend_->readCaptureDates(std::move(candidates));
                                      });
  if (!pick) co_return Answer{};
  co_return Answer{pick->path, pick->autoCover};
}

}  // namespace lumarex
