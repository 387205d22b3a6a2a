#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/stream.hpp"
#include "core/task.hpp"
#include "models/album.hpp"
#include "models/album_media_item.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// Loading the album list and the media of one album. A reload puts back the
// markers of shared folders, finds new folders in the albums folder,
// rescans the albums' folders (all, or the ones named) and writes the list
// only when it changed, remembering the ids it dropped.
class AlbumLoading {
 public:
  using AlbumsRemoved = std::function<void(const std::vector<std::string>& albumIds)>;

  // Folder scans at once: four for rescans, eight for new folders.
  static constexpr std::size_t kConcurrentRescans = 4;
  static constexpr std::size_t kConcurrentDiscoveryScans = 8;

  explicit AlbumLoading(AlbumParts parts) : parts_(parts) {}

  // Called with the ids of albums that a reload dropped, after it wrote.
  void setOnAlbumsRemoved(AlbumsRemoved callback) { onAlbumsRemoved_ = std::move(callback); }

  // Rescans only the albums named (none: all; empty: none), in a store-lock
  // turn of its own. Answers the sorted list.
  Task<std::vector<Album>> reload(std::optional<std::set<std::string>> affectedAlbumIds);
  // The reload itself, for code that holds the store lock.
  Task<std::vector<Album>> reload(const AlbumStore::Locked& locked,
                                  std::optional<std::set<std::string>> scanOnlyAlbumIds);
  // The stored list in album order, without the lock and without scanning.
  Task<std::vector<Album>> loadPersisted();

  // Every item of the album's folder; empty for an unknown album or one
  // without a folder.
  Task<std::vector<AlbumMediaItem>> loadAlbumMedia(std::string albumId);
  // The same as batches while the folder is walked. The store must outlive
  // the listening.
  Stream<std::vector<AlbumMediaItem>> streamAlbumMedia(std::string albumId);

  // Deletes the hidden staging siblings that an interrupted copy or move
  // left in the album folders: each folder under its lock, and only those
  // last changed before the store was made (none an operation of this run
  // is writing).
  Task<void> sweepLeftoverStagingFiles();

 private:
  Task<void> backfillSharedAlbumMarkers(const std::vector<Album>& albums);
  Task<std::vector<Album>> synchronizeDefaultLinkedAlbums(std::vector<Album> albums);
  Task<std::vector<Album>> refreshAlbums(std::vector<Album> albums,
                                         const std::optional<std::set<std::string>>& scanOnlyAlbumIds);
  Task<Album> refreshAlbum(Album album);
  Task<std::pair<std::optional<std::string>, std::optional<AlbumAutoCover>>> resolvePreviewPath(
      const Album& album, const AlbumDirectoryStats& stats);
  Task<std::optional<std::string>> albumFolderFor(const std::string& albumId);

  AlbumParts parts_;
  AlbumsRemoved onAlbumsRemoved_;
  // File times are the file system's: compared with the wall clock, not the
  // injected one.
  std::chrono::system_clock::time_point madeAt_ = std::chrono::system_clock::now();
};

}  // namespace lumarex
