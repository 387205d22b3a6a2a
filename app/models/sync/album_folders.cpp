/*
 * Finds albums whose folders coincide or nest, decides which of them are blocked, and picks one
 * owner among candidate albums. The synced set and the folder map are complete before the pairs
 * are compared, since blocking depends on both; ownerOf then only reads the results.
 */
#include "models/sync/album_folders.hpp"

#include <algorithm>

#include "core/utf16.hpp"
#include "media/library/media_paths.hpp"

namespace lumarex {

AlbumFolders AlbumFolders::of(const std::vector<Album>& albums, const std::function<bool(std::string_view)>& isSynced) {
  AlbumFolders folders;
  // The albums with a folder, in the given order, one entry per id.
  std::vector<std::pair<const std::string*, const std::string*>> order;
  for (const Album& album : albums) {
    if (isSynced && isSynced(album.id)) folders.synced.insert(album.id);
    if (!album.directoryPath || album.directoryPath->empty()) continue;
    // A repeated id takes the last folder given but keeps its first place in the order. Key
    // pointers are kept while the map still grows, so folderOf needs keys that stay put.
    auto [it, added] = folders.folderOf.insert_or_assign(album.id, foldAndroidStorageSpelling(*album.directoryPath));
    if (added) order.emplace_back(&it->first, nullptr);
  }
  for (auto& entry : order) entry.second = &folders.folderOf.find(*entry.first)->second;

  auto block = [&](const std::string& id) {
    // A synced album is never blocked, whatever it overlaps.
    if (!folders.synced.contains(id)) folders.blocked.insert(id);
  };
  for (std::size_t a = 0; a < order.size(); ++a) {
    const std::string& idA = *order[a].first;
    const std::string& folderA = *order[a].second;
    for (std::size_t b = a + 1; b < order.size(); ++b) {
      const std::string& idB = *order[b].first;
      const std::string& folderB = *order[b].second;
      // In a nested pair, the album whose folder is passed first to isStrictlyInside is blocked
      // unless synced; the other is blocked only when the first is synced and it is not. With
      // neither synced, just the first is blocked.
      if (folderA == folderB) {
        block(idA);
        block(idB);
      } else if (isStrictlyInside(folderA, folderB)) {
        block(idA);
        if (folders.synced.contains(idA)) block(idB);
      } else if (isStrictlyInside(folderB, folderA)) {
        block(idB);
        if (folders.synced.contains(idB)) block(idA);
      } else {
        continue;
      }
      folders.overlaps[idA].insert(idB);
      folders.overlaps[idB].insert(idA);
    }
  }
  return folders;
}

std::string AlbumFolders::ownerOf(const std::vector<std::string>& candidates) const {
  struct Candidate {
    const std::string* id;
    std::size_t length;
    bool synced;
  };
  std::vector<Candidate> sorted;
  sorted.reserve(candidates.size());
  for (const auto& id : candidates) {
    const auto folder = folderOf.find(id);
    // An album without a folder counts as length 0 and sorts behind those with one.
    sorted.push_back({&id, folder == folderOf.end() ? 0 : utf16::length(folder->second), synced.contains(id)});
  }
  std::sort(sorted.begin(), sorted.end(), [](const Candidate& a, const Candidate& b) {
    if (a.length != b.length) return a.length > b.length;
    if (a.synced != b.synced) return a.synced;
    return utf16::less(*a.id, *b.id);
  });
  if (sorted.empty()) return {};
  // The longest folder that is not blocked wins: of lengths 20 (blocked) and 12 (open), 12 is
  // taken; with both blocked, 20.
  const auto open =
      std::find_if(sorted.begin(), sorted.end(), [&](const Candidate& c) { return !blocked.contains(*c.id); });
  return *(open == sorted.end() ? sorted.front() : *open).id;
}

}  // namespace lumarex
