/*
 * Holds a single occasion result as one text under a fixed key, so a write replaces the previous
 * result whatever its fingerprint. read() hands the text and the wanted fingerprint to
 * cachedOccasionsFromText, while cachedTripIds() walks the JSON itself and looks only at each
 * element's id and kind. The first lets an open failure through; the second catches it and returns
 * an empty list.
 */
#include "repositories/media_occasion_cache.hpp"

#include "core/own_json.hpp"

namespace lumarex {

namespace {

// The pointer leads into the value the box returned, not to a copy, so both callers use it while
// they still hold the box and without waiting in between.
const std::string* storedText(const Box& box) {
  const BoxValue* value = box.find(BoxKey(std::string(MediaOccasionCache::kEntryKey)));
  return value ? std::get_if<std::string>(&value->data) : nullptr;
}

}  // namespace

MediaOccasionCache::MediaOccasionCache(AppBoxOpener& opener) : box_(opener, kBoxName) {}

Task<std::optional<CachedOccasions>> MediaOccasionCache::read(std::string fingerprint) {
  auto box = co_await box_.open();
  const std::string* text = storedText(*box);
  if (!text) co_return std::nullopt;
  co_return cachedOccasionsFromText(*text, fingerprint);
}

Task<void> MediaOccasionCache::write(CachedOccasions cached) {
  std::string text = cachedOccasionsText(cached);
  auto box = co_await box_.open();
  co_await box->put(BoxKey(std::string(kEntryKey)), BoxValue(std::move(text)));
}

Task<void> MediaOccasionCache::clear() {
  auto box = co_await box_.open();
  co_await box->clear();
}

Task<std::vector<std::string>> MediaOccasionCache::cachedTripIds() {
  std::vector<std::string> ids;
  try {
    auto box = co_await box_.openOrNull();
    const std::string* text = box ? storedText(*box) : nullptr;
    const auto json = text ? parseOwnJson(*text) : std::nullopt;
    if (!json || !json->is_object()) co_return ids;
    auto list = json->find("occasions");
    if (list == json->end() || !list->is_array()) co_return ids;
    for (const auto& element : *list) {
      if (!element.is_object()) continue;
      auto id = element.find("id");
      auto kind = element.find("k");
      // A kind that is not a string simply compares unequal, so such an element is skipped like
      // one of another kind.
      if (id == element.end() || !id->is_string() || kind == element.end() || *kind != "trip") continue;
      ids.push_back(id->get<std::string>());
    }
  } catch (...) {
    // Never fails: the trips offer treats anything unreadable as no trips.
    ids.clear();
  }
  co_return ids;
}

}  // namespace lumarex
