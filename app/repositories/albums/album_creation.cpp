/*
 * Creates albums and enters them in the stored album list: with a new folder, by linking a folder
 * that exists, or by copying one in. Managed albums get their folder under the repository root;
 * linked ones are made in the albums folder or point to a folder the user chose. New titles are
 * normally made unique among the albums that are not shared. The list is changed only under the
 * store's lock or through mutateAlbums(), and what was checked before a long scan or copy is
 * checked again on the list found there.
 */
#include "repositories/albums/album_creation.hpp"

#include <algorithm>
#include <exception>

#include "core/log.hpp"
#include "media/library/album_names.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_list.hpp"
#include "repositories/albums/album_path_text.hpp"
#include "repositories/albums/album_storage_errors.hpp"

namespace lumarex {

namespace {

// Shared albums are left out, so one of them having a title doesn't force a new own album to take
// another.
std::vector<Album> ownAlbums(const std::vector<Album>& albums) {
  std::vector<Album> own;
  std::copy_if(albums.begin(), albums.end(), std::back_inserter(own), [](const Album& a) { return !a.shared; });
  return own;
}

// Two titles count as the same when their normalized and folded forms are equal.
std::string titleKey(std::string_view title) {
  return foldedTitle(normalizedAlbumTitle(title));
}

}  // namespace

std::string AlbumCreation::uniqueOwnAlbumTitle(const std::vector<Album>& albums, std::string_view title) {
  return uniqueTitleAmong(ownAlbums(albums), title);
}

bool AlbumCreation::titleTaken(const std::vector<Album>& albums, std::string_view title) {
  const std::string key = titleKey(title);
  return std::any_of(albums.begin(), albums.end(), [&](const Album& a) { return titleKey(a.title) == key; });
}

std::optional<Album> AlbumCreation::linkedAlbumAt(const std::vector<Album>& albums, const std::string& path) const {
  for (const auto& album : albums) {
    if (album.storageType == AlbumStorageType::linked && nonEmpty(album.directoryPath) &&
        parts_.folders.sameFolder(*album.directoryPath, path))
      return album;
  }
  return std::nullopt;
}

// Finds a folder that is already on disk under the name the album would get and can be adopted.
// The result is none when the folder doesn't exist or when an album in the list, shared or not,
// already uses it.
Task<std::optional<std::string>> AlbumCreation::unclaimedDirectoryForTitle(const std::vector<Album>& albums,
                                                                           std::string name, std::string root) {
  const std::string candidate = normalizePath(joinPath(root, parts_.folders.sanitizeDirectoryName(name)));
  for (const auto& album : albums) {
    if (nonEmpty(album.directoryPath) && normalizePath(*album.directoryPath) == candidate) co_return std::nullopt;
  }
  if (!co_await parts_.backend.directoryExists(candidate)) co_return std::nullopt;
  co_return candidate;
}

Task<Album> AlbumCreation::createLinkedAlbumInLocalRoot(std::string title, std::string albumsRoot,
                                                        bool createNoMediaMarker) {
  // The lock is held from the read to the write, so two creations can't settle on the same title
  // from the same old list.
  co_return co_await parts_.store.withStoreLock([&](const AlbumStore::Locked& locked) -> Task<Album> {
    auto albums = co_await parts_.store.read();
    const std::string unique = uniqueOwnAlbumTitle(albums, title);
    const std::string folder = co_await parts_.folders.uniqueDirectoryPath(albumsRoot, unique);
    co_await parts_.backend.ensureDirectory(folder);
    if (createNoMediaMarker) co_await parts_.folders.writeNoMediaMarker(folder);
    const auto stats = co_await parts_.backend.scanDirectory(folder);
    // The title is passed on its own because the folder's name may differ from it:
    // uniqueDirectoryPath() picks the folder after the title is settled.
    Album album = buildAlbum(folder, newAlbumId(), stats, AlbumStorageType::linked, unique);
    album.createdByLumarex = true;
    albums.push_back(album);
    co_await parts_.store.write(locked, sortAlbums(std::move(albums)));
    co_return album;
  });
}

// Prefers a folder in the local albums root, recorded as linked; without such a root the album
// becomes a managed one.
Task<Album> AlbumCreation::createLocalAlbum(std::string title) {
  auto root = co_await parts_.folders.resolveLocalAlbumsRootPath();
  if (nonEmpty(root)) co_return co_await createLinkedAlbumInLocalRoot(std::move(title), *root);
  co_return co_await createManagedAlbum(std::move(title));
}

Task<Album> AlbumCreation::createManagedAlbum(std::string title) {
  co_return co_await parts_.store.withStoreLock([&](const AlbumStore::Locked& locked) -> Task<Album> {
    co_return co_await createManagedAlbum(locked, co_await parts_.store.read(), title);
  });
}

// Needs the store's lock, which `locked` stands for, and the list read under it. This lets a
// caller that already holds the lock look for an album and create it in one step.
Task<Album> AlbumCreation::createManagedAlbum(const AlbumStore::Locked& locked, std::vector<Album> albums,
                                              std::string title, ManagedAlbumOptions options) {
  const std::string root = co_await parts_.folders.requireRepositoryRoot();
  const std::string id = options.albumId.value_or(newAlbumId());
  const std::string folderName = options.directoryName.value_or(title);
  std::optional<std::string> adopted;
  // Looks for the folder by the name asked for, since whether one is adopted has a say in the
  // title chosen below.
  if (options.adoptExistingDirectory) adopted = co_await unclaimedDirectoryForTitle(albums, folderName, root);
  const auto roots = co_await parts_.folders.libraryRoots();
  std::vector<Album> candidates;
  for (const auto& album : ownAlbums(albums)) {
    // Albums outside the library don't reserve their titles.
    if (!parts_.folders.outsideLibrary(album, roots)) candidates.push_back(album);
  }
  std::string chosenTitle;
  // An exact title is still normalized, but may repeat that of another album. An adopted folder
  // keeps the title asked for as long as no candidate has it; if "Trip" is taken, the album gets a
  // unique title while the folder stays the adopted one.
  if (options.preserveExactTitle || (adopted && !titleTaken(candidates, title))) {
    chosenTitle = normalizedAlbumTitle(title);
  } else {
    chosenTitle = uniqueOwnAlbumTitle(candidates, title);
  }
  const std::string folder =
      adopted ? *adopted
              : co_await parts_.folders.uniqueDirectoryPath(root, options.directoryName.value_or(chosenTitle));
  co_await parts_.backend.ensureDirectory(folder);
  if (options.shared) co_await parts_.folders.writeSharedAlbumMarker(folder, id);

  // The folder is not scanned here, even when an adopted one may hold files; the album starts with
  // empty figures and only a time.
  AlbumDirectoryStats empty;
  empty.updatedAt = options.updatedAt ? options.updatedAt->moment : parts_.now();
  Album album = buildAlbum(folder, id, empty, AlbumStorageType::managed, chosenTitle);
  // The statistics carry just the moment, so the full time record given in the options is put in
  // afterwards.
  if (options.updatedAt) album.updatedAt = *options.updatedAt;
  album.createdAt = options.createdAt.value_or(album.updatedAt);
  album.shared = options.shared;
  album.sharedRole = options.sharedRole;
  album.canEditMedia = options.canEditMedia;
  album.canManageShare = options.canManageShare;
  album.isPinned = options.isPinned;
  album.isFavorite = options.isFavorite;
  // An adopted folder was there before, so the album is not marked as created here unless it is
  // shared. Adopted and not shared gives false; the other combinations give true.
  album.createdByLumarex = adopted ? options.shared : true;
  album.deviceFolder = options.deviceFolder;
  albums.push_back(album);
  co_await parts_.store.write(locked, sortAlbums(std::move(albums)));
  co_return album;
}

Task<AlbumOperationResult> AlbumCreation::createEmptyAlbum(std::string title) {
  // New folders of the albums folder are found first, so that the title is
  // unique among them too; the known albums' folders are not scanned again.
  co_await loading_.reload(std::set<std::string>{});
  // Unlike createLocalAlbum(), this has no managed album to fall back on: the albums folder is
  // required.
  const std::string root = co_await parts_.folders.requireLocalAlbumsRootPath();
  co_return AlbumOperationResult{co_await createLinkedAlbumInLocalRoot(std::move(title), root, true)};
}

Task<AlbumOperationResult> AlbumCreation::addLinkedFolder(std::string path) {
  const std::string folder = normalizePath(path);
  auto albums = co_await loading_.reload(std::set<std::string>{});
  // Adding a folder twice gives back the album it already has. This comes before the overlap
  // check, which is meant for folders not linked yet.
  if (auto existing = linkedAlbumAt(albums, folder)) co_return AlbumOperationResult{std::move(*existing)};
  const auto root = co_await parts_.folders.resolveLocalAlbumsRootPath();
  parts_.folders.throwIfFolderOverlapsLibrary(albums, folder, root, std::nullopt);
  const auto stats = co_await parts_.backend.scanDirectory(folder);
  std::optional<Album> result;
  co_await mutateAlbums(parts_.store, [&](std::vector<Album> stored) -> Task<std::optional<std::vector<Album>>> {
    // The list may have changed during the scan, so both checks are made again on the stored one.
    // If the folder was linked meanwhile, that album is the result and no new list is handed back.
    if (auto existing = linkedAlbumAt(stored, folder)) {
      result = std::move(existing);
      co_return std::nullopt;
    }
    parts_.folders.throwIfFolderOverlapsLibrary(stored, folder, root, std::nullopt);
    Album album = buildAlbum(folder, newAlbumId(), stats, AlbumStorageType::linked,
                             uniqueOwnAlbumTitle(stored, pathBaseName(folder)));
    // The folder existed before the album, and linking doesn't make it one of the app's own.
    album.createdByLumarex = false;
    result = album;
    stored.push_back(std::move(album));
    co_return stored;
  });
  co_return AlbumOperationResult{std::move(*result)};
}

// Copies a folder into the library and makes an album of the copy. A source that already lies
// below the albums folder is linked in place: with the root /albums, /albums/Trip is linked and
// /downloads/Trip is copied. The root itself is not linked but goes on to the overlap check.
Task<AlbumOperationResult> AlbumCreation::importFolder(std::string sourcePath) {
  const std::string source = normalizePath(sourcePath);
  auto albums = co_await loading_.reload(std::set<std::string>{});
  const auto albumsRoot = co_await parts_.folders.resolveLocalAlbumsRootPath();
  if (nonEmpty(albumsRoot) && parts_.folders.folderWithin(*albumsRoot, source) &&
      !parts_.folders.sameFolder(*albumsRoot, source))
    co_return co_await addLinkedFolder(source);
  const std::string targetRoot = nonEmpty(albumsRoot) ? *albumsRoot : co_await parts_.folders.requireRepositoryRoot();
  parts_.folders.throwIfFolderOverlapsLibrary(albums, source, targetRoot, std::nullopt);
  const std::string title = uniqueOwnAlbumTitle(albums, pathBaseName(source));
  const std::string folder = co_await parts_.folders.uniqueDirectoryPath(targetRoot, title);
  // C++ doesn't allow co_await inside a catch handler, so the exception is kept and the partial
  // copy is removed after the handler has ended.
  std::exception_ptr copyFailure;
  try {
    co_await parts_.backend.copyDirectory(source, folder);
  } catch (...) {
    copyFailure = std::current_exception();
  }
  if (copyFailure) {
    try {
      co_await parts_.backend.deleteDirectory(folder);
    } catch (...) {
      // A failed clean-up is only logged, so the caller still gets the error of the copy, which is
      // the real cause.
      log::debug("Partial folder import not removed: " + log::describe(std::current_exception()));
    }
    std::rethrow_exception(copyFailure);
  }
  const auto stats = co_await parts_.backend.scanDirectory(folder);
  // Matches the choice of targetRoot above: a copy in the albums folder is linked, one in the
  // repository root is managed.
  const auto storageType = nonEmpty(albumsRoot) ? AlbumStorageType::linked : AlbumStorageType::managed;
  std::optional<Album> result;
  co_await mutateAlbums(parts_.store, [&](std::vector<Album> stored) -> Task<std::optional<std::vector<Album>>> {
    // The copy may have taken long, so the title is made unique once more against the stored list.
    // The folder keeps the name it was copied under, even if the title changes here.
    Album album = buildAlbum(folder, newAlbumId(), stats, storageType, uniqueOwnAlbumTitle(stored, title));
    album.createdByLumarex = true;
    result = album;
    stored.push_back(std::move(album));
    co_return stored;
  });
  co_return AlbumOperationResult{std::move(*result)};
}

// Finds or creates the "Camera" album under one lock, so two callers can't both miss it and create
// two. A managed album wins wherever it stands in the list; otherwise the first match of another
// kind is taken. A linked Camera followed by a managed one therefore gives the managed one.
Task<Album> AlbumCreation::ensureDefaultCameraAlbum() {
  co_return co_await parts_.store.withStoreLock([&](const AlbumStore::Locked& locked) -> Task<Album> {
    auto albums = co_await parts_.store.read();
    const auto roots = co_await parts_.folders.libraryRoots();
    std::optional<Album> other;
    for (const auto& album : albums) {
      if (album.shared || titleKey(album.title) != titleKey("Camera") || parts_.folders.outsideLibrary(album, roots))
        continue;
      if (album.storageType == AlbumStorageType::managed) co_return album;
      if (!other) other = album;
    }
    if (other) co_return *other;
    // Uses the overload that takes `locked`, since the lock is already held here.
    co_return co_await createManagedAlbum(locked, std::move(albums), "Camera");
  });
}

// Picks the album that imports go into: first by id, then by title, and only then a new managed
// one. An id that is unknown, or whose album can't be used, leads on to the title.
Task<Album> AlbumCreation::ensureOwnImportAlbum(std::string albumId, std::string title) {
  const auto albums = co_await loading_.reload(std::nullopt);
  const auto roots = co_await parts_.folders.libraryRoots();
  const auto usable = [&](const Album& a) {
    // A shared album qualifies only when the user owns it and may edit its media; own albums need
    // neither. Both kinds must lie within the library.
    const bool writable = !a.shared || (a.canEditMedia && a.sharedRole == AlbumShareRole::owner);
    return writable && !parts_.folders.outsideLibrary(a, roots);
  };
  if (!albumId.empty()) {
    for (const auto& album : albums) {
      if (album.id == albumId && usable(album)) co_return album;
    }
  }
  const std::string key = titleKey(title);
  for (const auto& album : albums) {
    if (usable(album) && foldedTitle(album.title) == key) co_return album;
  }
  co_return co_await createManagedAlbum(std::move(title));
}
}  // namespace lumarex
