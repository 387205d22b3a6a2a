#include <algorithm>

#include "core/log.hpp"
#include "media/library/album_names.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/file_name_fitting.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_repository.hpp"

// How albums come into being: empty albums, linked folders, imported
// folders and the albums the library makes for itself. Titles are made
// unique once more under the store lock, since scans and copies run
// outside it.
namespace lumarex {

namespace {

bool nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::vector<Album> ownAlbums(const std::vector<Album>& albums) {
  std::vector<Album> own;
  std::copy_if(albums.begin(), albums.end(), std::back_inserter(own), [](const Album& a) { return !a.shared; });
  return own;
}

std::string titleKey(std::string_view title) {
  return foldedTitle(normalizedAlbumTitle(title));
}

}  // namespace

Task<std::string> AlbumRepository::requireLocalAlbumsRootPath() {
  auto root = co_await resolveLocalAlbumsRootPath();
  if (!nonEmpty(root)) throw StorageUnsupportedError("A shared local albums folder is not available on this device.");
  co_return *root;
}

std::string AlbumRepository::uniqueOwnAlbumTitle(const std::vector<Album>& albums, std::string_view title) {
  return uniqueAlbumTitle(ownAlbums(albums), title);
}

bool AlbumRepository::titleTaken(const std::vector<Album>& albums, std::string_view title) {
  const std::string key = titleKey(title);
  return std::any_of(albums.begin(), albums.end(), [&](const Album& a) { return titleKey(a.title) == key; });
}

Task<std::string> AlbumRepository::uniqueDirectoryPath(std::string parent, std::string title,
                                                       std::optional<std::string> currentPath) {
  // Fitted to a file system's 255 bytes on whole characters, the number
  // included.
  const std::string name = sanitizeDirectoryName(title);
  std::string candidate = joinPath(parent, fittedFileName(name, ""));
  const std::optional<std::string> current = currentPath ? std::optional(normalizePath(*currentPath)) : std::nullopt;
  if (current && foldedFolderPath(candidate) == foldedFolderPath(*current)) co_return *current;
  for (int n = 2;; ++n) {
    if (current && normalizePath(candidate) == *current) break;
    // Any entry takes the name, a file as much as a folder.
    if (!co_await backend_->directoryExists(candidate) && !co_await backend_->fileExists(candidate)) break;
    candidate = joinPath(parent, fittedFileName(name, "", " (" + std::to_string(n) + ")"));
  }
  co_return candidate;
}

Task<void> AlbumRepository::writeNoMediaMarker(std::string folder) {
  co_await backend_->copyFile(joinPath(folder, kNoMediaMarkerName), std::nullopt, std::string());
}

std::optional<Album> AlbumRepository::linkedAlbumAt(const std::vector<Album>& albums, const std::string& path) const {
  for (const auto& album : albums) {
    if (album.storageType == AlbumStorageType::linked && nonEmpty(album.directoryPath) &&
        sameFolder(*album.directoryPath, path))
      return album;
  }
  return std::nullopt;
}

Task<std::optional<std::string>> AlbumRepository::unclaimedDirectoryForTitle(const std::vector<Album>& albums,
                                                                             std::string name, std::string root) {
  const std::string candidate = normalizePath(joinPath(root, sanitizeDirectoryName(name)));
  for (const auto& album : albums) {
    if (nonEmpty(album.directoryPath) && normalizePath(*album.directoryPath) == candidate) co_return std::nullopt;
  }
  if (!co_await backend_->directoryExists(candidate)) co_return std::nullopt;
  co_return candidate;
}

Task<Album> AlbumRepository::createLinkedAlbumInLocalRoot(std::string title, std::string albumsRoot,
                                                          bool createNoMediaMarker) {
  co_return co_await withStoreLock([&](Locked& locked) -> Task<Album> {
    auto albums = co_await readAlbums();
    const std::string unique = uniqueOwnAlbumTitle(albums, title);
    const std::string folder = co_await uniqueDirectoryPath(albumsRoot, unique);
    co_await backend_->ensureDirectory(folder);
    if (createNoMediaMarker) co_await writeNoMediaMarker(folder);
    const auto stats = co_await backend_->scanDirectory(folder);
    Album album = buildAlbum(folder, newAlbumId(), stats, AlbumStorageType::linked, unique);
    album.createdByLumarex = true;
    albums.push_back(album);
    co_await writeAlbums(locked, sortAlbums(std::move(albums)));
    co_return album;
  });
}

Task<Album> AlbumRepository::createLocalAlbum(std::string title) {
  auto root = co_await resolveLocalAlbumsRootPath();
  if (nonEmpty(root)) co_return co_await createLinkedAlbumInLocalRoot(std::move(title), *root);
  co_return co_await createManagedAlbum(std::move(title));
}

Task<Album> AlbumRepository::createManagedAlbum(std::string title) {
  co_return co_await withStoreLock([&](Locked& locked) -> Task<Album> {
    co_return co_await createManagedAlbum(locked, co_await readAlbums(), title);
  });
}

Task<Album> AlbumRepository::createManagedAlbum(Locked& locked, std::vector<Album> albums, std::string title,
                                                ManagedAlbumOptions options) {
  const std::string root = co_await requireRepositoryRoot();
  const std::string id = options.albumId.value_or(newAlbumId());
  const std::string folderName = options.directoryName.value_or(title);
  std::optional<std::string> adopted;
  if (options.adoptExistingDirectory) adopted = co_await unclaimedDirectoryForTitle(albums, folderName, root);
  const auto roots = co_await libraryRoots();
  std::vector<Album> candidates;
  for (const auto& album : ownAlbums(albums)) {
    if (!outsideLibrary(album, roots)) candidates.push_back(album);
  }
  std::string chosenTitle;
  if (options.preserveExactTitle || (adopted && !titleTaken(candidates, title))) {
    chosenTitle = normalizedAlbumTitle(title);
  } else {
    chosenTitle = uniqueOwnAlbumTitle(candidates, title);
  }
  const std::string folder =
      adopted ? *adopted : co_await uniqueDirectoryPath(root, options.directoryName.value_or(chosenTitle));
  co_await backend_->ensureDirectory(folder);
  if (options.shared) co_await writeSharedAlbumMarker(folder, id);

  AlbumDirectoryStats empty;
  empty.updatedAt = options.updatedAt ? options.updatedAt->moment : now();
  Album album = buildAlbum(folder, id, empty, AlbumStorageType::managed, chosenTitle);
  if (options.updatedAt) album.updatedAt = *options.updatedAt;
  album.createdAt = options.createdAt.value_or(album.updatedAt);
  album.shared = options.shared;
  album.sharedRole = options.sharedRole;
  album.canEditMedia = options.canEditMedia;
  album.canManageShare = options.canManageShare;
  album.isPinned = options.isPinned;
  album.isFavorite = options.isFavorite;
  album.createdByLumarex = adopted ? options.shared : true;
  album.deviceFolder = options.deviceFolder;
  albums.push_back(album);
  co_await writeAlbums(locked, sortAlbums(std::move(albums)));
  co_return album;
}

Task<AlbumOperationResult> AlbumRepository::createEmptyAlbum(std::string title) {
  co_await loadAlbums();
  const std::string root = co_await requireLocalAlbumsRootPath();
  co_return AlbumOperationResult{co_await createLinkedAlbumInLocalRoot(std::move(title), root, true)};
}

Task<AlbumOperationResult> AlbumRepository::addLinkedFolder(std::string path) {
  const std::string folder = normalizePath(path);
  auto albums = co_await loadAlbums();
  if (auto existing = linkedAlbumAt(albums, folder)) co_return AlbumOperationResult{std::move(*existing)};
  const auto root = co_await resolveLocalAlbumsRootPath();
  throwIfFolderOverlapsLibrary(albums, folder, root, std::nullopt);
  const auto stats = co_await backend_->scanDirectory(folder);
  std::optional<Album> result;
  co_await mutateAlbums([&](std::vector<Album> stored) -> Task<std::optional<std::vector<Album>>> {
    if (auto existing = linkedAlbumAt(stored, folder)) {
      result = std::move(existing);
      co_return std::nullopt;
    }
    throwIfFolderOverlapsLibrary(stored, folder, root, std::nullopt);
    Album album = buildAlbum(folder, newAlbumId(), stats, AlbumStorageType::linked,
                             uniqueOwnAlbumTitle(stored, pathBaseName(folder)));
    album.createdByLumarex = false;
    result = album;
    stored.push_back(std::move(album));
    co_return stored;
  });
  co_return AlbumOperationResult{std::move(*result)};
}

Task<AlbumOperationResult> AlbumRepository::importFolder(std::string sourcePath) {
  const std::string source = normalizePath(sourcePath);
  auto albums = co_await loadAlbums();
  const auto albumsRoot = co_await resolveLocalAlbumsRootPath();
  if (nonEmpty(albumsRoot) && folderWithin(*albumsRoot, source) && !sameFolder(*albumsRoot, source))
    co_return co_await addLinkedFolder(source);
  const std::string targetRoot = nonEmpty(albumsRoot) ? *albumsRoot : co_await requireRepositoryRoot();
  throwIfFolderOverlapsLibrary(albums, source, targetRoot, std::nullopt);
  const std::string title = uniqueOwnAlbumTitle(albums, pathBaseName(source));
  const std::string folder = co_await uniqueDirectoryPath(targetRoot, title);
  std::exception_ptr copyFailure;
  try {
    co_await backend_->copyDirectory(source, folder);
  } catch (...) {
    copyFailure = std::current_exception();
  }
  if (copyFailure) {
    try {
      co_await backend_->deleteDirectory(folder);
    } catch (...) {
      log::debug("Partial folder import not removed: " + log::describe(std::current_exception()));
    }
    std::rethrow_exception(copyFailure);
  }
  const auto stats = co_await backend_->scanDirectory(folder);
  const auto storageType = nonEmpty(albumsRoot) ? AlbumStorageType::linked : AlbumStorageType::managed;
  std::optional<Album> result;
  co_await mutateAlbums([&](std::vector<Album> stored) -> Task<std::optional<std::vector<Album>>> {
    Album album = buildAlbum(folder, newAlbumId(), stats, storageType, uniqueOwnAlbumTitle(stored, title));
    album.createdByLumarex = true;
    result = album;
    stored.push_back(std::move(album));
    co_return stored;
  });
  co_return AlbumOperationResult{std::move(*result)};
}

Task<Album> AlbumRepository::ensureDefaultCameraAlbum() {
  co_return co_await withStoreLock([&](Locked& locked) -> Task<Album> {
    auto albums = co_await readAlbums();
    const auto roots = co_await libraryRoots();
    std::optional<Album> other;
    for (const auto& album : albums) {
      if (album.shared || titleKey(album.title) != titleKey("Camera") || outsideLibrary(album, roots)) continue;
      if (album.storageType == AlbumStorageType::managed) co_return album;
      if (!other) other = album;
    }
    if (other) co_return *other;
    co_return co_await createManagedAlbum(locked, std::move(albums), "Camera");
  });
}

Task<Album> AlbumRepository::ensureOwnImportAlbum(std::string albumId, std::string title) {
  const auto albums = co_await loadAlbums();
  const auto roots = co_await libraryRoots();
  const auto usable = [&](const Album& a) {
    const bool writable = !a.shared || (a.canEditMedia && a.sharedRole == AlbumShareRole::owner);
    return writable && !outsideLibrary(a, roots);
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
