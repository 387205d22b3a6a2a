#include "repositories/media_location_repository.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "core/on_worker.hpp"
#include "core/worker_lanes.hpp"
#include "repositories/item_box_keys.hpp"
#include "storage/box_store/box.hpp"

namespace lumarex {

// A key is a path and a size, and a path can pass the 255 bytes a box key
// holds; such keys take the digest form the per-item marks use
// (item_box_keys), so a deep folder is indexed like any other.

MediaLocationRepository::MediaLocationRepository(AppBoxOpener& opener) : box_(opener, kBoxName) {}

std::string MediaLocationRepository::keyFor(const AlbumMediaItem& item) {
  return item.path + "|" + std::to_string(item.sizeBytes);
}

namespace {

// One entry found for an item, to be decoded off the loop's thread.
struct HeldLocation {
  std::string key;
  BoxKey boxKey;
  Box::HeldValue value;
};

using LocationRecords = std::unordered_map<std::string, MediaLocation>;

void decodeInto(std::vector<HeldLocation>& held, std::size_t begin, std::size_t end, LocationRecords& records) {
  for (std::size_t i = begin; i < end; ++i) {
    HeldLocation& entry = held[i];
    const auto stored = entry.value.value();
    const auto value = item_box_keys::valueFor(entry.key, entry.boxKey, stored.get());
    if (!value) continue;
    if (auto record = MediaLocation::decode(*value)) records.insert_or_assign(std::move(entry.key), std::move(*record));
  }
}

// A large library's entries are decoded in slices by the CPU pool's free
// threads, the calling worker taking its share; it waits only for slices
// another thread has begun, so a busy pool never leaves it waiting on jobs
// queued behind it.
LocationRecords decodeAll(std::vector<HeldLocation> held) {
  constexpr std::size_t kSlice = 8192;
  const std::size_t slices = (held.size() + kSlice - 1) / kSlice;
  if (slices <= 1) {
    LocationRecords records;
    decodeInto(held, 0, held.size(), records);
    return records;
  }
  struct Shared {
    std::vector<HeldLocation> held;
    std::vector<LocationRecords> parts;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
  };
  auto shared = std::make_shared<Shared>();
  shared->held = std::move(held);
  shared->parts.resize(slices);
  const auto work = [slices](Shared& state) {
    for (std::size_t slice; (slice = state.next.fetch_add(1)) < slices;) {
      const std::size_t begin = slice * kSlice;
      decodeInto(state.held, begin, std::min(begin + kSlice, state.held.size()), state.parts[slice]);
      std::lock_guard lock(state.mutex);
      ++state.done;
      state.finished.notify_all();
    }
  };
  WorkerPool& pool = WorkerLanes::process().pool(Lane::cpu);
  const std::size_t helpers = std::min(slices, pool.size()) - 1;
  for (std::size_t i = 0; i < helpers; ++i) pool.post([shared, work] { work(*shared); });
  work(*shared);
  {
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == slices; });
  }
  LocationRecords records;
  records.reserve(shared->held.size());
  for (LocationRecords& part : shared->parts) records.merge(part);
  return records;
}

}  // namespace

Task<std::unordered_map<std::string, MediaLocation>> MediaLocationRepository::readAll(
    std::vector<AlbumMediaItem> items) {
  auto box = co_await box_.open();
  // The entries are looked up here; decoding them (a large library has a
  // hundred thousand) runs on workers, off the loop's thread.
  std::vector<HeldLocation> held;
  held.reserve(items.size());
  for (const AlbumMediaItem& item : items) {
    std::string key = keyFor(item);
    BoxKey boxKey = item_box_keys::keyFor(key);
    auto value = box->hold(boxKey);
    if (value) held.push_back(HeldLocation{std::move(key), std::move(boxKey), std::move(*value)});
  }
  items.clear();
  co_return co_await onWorker([held = std::move(held)]() mutable { return decodeAll(std::move(held)); });
}

Task<std::unordered_map<std::string, MediaLocation>> MediaLocationRepository::readAllShared(
    std::shared_ptr<const std::vector<AlbumMediaItem>> items) {
  auto box = co_await box_.open();
  // In key order, so that the look-ups walk the box's sorted index in step.
  std::vector<std::pair<std::string, BoxKey>> keys = co_await onWorker([items = std::move(items)] {
    std::vector<std::pair<std::string, BoxKey>> made;
    made.reserve(items->size());
    for (const AlbumMediaItem& item : *items) {
      std::string key = keyFor(item);
      BoxKey boxKey = item_box_keys::keyFor(key);
      made.emplace_back(std::move(key), std::move(boxKey));
    }
    std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return made;
  });
  std::vector<HeldLocation> held;
  held.reserve(keys.size());
  for (auto& [key, boxKey] : keys) {
    auto value = box->hold(boxKey);
    if (value) held.push_back(HeldLocation{std::move(key), std::move(boxKey), std::move(*value)});
  }
  co_return co_await onWorker([held = std::move(held), keys = std::move(keys)]() mutable {
    keys.clear();
    return decodeAll(std::move(held));
  });
}

Task<void> MediaLocationRepository::writeAll(std::map<std::string, MediaLocation> records) {
  if (records.empty()) co_return;
  auto box = co_await box_.open();
  std::vector<std::pair<BoxKey, BoxValue>> entries;
  entries.reserve(records.size());
  for (const auto& [key, record] : records)
    entries.emplace_back(item_box_keys::keyFor(key), item_box_keys::storedValue(key, BoxValue(record.toJsonText())));
  co_await box->putAll(std::move(entries));
}

Task<void> MediaLocationRepository::deleteKeys(std::vector<std::string> keys) {
  if (keys.empty()) co_return;
  auto box = co_await box_.open();
  std::vector<BoxKey> boxKeys;
  boxKeys.reserve(keys.size());
  for (const std::string& key : keys) boxKeys.push_back(item_box_keys::keyFor(key));
  co_await box->removeAll(std::move(boxKeys));
}

Task<void> MediaLocationRepository::clear() {
  auto box = co_await box_.open();
  co_await box->clear();
}

namespace {

// The record an entry holds, or none.
std::optional<MediaLocation> recordIn(const BoxKey& key, const BoxValue& stored) {
  const auto entry = item_box_keys::readEntry(key, stored);
  if (!entry) return std::nullopt;
  return MediaLocation::decode(entry->second);
}

}  // namespace

Task<MediaLocationCounts> MediaLocationRepository::counts() {
  auto box = co_await box_.open();
  MediaLocationCounts counts;
  for (const BoxKey& key : box->keys()) {
    const BoxValue* stored = box->find(key);
    const auto record = stored ? recordIn(key, *stored) : std::nullopt;
    if (!record) continue;
    ++counts.examined;
    if (record->coordinates) ++counts.located;
    if (record->place) ++counts.named;
  }
  co_return counts;
}

Task<int> MediaLocationRepository::forgetNegatives() {
  auto box = co_await box_.open();
  std::vector<BoxKey> negatives;
  for (const BoxKey& key : box->keys()) {
    const BoxValue* stored = box->find(key);
    const auto record = stored ? recordIn(key, *stored) : std::nullopt;
    if (!record || !record->coordinates) negatives.push_back(key);
  }
  const int forgotten = static_cast<int>(negatives.size());
  if (!negatives.empty()) co_await box->removeAll(std::move(negatives));
  co_return forgotten;
}

}  // namespace lumarex
