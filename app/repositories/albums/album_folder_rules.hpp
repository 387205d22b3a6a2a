#pragma once

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/task.hpp"
#include "media/library/default_albums_folder.hpp"
#include "models/album.hpp"
#include "repositories/albums/album_storage_backend.hpp"
#include "repositories/albums/folder_locks.hpp"

namespace lumarex {

// A folder chosen for an album that collides with the library: it is, lies
// in or holds an album folder or a library root.
class FolderOverlapsLibraryException : public std::runtime_error {
 public:
  FolderOverlapsLibraryException(std::string folderPath, std::string overlappedPath);
  const std::string& folderPath() const { return folderPath_; }
  const std::string& overlappedPath() const { return overlappedPath_; }

 private:
  std::string folderPath_;
  std::string overlappedPath_;
};

// An album whose stored folder is gone, where the operation may not make
// it again.
class AlbumDirectoryUnavailableException : public std::runtime_error {
 public:
  AlbumDirectoryUnavailableException(std::string albumId, std::string directoryPath);
  const std::string& albumId() const { return albumId_; }
  const std::string& directoryPath() const { return directoryPath_; }

 private:
  std::string albumId_;
  std::string directoryPath_;
};

// Where the library's folders live, both normalised: the albums folder (the
// configured one, else the platform default) and the private root of
// managed albums in the application support directory.
struct LibraryRoots {
  std::optional<std::string> albumsRoot;
  std::optional<std::string> privateRoot;

  bool operator==(const LibraryRoots&) const = default;
};

// How an album store compares and names folders, and where it learns the
// platform's default albums folder.
struct AlbumRepositoryOptions {
  // The platform's default albums folder; the desktop's pictures folder
  // joined with "Lumarex" when empty.
  std::function<Task<DefaultAlbumsFolderConfiguration>()> defaultFolder;
  // Folder paths compared lower-cased (never on this platform).
  bool caseInsensitivePaths = false;
  // Sanitised names also made safe for Windows file systems.
  bool windowsSafeNames = false;
  // Keeps linked folders outside the albums root in place: deleting their
  // album never deletes them and renaming it never renames them.
  bool keepLinkedFolders = true;
};

// The album folders and the rules over them that every album operation
// shares: where the roots are, which folder an album writes into, how
// folders compare and overlap, the marker files, free names and the lock
// of each folder. It holds no album list: the operations hand it the list
// they read. Runs on the loop's thread; blocking work goes through the
// storage backend.
class AlbumFolderRules {
 public:
  // The albums folder the user configured, read at every use; none or a
  // blank text means none.
  using ConfiguredAlbumsFolder = std::function<std::optional<std::string>()>;

  static constexpr const char* kSharedMarkerName = ".lumarex-shared";
  static constexpr const char* kNoMediaMarkerName = ".nomedia";
  // The library's own marker files and those that file browsers leave: a
  // folder holding only these is empty to the library.
  static constexpr std::array<const char*, 5> kSparedMarkerNames{".nomedia", ".lumarex-shared", ".DS_Store",
                                                                 "Thumbs.db", "desktop.ini"};

  AlbumFolderRules(AlbumStorageBackend& backend, ConfiguredAlbumsFolder configuredAlbumsFolder,
                   AlbumRepositoryOptions options);
  AlbumFolderRules(const AlbumFolderRules&) = delete;
  AlbumFolderRules& operator=(const AlbumFolderRules&) = delete;

  const AlbumRepositoryOptions& options() const { return options_; }

  // --- Roots. ---

  // The platform's configuration with the configured folder, when set, as
  // its path.
  Task<DefaultAlbumsFolderConfiguration> resolvedDefaultAlbumsFolderConfiguration();
  // The normalised albums folder, or none (no home folder, or no path).
  Task<std::optional<std::string>> resolveLocalAlbumsRootPath();
  Task<LibraryRoots> libraryRoots();
  // The managed root: the albums root, else the private root.
  Task<std::string> requireRepositoryRoot();
  // The albums root; StorageUnsupportedError without one.
  Task<std::string> requireLocalAlbumsRootPath();
  // The platform's camera folder, normalised; never known on this platform.
  Task<std::optional<std::string>> systemCameraFolderPath();

  // --- The folder of an album. ---

  // The album's folder, made when missing: its own, else for a managed
  // album the managed root joined with its id. StorageStateError for any
  // other album without a folder.
  Task<std::string> resolveAlbumDirectory(Album album);
  // The strict form: a stored folder that does not exist throws
  // AlbumDirectoryUnavailableException instead of being made again.
  Task<std::string> existingAlbumDirectory(Album album);
  // The folder that moves, copies and imports write into: a managed album's
  // (made again when missing) or a linked album's existing one (else
  // AlbumDirectoryUnavailableException).
  Task<std::string> folderToWriteInto(Album album);
  // True when the album's folder is gone; false when the check fails.
  Task<bool> albumDirectoryMissing(Album album);

  // --- Comparing folders. ---

  std::string foldedFolderPath(std::string_view path) const;
  bool sameFolder(std::string_view a, std::string_view b) const;
  // The folded path equals the folded root or lies inside it.
  bool folderWithin(std::string_view root, std::string_view path) const;
  bool isOverFolder(const Album& album, const std::optional<std::string>& folder) const;
  // A managed, unshared album whose folder lies outside both roots: made
  // while another albums folder was configured.
  bool outsideLibrary(const Album& album, const LibraryRoots& roots) const;
  Task<bool> isFromAnotherLibraryLocation(Album album);
  // A linked folder outside the albums root (also through a link inside
  // it): never deleted or renamed.
  Task<bool> keepsFolderInPlace(Album album);
  // The album's folder is or holds the albums root, or another album's
  // folder is it or lies in it.
  Task<bool> folderHoldsLibrary(std::vector<Album> albums, Album album);
  // Throws FolderOverlapsLibraryException for a folder that is, lies in or
  // holds an album folder, the camera folder or `root` (a direct child of
  // `root` passes).
  void throwIfFolderOverlapsLibrary(const std::vector<Album>& albums, const std::string& folder,
                                    const std::optional<std::string>& root,
                                    const std::optional<std::string>& cameraFolder) const;
  bool overlapsLibraryFolder(const std::string& path, const std::vector<Album>& albums,
                             const std::optional<std::string>& cameraFolder) const;
  bool isAutoLinkedDefaultFolderAlbum(const Album& album, const std::optional<std::string>& cameraFolder,
                                      const std::optional<std::string>& albumsRoot) const;

  // --- Shared-album folders and markers. ---

  Task<bool> isSharedAlbumFolder(std::string path);
  Task<bool> isMarkedSharedFolder(std::string path);
  bool isNamedForAlbumId(std::string_view path, std::string_view albumId) const;
  Task<void> writeSharedAlbumMarker(std::string folder, std::string albumId);
  Task<void> writeNoMediaMarker(std::string folder);

  // --- Names. ---

  std::string sanitizeFileName(std::string_view name) const;
  std::string sanitizeDirectoryName(std::string_view title) const;
  // The folded name a folder of this title would have.
  std::string folderIdentity(std::string_view name) const;
  // `parent` joined with the folder name of `title`, with " (n)" from 2 on
  // until no folder is there; `currentPath` counts as free.
  Task<std::string> uniqueDirectoryPath(std::string parent, std::string title,
                                        std::optional<std::string> currentPath = std::nullopt);

  // --- Writing into folders. ---

  // Runs `action` once every write queued before it on the same folder has
  // ended; see FolderLocks.
  template <typename F>
  std::invoke_result_t<F&> withDirectoryLock(const std::string& folder, F action) {
    return folderLocks_.run(foldedFolderPath(folder), std::move(action));
  }
  // Copies `source` (or `bytes`) into `folder` under the sanitised, fitted
  // name, with " (n)" from 2 on when it is taken, and answers the path. A
  // file at the chosen name is never replaced, also one made during the
  // copy. Call under the folder's lock.
  Task<std::string> copyIntoFolder(std::string folder, std::string name, std::optional<std::string> source,
                                   std::optional<std::string> bytes);
  // Moves `source` into `folder` under a free name chosen under the folder
  // lock; answers the new path.
  Task<std::string> moveIntoFolder(std::string source, std::string folder, std::string name);

  // The replace sibling of `target`.
  static std::string stagingPathFor(const std::string& target);
  // Moves the staged file over `target`; when that fails and `target` is
  // still there, the staged file goes and the failure stands.
  Task<void> commitStaged(std::string staged, std::string target);

  // --- Removing folders. ---

  // Removes the subfolders of `folder` that are empty once its media went,
  // deepest first.
  Task<void> removeEmptiedSubfolders(std::string folder);
  // Deletes the library's own marker files and those that file browsers
  // leave, then the folder when nothing else is left; answers whether the
  // folder is gone.
  Task<bool> removeAlbumDirectorySparingForeignFiles(std::string folder);

 private:
  AlbumStorageBackend& backend_;
  ConfiguredAlbumsFolder configuredAlbumsFolder_;
  AlbumRepositoryOptions options_;
  FolderLocks folderLocks_;
};

}  // namespace lumarex
