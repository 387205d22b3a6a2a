/*
 * Decides which folder belongs to an album, how folders relate to the library's roots and to each
 * other, and how files and folders get free names. Most answers start from the two roots, which
 * are worked out anew on each call, so a changed setting takes effect at once. Paths are compared
 * in the folded form of foldedFolderPath, while the spelling as stored goes to the backend.
 * Questions that tolerate a failing disk turn errors into the cautious answer; the methods that
 * write pass them on.
 */
#include "repositories/albums/album_folder_rules.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "core/random_uuid.hpp"
#include "core/trim_white_space.hpp"
#include "core/utf16.hpp"
#include "media/library/album_names.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/file_name_fitting.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_path_text.hpp"
#include "repositories/albums/album_storage_errors.hpp"
#include "repositories/albums/album_storage_file_ops.hpp"

namespace lumarex {

namespace {

// The n-th name tried for a file placed in `folder`: the name itself, then
// "name (2)", "name (3)", … each fitted to the file system's limit.
std::string numberedName(const std::string& folder, const std::string& base, const std::string& extension, int n) {
  // The number goes in as a separate suffix, so " (2)" is weighed in the fitting and the first try
  // carries none.
  return joinPath(folder, n == 1 ? fittedFileName(base, extension)
                                 : fittedFileName(base, extension, " (" + std::to_string(n) + ")"));
}

}  // namespace

// The message in the base class is built first, so both strings are still whole when it reads
// them; the moves into the members follow.
FolderOverlapsLibraryException::FolderOverlapsLibraryException(std::string folderPath, std::string overlappedPath)
    : std::runtime_error("FolderOverlapsLibraryException: " + folderPath + " overlaps " + overlappedPath + "."),
      folderPath_(std::move(folderPath)),
      overlappedPath_(std::move(overlappedPath)) {}

AlbumDirectoryUnavailableException::AlbumDirectoryUnavailableException(std::string albumId, std::string directoryPath)
    : std::runtime_error("AlbumDirectoryUnavailableException: the folder of album " + albumId + ", " + directoryPath +
                         ", is missing."),
      albumId_(std::move(albumId)),
      directoryPath_(std::move(directoryPath)) {}

// The backend is held by reference and has to outlive this object. The configured folder is kept
// as a function and asked whenever the root is resolved.
AlbumFolderRules::AlbumFolderRules(AlbumStorageBackend& backend, ConfiguredAlbumsFolder configuredAlbumsFolder,
                                   AlbumRepositoryOptions options)
    : backend_(backend), configuredAlbumsFolder_(std::move(configuredAlbumsFolder)), options_(std::move(options)) {}

// Starts from the folder function in the options, or the platform's default without one. A
// configured path then replaces just the path; isSupported stays as the first source gave it.
Task<DefaultAlbumsFolderConfiguration> AlbumFolderRules::resolvedDefaultAlbumsFolderConfiguration() {
  DefaultAlbumsFolderConfiguration configuration = options_.defaultFolder
                                                       ? co_await options_.defaultFolder()
                                                       : co_await resolvePlatformDefaultAlbumsFolderConfiguration();
  if (configuredAlbumsFolder_) {
    if (auto configured = configuredAlbumsFolder_()) {
      // Views into `configured`, hence the copy into a string below. " /data/a " becomes
      // "/data/a", and a blank setting leaves the default standing.
      std::string_view trimmed = trimWhiteSpace(*configured);
      if (!trimmed.empty()) configuration.path = std::string(trimmed);
    }
  }
  co_return configuration;
}

// An unsupported platform answers none even when a path is configured.
Task<std::optional<std::string>> AlbumFolderRules::resolveLocalAlbumsRootPath() {
  auto configuration = co_await resolvedDefaultAlbumsFolderConfiguration();
  if (!configuration.isSupported || !nonEmpty(configuration.path)) co_return std::nullopt;
  co_return normalizePath(*configuration.path);
}

Task<LibraryRoots> AlbumFolderRules::libraryRoots() {
  LibraryRoots roots;
  roots.albumsRoot = co_await resolveLocalAlbumsRootPath();
  // The private root is optional: a failure is logged and leaves it empty. The albums root is
  // resolved outside the try, so its errors reach the caller.
  try {
    auto root = co_await backend_.getRepositoryRootPath();
    if (!root.empty()) roots.privateRoot = normalizePath(root);
  } catch (...) {
    log::debug("Private album root unavailable: " + log::describe(std::current_exception()));
  }
  co_return roots;
}

// Prefers the albums folder, then the private root, and throws when there is neither.
Task<std::string> AlbumFolderRules::requireRepositoryRoot() {
  auto roots = co_await libraryRoots();
  if (nonEmpty(roots.albumsRoot)) co_return *roots.albumsRoot;
  if (nonEmpty(roots.privateRoot)) co_return *roots.privateRoot;
  throw StorageUnsupportedError("Managed storage is not available on this device.");
}

// Has no fallback to the private root, for callers that need the shared albums folder itself.
Task<std::string> AlbumFolderRules::requireLocalAlbumsRootPath() {
  auto root = co_await resolveLocalAlbumsRootPath();
  if (!nonEmpty(root)) throw StorageUnsupportedError("A shared local albums folder is not available on this device.");
  co_return *root;
}

Task<std::optional<std::string>> AlbumFolderRules::systemCameraFolderPath() {
  // The desktop has no camera folder of its own; a platform with one
  // resolves and normalises it here.
  co_return std::nullopt;
}

// Ensures the folder as well as naming it, so it suits writing and not a mere check; a linked
// album without a path throws.
Task<std::string> AlbumFolderRules::resolveAlbumDirectory(Album album) {
  std::string folder;
  if (nonEmpty(album.directoryPath)) {
    folder = *album.directoryPath;
  } else if (album.storageType == AlbumStorageType::managed) {
    folder = normalizePath(joinPath(co_await requireRepositoryRoot(), sanitizeFileName(album.id)));
  } else {
    throw StorageStateError("The selected album does not have a directory path.");
  }
  co_await backend_.ensureDirectory(folder);
  co_return folder;
}

// A stored path that is gone is reported with the album's id. Without a stored path, the album is
// left to resolveAlbumDirectory.
Task<std::string> AlbumFolderRules::existingAlbumDirectory(Album album) {
  if (!nonEmpty(album.directoryPath)) co_return co_await resolveAlbumDirectory(std::move(album));
  if (!co_await backend_.directoryExists(*album.directoryPath))
    throw AlbumDirectoryUnavailableException(album.id, *album.directoryPath);
  co_return *album.directoryPath;
}

Task<std::string> AlbumFolderRules::folderToWriteInto(Album album) {
  // A managed album's folder is the library's own and is made again; a
  // linked folder that is gone (a drive not mounted, say) is never made
  // anew where it was, which would hide files beneath the mount point.
  if (album.storageType == AlbumStorageType::managed) co_return co_await resolveAlbumDirectory(std::move(album));
  co_return co_await existingAlbumDirectory(std::move(album));
}

// Missing means the backend clearly said so. No stored path, or an error while asking, counts as
// not missing.
Task<bool> AlbumFolderRules::albumDirectoryMissing(Album album) {
  if (!nonEmpty(album.directoryPath)) co_return false;
  try {
    co_return !(co_await backend_.directoryExists(*album.directoryPath));
  } catch (...) {
    co_return false;
  }
}

// A key for comparing, not a path to open: its case may differ from the folder on disk.
std::string AlbumFolderRules::foldedFolderPath(std::string_view path) const {
  std::string folded = foldAndroidStorageSpelling(path);
  return options_.caseInsensitivePaths ? utf16::toLower(folded) : folded;
}

bool AlbumFolderRules::sameFolder(std::string_view a, std::string_view b) const {
  return foldedFolderPath(a) == foldedFolderPath(b);
}

// The root counts as within itself; isStrictlyInside alone would leave that case out.
bool AlbumFolderRules::folderWithin(std::string_view root, std::string_view path) const {
  const std::string r = foldedFolderPath(root);
  const std::string f = foldedFolderPath(path);
  return f == r || isStrictlyInside(r, f);
}

bool AlbumFolderRules::isOverFolder(const Album& album, const std::optional<std::string>& folder) const {
  if (!folder || !nonEmpty(album.directoryPath)) return false;
  return sameFolder(*album.directoryPath, *folder);
}

// True for an unshared managed album whose stored folder lies in neither root. With roots "/new"
// and "/priv", "/old/Trip" is outside and "/priv/x" is not. Without an albums root there is
// nothing to measure against, so the answer is false.
bool AlbumFolderRules::outsideLibrary(const Album& album, const LibraryRoots& roots) const {
  if (!roots.albumsRoot || album.shared || album.storageType != AlbumStorageType::managed ||
      !nonEmpty(album.directoryPath))
    return false;
  if (folderWithin(*roots.albumsRoot, *album.directoryPath)) return false;
  return !roots.privateRoot || !folderWithin(*roots.privateRoot, *album.directoryPath);
}

Task<bool> AlbumFolderRules::isFromAnotherLibraryLocation(Album album) {
  co_return outsideLibrary(album, co_await libraryRoots());
}

Task<bool> AlbumFolderRules::keepsFolderInPlace(Album album) {
  if (!options_.keepLinkedFolders || album.storageType != AlbumStorageType::linked || !nonEmpty(album.directoryPath))
    co_return false;
  const auto root = co_await resolveLocalAlbumsRootPath();
  // No albums folder, or a path outside it, settles the matter without touching the disk.
  if (!nonEmpty(root) || !folderWithin(*root, *album.directoryPath)) co_return true;
  // Inside by its path; but a link in the albums folder may lead to a
  // folder elsewhere, whose files are not the library's: decide on where
  // both really are (each as written when it cannot be resolved).
  const auto [realRoot, realFolder] = co_await onWorker(Lane::io, [root = *root, folder = *album.directoryPath] {
    const auto real = [](const std::string& path) {
      std::error_code error;
      // Fails for a path that does not exist, among others; the error code keeps that from
      // throwing.
      const auto resolved = std::filesystem::canonical(path, error);
      return error ? path : resolved.string();
    };
    return std::pair{real(root), real(folder)};
  });
  // With "/albums/trip" a link to "/mnt/usb/trip", the real folder lies outside "/albums", so it
  // is kept in place.
  co_return !folderWithin(realRoot, realFolder);
}

// True when the folder equals or contains the albums root or another album's folder. Lying inside
// another album's folder does not count, since removing the inner one leaves the outer.
Task<bool> AlbumFolderRules::folderHoldsLibrary(std::vector<Album> albums, Album album) {
  if (!nonEmpty(album.directoryPath)) co_return false;
  const std::string folder = foldedFolderPath(*album.directoryPath);
  if (auto root = co_await resolveLocalAlbumsRootPath()) {
    const std::string r = foldedFolderPath(*root);
    if (folder == r || isStrictlyInside(folder, r)) co_return true;
  }
  for (const auto& other : albums) {
    // The album itself is in the list and would otherwise match its own folder.
    if (other.id == album.id || !nonEmpty(other.directoryPath)) continue;
    const std::string o = foldedFolderPath(*other.directoryPath);
    if (o == folder || isStrictlyInside(folder, o)) co_return true;
  }
  co_return false;
}

// Refuses a folder that equals, contains or lies inside an album's folder or the camera folder.
// Towards the albums root the rule is looser, as its direct children are allowed.
void AlbumFolderRules::throwIfFolderOverlapsLibrary(const std::vector<Album>& albums, const std::string& folder,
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
    // With root "/home/albums", "/home/albums/Trip" passes; "/home", the root itself and
    // "/home/albums/x/Trip" are refused.
    if (r == f || isStrictlyInside(f, r) || (isStrictlyInside(r, f) && foldedFolderPath(parentFolder(f)) != r))
      throw FolderOverlapsLibraryException(folder, *root);
  }
  if (nonEmpty(cameraFolder)) {
    const std::string c = foldedFolderPath(*cameraFolder);
    if (c == f || isStrictlyInside(c, f) || isStrictlyInside(f, c))
      throw FolderOverlapsLibraryException(folder, *cameraFolder);
  }
}

// Unlike throwIfFolderOverlapsLibrary, an equal folder is no overlap here, and the albums root is
// not looked at.
bool AlbumFolderRules::overlapsLibraryFolder(const std::string& path, const std::vector<Album>& albums,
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

bool AlbumFolderRules::isAutoLinkedDefaultFolderAlbum(const Album& album,
                                                      const std::optional<std::string>& cameraFolder,
                                                      const std::optional<std::string>& albumsRoot) const {
  if (album.storageType != AlbumStorageType::linked || !nonEmpty(album.directoryPath)) return false;
  if (nonEmpty(cameraFolder) && sameFolder(*album.directoryPath, *cameraFolder)) return true;
  // Direct children alone count: under "/albums", "/albums/Trip" does and "/albums/x/Trip" does
  // not.
  return nonEmpty(albumsRoot) && sameFolder(parentFolder(normalizePath(*album.directoryPath)), *albumsRoot);
}

// Accepts the id as a folder name, also with a number added by uniqueDirectoryPath. For id "ab12",
// "AB12 (2)" matches; "ab123" does not, because the prefix includes the space and bracket.
bool AlbumFolderRules::isNamedForAlbumId(std::string_view path, std::string_view albumId) const {
  const std::string name = utf16::toLower(pathBaseName(normalizePath(path)));
  const std::string want = utf16::toLower(sanitizeDirectoryName(albumId));
  return name == want || name.starts_with(want + " (");
}

// A marker that holds an id counts only in a folder named for that id, so one copied along into
// another folder does not make it shared. A marker that is there but empty or unreadable still
// counts.
Task<bool> AlbumFolderRules::isMarkedSharedFolder(std::string path) {
  const std::string marker = path + "/" + kSharedMarkerName;
  try {
    if (!(co_await backend_.fileExists(marker))) co_return false;
  } catch (...) {
    co_return false;
  }
  std::optional<std::string> bytes;
  try {
    bytes = co_await backend_.readFileBytes(marker);
  } catch (...) {
    co_return true;
  }
  if (!bytes) co_return true;
  // Malformed bytes read as U+FFFD rather than failing the test.
  const std::string text(trimWhiteSpace(utf16::toUtf8(utf16::fromUtf8(*bytes))));
  if (text.empty()) co_return true;
  co_return isNamedForAlbumId(path, text);
}

Task<bool> AlbumFolderRules::isSharedAlbumFolder(std::string path) {
  // A UUID as folder name is enough by itself, and saves reading the marker.
  if (isCanonicalUuid(pathBaseName(normalizePath(path)))) co_return true;
  co_return co_await isMarkedSharedFolder(std::move(path));
}

// Stores the album id as the marker's content, which isMarkedSharedFolder later checks against the
// folder's name.
Task<void> AlbumFolderRules::writeSharedAlbumMarker(std::string folder, std::string albumId) {
  co_await backend_.copyFile(folder + "/" + kSharedMarkerName, std::nullopt, std::move(albumId));
}

Task<void> AlbumFolderRules::writeNoMediaMarker(std::string folder) {
  co_await backend_.copyFile(joinPath(folder, kNoMediaMarkerName), std::nullopt, std::string());
}

std::string AlbumFolderRules::sanitizeFileName(std::string_view name) const {
  // Qualified on purpose: inside the class the plain name finds this method, not the free
  // function.
  return lumarex::sanitizeFileName(name, options_.windowsSafeNames);
}

std::string AlbumFolderRules::sanitizeDirectoryName(std::string_view title) const {
  return lumarex::sanitizeDirectoryName(title, options_.windowsSafeNames);
}

// Two titles with the same result would ask for the same folder name, even where the titles
// themselves differ.
std::string AlbumFolderRules::folderIdentity(std::string_view name) const {
  return foldedTitle(sanitizeDirectoryName(name));
}

// Picks a name but creates nothing, so it is free only as of the check. currentPath is the folder
// being renamed, which must not count as taken by itself.
Task<std::string> AlbumFolderRules::uniqueDirectoryPath(std::string parent, std::string title,
                                                        std::optional<std::string> currentPath) {
  // Fitted to a file system's 255 bytes on whole characters, the number
  // included.
  const std::string name = sanitizeDirectoryName(title);
  std::string candidate = joinPath(parent, fittedFileName(name, ""));
  const std::optional<std::string> current = currentPath ? std::optional(normalizePath(*currentPath)) : std::nullopt;
  // A new title that folds to the present path keeps that path: where case is ignored,
  // "/albums/trip" stays for the title "Trip".
  if (current && foldedFolderPath(candidate) == foldedFolderPath(*current)) co_return *current;
  for (int n = 2;; ++n) {
    // If another folder holds "Trip" and this one is "Trip (2)", the second candidate is this
    // folder itself and is kept, not pushed on to "Trip (3)".
    if (current && normalizePath(candidate) == *current) break;
    // Any entry takes the name, a file as much as a folder.
    if (!co_await backend_.directoryExists(candidate) && !co_await backend_.fileExists(candidate)) break;
    candidate = joinPath(parent, fittedFileName(name, "", " (" + std::to_string(n) + ")"));
  }
  co_return candidate;
}

// Takes no lock itself: the caller holds the folder's lock around the choice and the write.
// Returns the path the file got.
Task<std::string> AlbumFolderRules::copyIntoFolder(std::string folder, std::string name,
                                                   std::optional<std::string> source,
                                                   std::optional<std::string> bytes) {
  // Names seen taken are skipped without a copy; the copy itself never
  // replaces a file, so one that another program makes meanwhile at the
  // chosen name stays and the next number is tried.
  const auto [base, extension] = splitFileName(sanitizeFileName(name));
  for (int n = 1;; ++n) {
    const std::string chosen = numberedName(folder, base, extension, n);
    if (co_await backend_.fileExists(chosen)) continue;
    std::exception_ptr failure;
    try {
      co_await backend_.copyFileWithoutReplacing(chosen, source, bytes);
      co_return chosen;
    } catch (...) {
      failure = std::current_exception();
    }
    // Just a clash of names leads to the next number; other errors would repeat for each one and
    // never end the loop.
    if (!failedAsAlreadyExisting(failure)) std::rethrow_exception(failure);
  }
}

// Locks the folder itself for the whole search, and returns the path the file ended up at.
Task<std::string> AlbumFolderRules::moveIntoFolder(std::string source, std::string folder, std::string name) {
  co_return co_await withDirectoryLock(folder, [&]() -> Task<std::string> {
    // The move itself finds out whether a name is free: it never replaces
    // what is there, so a taken name (also one another program takes
    // meanwhile) fails and the next number is tried, one trip per file.
    const auto [base, extension] = splitFileName(sanitizeFileName(name));
    for (int n = 1;; ++n) {
      const std::string chosen = numberedName(folder, base, extension, n);
      std::exception_ptr failure;
      try {
        co_await backend_.moveFileWithoutReplacing(source, chosen);
        co_return chosen;
      } catch (...) {
        failure = std::current_exception();
      }
      if (!failedAsAlreadyExisting(failure)) std::rethrow_exception(failure);
    }
  });
}

Task<void> AlbumFolderRules::removeEmptiedSubfolders(std::string folder) {
  // Deepest first; a folder that still holds anything stays.
  std::vector<std::string> subfolders;
  try {
    // If the folder cannot be listed, it is left as it is; tidying up must not fail the delete
    // that asked for it.
    subfolders = co_await backend_.listDirectories(folder);
  } catch (...) {
    co_return;
  }
  for (const auto& sub : subfolders) {
    // Children first, so a folder that held nothing but empty folders is empty itself when its
    // turn comes. The folder passed in by the first caller is not removed here.
    co_await removeEmptiedSubfolders(sub);
    try {
      co_await backend_.deleteDirectoryIfEmpty(sub);
    } catch (...) {
      log::debug("Album subfolder kept: " + log::describe(std::current_exception()));
    }
  }
}

Task<bool> AlbumFolderRules::removeAlbumDirectorySparingForeignFiles(std::string folder) {
  // The library's markers would keep the folder from being empty, so they go first. False then
  // means that something else is still inside.
  for (const char* name : kSparedMarkerNames) co_await backend_.deleteFile(folder + "/" + name);
  co_return co_await backend_.deleteDirectoryIfEmpty(folder);
}

std::string AlbumFolderRules::stagingPathFor(const std::string& target) {
  return storage_files::stagingSiblingFor(target, ".lumarex-replace-tmp");
}

// Moves a finished staging file onto its target. After a failure the target decides: if it is
// there, the staged file is dropped and the error passed on; if not, the move is tried once more.
Task<void> AlbumFolderRules::commitStaged(std::string staged, std::string target) {
  std::exception_ptr failure;
  try {
    co_await backend_.moveFile(staged, target);
    co_return;
  } catch (...) {
    // Carried out of the handler because co_await is not allowed inside a catch block.
    failure = std::current_exception();
  }
  bool targetThere = false;
  try {
    targetThere = co_await backend_.fileExists(target);
  } catch (...) {
    // When even this check fails, the target counts as absent, which keeps the staged file for the
    // second try.
    targetThere = false;
  }
  if (targetThere) {
    try {
      co_await backend_.deleteFile(staged);
    } catch (...) {
      // Logged and not thrown, so the caller gets the error of the move, not that of the clean-up.
      log::debug("Staging file not removed: " + log::describe(std::current_exception()));
    }
    std::rethrow_exception(failure);
  }
  // Nothing to keep in place: one more try, and a failure leaves the staged
  // file for the sweep of stale siblings.
  co_await backend_.moveFile(staged, target);
}

}  // namespace lumarex
