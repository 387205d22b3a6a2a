/*
 * Compares the items a viewer or photo book was given with the items it returned, and passes the
 * difference to the listing model. A single walk settles the usual case of an unchanged order;
 * otherwise both lists are compared by id. It also finds the index at which a viewer opens.
 */
#include "ui/screens/album/album_route_changes.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "providers/album_listing_model.hpp"

namespace lumarex::ui {

namespace {

// Decides whether a record counts as changed. A difference in a field that is not compared here
// would never reach the listing, so a new field of the item belongs here too.
bool sameRecord(const AlbumMediaItem& a, const AlbumMediaItem& b) {
  return a.id == b.id && a.albumId == b.albumId && a.path == b.path && a.relativePath == b.relativePath &&
         a.fileName == b.fileName && a.type == b.type && a.sizeBytes == b.sizeBytes && a.modifiedAt == b.modifiedAt &&
         a.takenAt == b.takenAt && a.aspectRatio == b.aspectRatio && a.tags == b.tags && a.isFavorite == b.isFavorite;
}

}  // namespace

AlbumRouteChanges albumRouteChanges(const std::vector<AlbumMediaItem>& passed,
                                    const std::vector<AlbumMediaItem>& result) {
  AlbumRouteChanges changes;
  // A viewer keeps the order it was given and adds nothing: one walk over
  // both lists finds what left and what changed.
  std::size_t j = 0;
  for (const auto& item : passed) {
    if (j < result.size() && result[j].id == item.id) {
      if (!sameRecord(item, result[j])) changes.changed.push_back(result[j]);
      ++j;
    } else {
      changes.removed.push_back(item);
    }
  }
  // Passed a, b, c with result a, c ends with j = 2, the whole result matched, and b removed.
  // Passed a, b with result b, a stops at j = 1, so the walk's findings are dropped and the lists
  // are compared by id.
  if (j == result.size()) return changes;
  // Another order: by id. Keys point into the two lists, which outlive the maps.
  changes = {};
  std::unordered_map<std::string_view, const AlbumMediaItem*> byId;
  byId.reserve(passed.size());
  for (const auto& item : passed) byId.emplace(item.id, &item);
  std::unordered_set<std::string_view> kept;
  kept.reserve(result.size());
  for (const auto& item : result) {
    kept.insert(item.id);
    auto found = byId.find(item.id);
    if (found != byId.end() && !sameRecord(*found->second, item)) changes.changed.push_back(item);
  }
  for (const auto& item : passed)
    if (!kept.contains(item.id)) changes.removed.push_back(item);
  return changes;
}

void applyRouteResult(AlbumListingModel& model, const std::vector<AlbumMediaItem>& passed,
                      const std::vector<AlbumMediaItem>& resultItems, bool wroteNewFile) {
  if (!model.shown()) return;
  const AlbumRouteChanges changes = albumRouteChanges(passed, resultItems);
  model.updateListedItems(changes.removed, changes.changed);
  if (wroteNewFile) model.loadMediaItems();
}

std::optional<std::size_t> viewerStartIndex(const std::vector<AlbumMediaItem>& sorted,
                                            const std::optional<std::string>& initialItemId) {
  if (sorted.empty()) return std::nullopt;
  // Without an id the viewer starts at the first item, as a slideshow does.
  if (!initialItemId) return 0;
  auto found =
      std::find_if(sorted.begin(), sorted.end(), [&](const AlbumMediaItem& m) { return m.id == *initialItemId; });
  if (found == sorted.end()) return std::nullopt;
  return static_cast<std::size_t>(found - sorted.begin());
}

}  // namespace lumarex::ui
