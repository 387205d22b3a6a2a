#include "repositories/media_view_count_repository.hpp"

#include <utility>
#include <vector>

#include "core/local_time.hpp"
#include "repositories/item_box_keys.hpp"

namespace lumarex {

MediaViewCountRepository::MediaViewCountRepository(AppBoxOpener& opener, const Clock& clock)
    : box_(opener, kBoxName), clock_(clock) {}

Task<void> MediaViewCountRepository::moveItem(std::string oldId, std::string newId) {
  if (oldId.empty() || newId.empty() || oldId == newId) co_return;
  auto box = co_await box_.openOrNull();
  if (!box) co_return;
  const BoxKey oldKey = item_box_keys::keyFor(oldId);
  const auto value = item_box_keys::valueFor(oldId, oldKey, box->find(oldKey));
  const std::int64_t* count = value ? value->getIf<std::int64_t>() : nullptr;
  if (!count) co_return;
  co_await box->put(item_box_keys::keyFor(newId), item_box_keys::storedValue(newId, BoxValue(*count)));
  co_await box->remove(oldKey);
}

Task<void> MediaViewCountRepository::rekeyAlbum(std::string oldAlbumId, std::string newAlbumId) {
  if (oldAlbumId.empty() || newAlbumId.empty() || oldAlbumId == newAlbumId) co_return;
  auto box = co_await box_.openOrNull();
  if (!box) co_return;
  const std::string prefix = oldAlbumId + "::";
  std::vector<std::pair<BoxKey, BoxValue>> moved;
  std::vector<BoxKey> gone;
  for (const BoxKey& key : box->keys()) {
    const BoxValue* stored = box->find(key);
    auto entry = stored ? item_box_keys::readEntry(key, *stored) : std::nullopt;
    if (!entry || !entry->first.starts_with(prefix)) continue;
    const std::int64_t* count = entry->second.getIf<std::int64_t>();
    if (!count) continue;
    const std::string newId = newAlbumId + "::" + entry->first.substr(prefix.size());
    const BoxKey newKey = item_box_keys::keyFor(newId);
    std::int64_t total = *count;
    if (const auto existing = item_box_keys::valueFor(newId, newKey, box->find(newKey))) {
      if (const auto* already = existing->getIf<std::int64_t>()) total += *already;
    }
    moved.emplace_back(newKey, item_box_keys::storedValue(newId, BoxValue(total)));
    gone.push_back(key);
  }
  if (moved.empty()) co_return;
  // One write for the new keys, then one for the old: an interruption
  // between them leaves counts twice, never lost.
  co_await box->putAll(std::move(moved));
  co_await box->removeAll(std::move(gone));
}

Task<void> MediaViewCountRepository::clear() {
  auto box = co_await box_.openOrNull();
  if (!box) co_return;
  co_await box->clear();
  co_await box->put(BoxKey(std::string(kTrackingStartedAtKey)),
                    BoxValue(localtime::formatLocal(localtime::fromClock(clock_.now()))));
}

}  // namespace lumarex
