#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/async_queue.hpp"
#include "providers/sync/sync_state_store.hpp"

namespace lumarex::testing {

// A sync state store in memory that keeps its keys in the order they were
// first put (the order of the stored fixtures) and logs the keys of every
// write.
class MemorySyncStateStore final : public SyncStateStore {
 public:
  std::vector<std::pair<std::string, BoxValue>> entries;
  std::vector<std::vector<std::string>> writes;

  Task<void> putBatch(Entries batch) override {
    std::vector<std::string> keys;
    for (auto& [key, value] : batch) {
      keys.push_back(key);
      auto it = std::ranges::find(entries, key, &std::pair<std::string, BoxValue>::first);
      if (it != entries.end())
        it->second = std::move(value);
      else
        entries.emplace_back(key, std::move(value));
    }
    writes.push_back(std::move(keys));
    co_return;
  }
  Task<void> deleteBatch(std::vector<std::string> keys) override {
    for (const auto& key : keys) std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
    writes.push_back(std::move(keys));
    co_return;
  }
  std::optional<BoxValue> get(std::string_view key) const override {
    auto it = std::ranges::find(entries, key, &std::pair<std::string, BoxValue>::first);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  bool contains(std::string_view key) const override { return get(key).has_value(); }
  std::vector<std::string> keysWithPrefix(std::string_view prefix) const override {
    std::vector<std::string> out;
    for (const auto& [key, value] : entries)
      if (key.starts_with(prefix)) out.push_back(key);
    std::ranges::sort(out);
    return out;
  }
  void forEachEntry(const std::function<void(std::string_view, const BoxValue&)>& visit) const override {
    std::vector<const std::pair<std::string, BoxValue>*> sorted;
    for (const auto& entry : entries) sorted.push_back(&entry);
    std::ranges::sort(sorted, {}, [](const auto* entry) { return entry->first; });
    for (const auto* entry : sorted) visit(entry->first, entry->second);
  }
  Task<void> clear() override {
    entries.clear();
    co_return;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : entries) out.push_back(key);
    return out;
  }
};

// Passes everything to another store, but the N-th write (put or delete
// batch, counted from 1) fails, and so does a clear when asked; a write can
// be held until a gate opens.
class FailingSyncStateStore final : public SyncStateStore {
 public:
  explicit FailingSyncStateStore(std::shared_ptr<SyncStateStore> inner) : inner_(std::move(inner)) {}

  int failWrite = 0;
  bool failClear = false;
  int writeCount = 0;
  // While set, each write first waits for a turn on this queue.
  AsyncQueue* gate = nullptr;

  Task<void> putBatch(Entries batch) override {
    co_await before();
    co_await inner_->putBatch(std::move(batch));
  }
  Task<void> deleteBatch(std::vector<std::string> keys) override {
    co_await before();
    co_await inner_->deleteBatch(std::move(keys));
  }
  std::optional<BoxValue> get(std::string_view key) const override { return inner_->get(key); }
  bool contains(std::string_view key) const override { return inner_->contains(key); }
  std::vector<std::string> keysWithPrefix(std::string_view prefix) const override {
    return inner_->keysWithPrefix(prefix);
  }
  void forEachEntry(const std::function<void(std::string_view, const BoxValue&)>& visit) const override {
    inner_->forEachEntry(visit);
  }
  Task<void> clear() override {
    if (failClear) throw std::runtime_error("disk full");
    co_await inner_->clear();
  }

 private:
  Task<void> before() {
    if (gate != nullptr) auto turn = co_await gate->acquire();
    if (++writeCount == failWrite) throw std::runtime_error("write failed");
  }

  std::shared_ptr<SyncStateStore> inner_;
};

}  // namespace lumarex::testing
