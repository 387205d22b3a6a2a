/*
 * Adapts a general box, whose keys need not be text, to the text-keyed store the sync engine uses.
 * Writes convert their keys and hand the box a whole batch in one call, and reads pass over
 * entries with other kinds of keys. Opening turns a failure into a null store, so the caller has
 * to test the pointer.
 */
#include "providers/sync/sync_state_store.hpp"

#include "core/log.hpp"
#include "storage/box_store/box.hpp"
#include "storage/instance/app_box_opener.hpp"

namespace lumarex {

BoxSyncStateStore::BoxSyncStateStore(std::shared_ptr<Box> box) : box_(std::move(box)) {}

Task<void> BoxSyncStateStore::putBatch(Entries entries) {
  // An empty batch returns before it reaches the box, so callers need not check for one.
  if (entries.empty()) co_return;
  std::vector<std::pair<BoxKey, BoxValue>> changes;
  changes.reserve(entries.size());
  // The entries can be moved from because the coroutine owns its by-value parameter.
  for (auto& [key, value] : entries) changes.emplace_back(BoxKey(std::move(key)), std::move(value));
  co_await box_->putAll(std::move(changes));
}

Task<void> BoxSyncStateStore::deleteBatch(std::vector<std::string> keys) {
  if (keys.empty()) co_return;
  std::vector<BoxKey> changes;
  changes.reserve(keys.size());
  for (auto& key : keys) changes.emplace_back(std::move(key));
  co_await box_->removeAll(std::move(changes));
}

std::optional<BoxValue> BoxSyncStateStore::get(std::string_view key) const {
  const BoxValue* value = box_->find(BoxKey(std::string(key)));
  if (value == nullptr) return std::nullopt;
  // Returns a copy, so the caller's value does not depend on what later happens to the box's own.
  return *value;
}

bool BoxSyncStateStore::contains(std::string_view key) const {
  return box_->contains(BoxKey(std::string(key)));
}

std::vector<std::string> BoxSyncStateStore::keysWithPrefix(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const BoxKey& key : box_->keys()) {
    // get_if gives null for a key that is not text; such keys are left out.
    const auto* text = std::get_if<std::string>(&key);
    if (text != nullptr && text->starts_with(prefix)) out.push_back(*text);
  }
  return out;
}

void BoxSyncStateStore::forEachEntry(
    const std::function<void(std::string_view key, const BoxValue& value)>& visit) const {
  for (const BoxEntry& entry : box_->entries()) {
    const BoxKey key = entry.key();
    // Decoded for the visit only: the box keeps no decoded copy of every
    // record after a restore.
    if (const auto* text = std::get_if<std::string>(&key)) visit(*text, entry.copyValue());
  }
}

Task<void> BoxSyncStateStore::clear() {
  co_await box_->clear();
}

Task<std::shared_ptr<SyncStateStore>> openSyncStateStore(AppBoxOpener& opener) {
  std::shared_ptr<Box> box;
  try {
    box = co_await opener.open("sync_state");
  } catch (const std::exception& error) {
    log::warning(std::string("sync state: the box does not open (") + error.what() + "); nothing is stored");
    co_return nullptr;
  }
  co_return std::make_shared<BoxSyncStateStore>(std::move(box));
}

}  // namespace lumarex
