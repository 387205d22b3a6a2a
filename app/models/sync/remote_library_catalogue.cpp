/*
 * Keeps the entries in a hash map by media id and, beside it, a list of the ids in the order first
 * put. Lookups use the map, while listing and the cover choice walk the list and then fetch from
 * the map. Both must hold the same ids, or the at calls throw.
 */
#include "models/sync/remote_library_catalogue.hpp"

#include <algorithm>

namespace lumarex {

void RemoteLibraryCatalogue::put(const std::string& mediaId, RemoteLibraryEntry entry) {
  auto [it, inserted] = byId_.insert_or_assign(mediaId, std::move(entry));
  if (inserted) order_.push_back(mediaId);
}

void RemoteLibraryCatalogue::remove(const std::string& mediaId) {
  if (byId_.erase(mediaId) == 0) return;
  order_.erase(std::find(order_.begin(), order_.end(), mediaId));
}

void RemoteLibraryCatalogue::clear() {
  order_.clear();
  byId_.clear();
}

const RemoteLibraryEntry* RemoteLibraryCatalogue::entryFor(const std::string& mediaId) const {
  auto it = byId_.find(mediaId);
  return it == byId_.end() ? nullptr : &it->second;
}

std::vector<const RemoteLibraryEntry*> RemoteLibraryCatalogue::entries() const {
  // The pointers lead into the map: they survive later puts, but not the removal of their entry or
  // a clear.
  std::vector<const RemoteLibraryEntry*> out;
  out.reserve(order_.size());
  for (const auto& id : order_) out.push_back(&byId_.at(id));
  return out;
}

const RemoteLibraryEntry* RemoteLibraryCatalogue::coverFor(const std::string& albumId) const {
  const RemoteLibraryEntry* best = nullptr;
  for (const auto& id : order_) {
    const auto& entry = byId_.at(id);
    if (entry.clientAlbumId != albumId) continue;
    if (!best || entry.updatedAt > best->updatedAt) best = &entry;
  }
  return best;
}

}  // namespace lumarex
