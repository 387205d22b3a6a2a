#include "repositories/media_view_count_repository.hpp"

#include <utility>
#include <vector>

#include "core/local_time.hpp"

namespace lumarex {

MediaViewCountRepository::MediaViewCountRepository(AppBoxOpener& opener, const Clock& clock)
    : box_(opener, kBoxName), clock_(clock) {}

Task<void> MediaViewCountRepository::moveItem(std::string oldId, std::string newId) {
  if (oldId.empty() || newId.empty() || oldId == newId) co_return;
  auto box = co_await box_.openOrNull();
  if (!box) co_return;
  const BoxValue* value = box->find(BoxKey(oldId));
  const std::int64_t* count = value ? value->getIf<std::int64_t>() : nullptr;
  if (!count) co_return;
  co_await box->put(BoxKey(std::move(newId)), BoxValue(*count));
  co_await box->remove(BoxKey(std::move(oldId)));
}

Task<void> MediaViewCountRepository::rekeyAlbum(std::string oldAlbumId, std::string newAlbumId) {
  if (oldAlbumId.empty() || newAlbumId.empty() || oldAlbumId == newAlbumId) co_return;
  auto box = co_await box_.openOrNull();
  if (!box) co_return;
  const std::string prefix = oldAlbumId + "::";
  std::vector<std::pair<BoxKey, BoxValue>> moved;
  std::vector<BoxKey> gone;
  for (const BoxKey& key : box->keys()) {
    const auto* text = std::get_if<std::string>(&key);
    if (!text || !text->starts_with(prefix)) continue;
    const BoxValue* value = box->find(key);
    const std::int64_t* count = value ? value->getIf<std::int64_t>() : nullptr;
    if (!count) continue;
    std::string newKey = newAlbumId + "::" + text->substr(prefix.size());
    std::int64_t total = *count;
    if (const BoxValue* existing = box->find(BoxKey(newKey))) {
      if (const auto* already = existing->getIf<std::int64_t>()) total += *already;
    }
    moved.emplace_back(BoxKey(std::move(newKey)), BoxValue(total));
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
