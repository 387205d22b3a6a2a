#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/album.hpp"

namespace lumarex {

// Which album owns a file that the folders of several albums hold (two
// albums on one folder, or one album's folder inside another's), so that a
// file on disk is pushed into one album only. Built per push from the
// current album list.
struct AlbumFolders {
  using Ids = std::set<std::string, std::less<>>;

  // Album id to its folder with the storage spellings folded; only albums
  // with a folder.
  std::map<std::string, std::string, std::less<>> folderOf;
  // Album id to the albums whose folder is the same as, inside or around its
  // own; recorded both ways.
  std::map<std::string, Ids, std::less<>> overlaps;
  // Albums that have an album sync record.
  Ids synced;
  // Albums that must not own a file they share with another album. A synced
  // album is never blocked.
  Ids blocked;

  // Compares every pair of albums in their order: on one folder, the albums
  // that are not synced are blocked; nested, the outer one is blocked unless
  // synced, and the inner one when it is not synced but the outer one is.
  static AlbumFolders of(const std::vector<Album>& albums, const std::function<bool(std::string_view)>& isSynced);

  // The owner among the albums that claim one file (at least one): the
  // deepest folder first (longest path), at equal length synced albums
  // first, then by id; the first that is not blocked, else the first.
  std::string ownerOf(const std::vector<std::string>& candidates) const;

  bool operator==(const AlbumFolders&) const = default;
};

}  // namespace lumarex
