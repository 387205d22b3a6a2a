#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "repositories/albums/album_loading.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// The album an operation created, linked, found or filled.
struct AlbumOperationResult {
  Album album;
};

// How createManagedAlbum makes an album; the defaults make a new own
// album in a new folder.
struct ManagedAlbumOptions {
  bool adoptExistingDirectory = false;
  std::optional<std::string> albumId;
  bool canEditMedia = true;
  bool canManageShare = true;
  std::optional<RecordTime> createdAt;
  std::optional<std::string> deviceFolder;
  std::optional<std::string> directoryName;
  bool isFavorite = false;
  bool isPinned = false;
  bool preserveExactTitle = false;
  bool shared = false;
  std::optional<AlbumShareRole> sharedRole;
  std::optional<RecordTime> updatedAt;
};

// How albums come into being: empty albums, linked folders, imported
// folders and the albums the library makes for itself. Titles are made
// unique once more under the store lock, since scans and copies run
// outside it.
class AlbumCreation {
 public:
  AlbumCreation(AlbumParts parts, AlbumLoading& loading) : parts_(parts), loading_(loading) {}

  // A new empty album in a new folder of the albums root, marked ".nomedia".
  Task<AlbumOperationResult> createEmptyAlbum(std::string title);
  // The linked album of a folder kept elsewhere, existing or new.
  Task<AlbumOperationResult> addLinkedFolder(std::string path);
  // A direct child of the albums root is linked in place; any other folder
  // is copied into a new folder of the managed root.
  Task<AlbumOperationResult> importFolder(std::string sourcePath);
  // The given album when the library may write into it, else a usable own
  // album of that title, else a new managed one.
  Task<Album> ensureOwnImportAlbum(std::string albumId, std::string title);
  // The own album titled "Camera", a managed one first; made when missing.
  Task<Album> ensureDefaultCameraAlbum();
  // A linked album in a new folder of the albums root when there is one,
  // else a managed album.
  Task<Album> createLocalAlbum(std::string title);
  Task<Album> createManagedAlbum(std::string title);
  // Under the store lock: appends the new album to `albums` and writes the
  // list.
  Task<Album> createManagedAlbum(const AlbumStore::Locked& locked, std::vector<Album> albums, std::string title,
                                 ManagedAlbumOptions options = {});
  Task<Album> createLinkedAlbumInLocalRoot(std::string title, std::string albumsRoot, bool createNoMediaMarker = false);

  // `title` made unique, ignoring case, among the albums that are not shared.
  static std::string uniqueOwnAlbumTitle(const std::vector<Album>& albums, std::string_view title);
  static bool titleTaken(const std::vector<Album>& albums, std::string_view title);

 private:
  std::optional<Album> linkedAlbumAt(const std::vector<Album>& albums, const std::string& path) const;
  Task<std::optional<std::string>> unclaimedDirectoryForTitle(const std::vector<Album>& albums, std::string name,
                                                              std::string root);

  AlbumParts parts_;
  AlbumLoading& loading_;
};

}  // namespace lumarex
