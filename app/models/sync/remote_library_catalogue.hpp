#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/local_time.hpp"

namespace lumarex {

// One media item of the account's library as the last manifest pull saw it.
struct RemoteLibraryEntry {
  std::string clientMediaId;
  std::string clientAlbumId;
  std::string fileName;
  localtime::Moment updatedAt{};

  bool operator==(const RemoteLibraryEntry&) const = default;
};

// The account's library by media id, filled by the sync engine from its
// manifest pulls and empty before any. The composition root owns the one
// catalogue and hands it to the sync engine, which writes it, and to the
// album store, which reads it. Use from the loop's thread only.
class RemoteLibraryCatalogue {
 public:
  // Adds or replaces the entry of `mediaId`; a replaced entry keeps its place.
  void put(const std::string& mediaId, RemoteLibraryEntry entry);
  void remove(const std::string& mediaId);
  void clear();

  bool empty() const { return order_.empty(); }
  std::size_t size() const { return order_.size(); }

  const RemoteLibraryEntry* entryFor(const std::string& mediaId) const;
  // Every entry in the order first put.
  std::vector<const RemoteLibraryEntry*> entries() const;
  // The album's entry with the latest `updatedAt`, the first put on a tie.
  const RemoteLibraryEntry* coverFor(const std::string& albumId) const;

 private:
  std::vector<std::string> order_;
  std::unordered_map<std::string, RemoteLibraryEntry> byId_;
};

}  // namespace lumarex
