#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/task.hpp"
#include "storage/box_store/box_value.hpp"

namespace lumarex {

class AppBoxOpener;
class Box;

// What the sync engine needs of its box "sync_state": text keys, batches of
// puts and of deletes, reads of what the box holds now, and a clear. Each
// batch is one write; a failing write raises its error.
class SyncStateStore {
 public:
  using Entries = std::vector<std::pair<std::string, BoxValue>>;

  virtual ~SyncStateStore() = default;

  virtual Task<void> putBatch(Entries entries) = 0;
  virtual Task<void> deleteBatch(std::vector<std::string> keys) = 0;
  virtual std::optional<BoxValue> get(std::string_view key) const = 0;
  virtual bool contains(std::string_view key) const = 0;
  // The text keys that begin with `prefix`, in the box's key order.
  virtual std::vector<std::string> keysWithPrefix(std::string_view prefix) const = 0;
  // Every entry with a text key, in the box's key order; the value lives for
  // the visit only.
  virtual void forEachEntry(const std::function<void(std::string_view key, const BoxValue& value)>& visit) const = 0;
  virtual Task<void> clear() = 0;
};

// The store over an open box.
class BoxSyncStateStore final : public SyncStateStore {
 public:
  explicit BoxSyncStateStore(std::shared_ptr<Box> box);

  Task<void> putBatch(Entries entries) override;
  Task<void> deleteBatch(std::vector<std::string> keys) override;
  std::optional<BoxValue> get(std::string_view key) const override;
  bool contains(std::string_view key) const override;
  std::vector<std::string> keysWithPrefix(std::string_view prefix) const override;
  void forEachEntry(const std::function<void(std::string_view key, const BoxValue& value)>& visit) const override;
  Task<void> clear() override;

 private:
  std::shared_ptr<Box> box_;
};

// The store over the box "sync_state"; null when the box cannot be opened
// (the engine then keeps its state in memory only).
Task<std::shared_ptr<SyncStateStore>> openSyncStateStore(AppBoxOpener& opener);

}  // namespace lumarex
