/*
 * Filters, summarises and updates lists of media items, matching them by id. The functions keep no
 * state and return new lists, so the caller has to store the result.
 */
#include "screen_logic/utility/utility_media_list.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace lumarex::utility {

MediaItems applyResultFilter(const MediaItems& loaded, const ResultFilter& filter) {
  // An empty std::function tests false; calling it would throw.
  return filter ? filter(loaded) : loaded;
}

namespace {

template <typename List>
std::optional<std::string> summaryOf(const AppLocalizations& texts, const List* shown) {
  if (shown == nullptr || shown->empty()) return std::nullopt;
  std::int64_t photos = 0;
  std::int64_t videos = 0;
  for (const auto& item : *shown) {
    if (item.type == AlbumMediaType::image) ++photos;
    // An item of neither type would count in the total alone.
    if (item.type == AlbumMediaType::video) ++videos;
  }
  return texts.albumMediaSummary(static_cast<std::int64_t>(shown->size()), photos, videos);
}

}  // namespace

std::optional<std::string> mediaSummary(const AppLocalizations& texts, const MediaItems* shown) {
  return summaryOf(texts, shown);
}

std::optional<std::string> mediaSummary(const AppLocalizations& texts, const MediaItemOrder* shown) {
  // Counts the order already carries spare a walk over its items; without them summaryOf counts
  // one by one.
  if (shown != nullptr && !shown->empty() && shown->kindCounts()) {
    const MediaItemOrder::KindCounts& counts = *shown->kindCounts();
    return texts.albumMediaSummary(static_cast<std::int64_t>(shown->size()), counts.photos, counts.videos);
  }
  return summaryOf(texts, shown);
}

MediaItems replaceListedItem(MediaItems loaded, const AlbumMediaItem& item) {
  auto found = std::find_if(loaded.begin(), loaded.end(), [&](const AlbumMediaItem& it) { return it.id == item.id; });
  if (found != loaded.end()) *found = item;
  return loaded;
}

MediaItems removeListedItem(MediaItems loaded, const std::string& itemId) {
  std::erase_if(loaded, [&](const AlbumMediaItem& it) { return it.id == itemId; });
  return loaded;
}

MediaItems mergeViewerResult(const MediaItems& loaded, const MediaItems& shown, const MediaItems& returned) {
  // The pointers refer into the returned list, which outlives this map, so items are copied only
  // when merged.
  std::unordered_map<std::string, const AlbumMediaItem*> back;
  for (const auto& item : returned) back.emplace(item.id, &item);
  std::unordered_set<std::string> wasShown;
  for (const auto& item : shown) wasShown.insert(item.id);
  MediaItems merged;
  merged.reserve(loaded.size());
  for (const auto& item : loaded) {
    // With a, b, c, d loaded, a, b, c shown and a, c returned, b is dropped and d stays. The order
    // is that of the loaded list.
    if (auto found = back.find(item.id); found != back.end()) {
      merged.push_back(*found->second);
    } else if (!wasShown.contains(item.id)) {
      merged.push_back(item);
    }
  }
  return merged;
}

MediaItems itemsInOrder(const MediaItems& all, const std::vector<std::string>& ids) {
  std::unordered_map<std::string, const AlbumMediaItem*> byId;
  // emplace keeps the first item when several share an id; an id repeated in the wanted order
  // yields its item each time.
  for (const auto& item : all) byId.emplace(item.id, &item);
  MediaItems ordered;
  for (const auto& id : ids) {
    if (auto found = byId.find(id); found != byId.end()) ordered.push_back(*found->second);
  }
  return ordered;
}

}  // namespace lumarex::utility
