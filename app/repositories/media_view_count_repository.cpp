/*
 * Counts views per item id in a box that also holds, as a text, the moment counting began.
 * Operations that may write first take the box's edit turn, then open the box, and keep the turn
 * until they finish, because they read a value and write it back across waits; allCounts() only
 * reads and takes no turn. Item ids pass through item_box_keys both ways, so long ids stored under
 * a digest are counted, moved and listed by their full text.
 */
#include "repositories/media_view_count_repository.hpp"

#include <utility>
#include <vector>

#include "models/record_type_error.hpp"
#include "repositories/item_box_keys.hpp"

namespace lumarex {

namespace {

BoxKey trackingKey() {
  return BoxKey(std::string(MediaViewCountRepository::kTrackingStartedAtKey));
}

}  // namespace

MediaViewCountRepository::MediaViewCountRepository(AppBoxOpener& opener, const Clock& clock)
    : box_(opener, kBoxName), clock_(clock) {}

Task<std::shared_ptr<Box>> MediaViewCountRepository::openBox() {
  // One failed open is remembered in unavailable_, and nothing in this code resets it, so later
  // calls on this object get no box without another try.
  if (unavailable_) co_return nullptr;
  auto box = co_await box_.openOrNull();
  if (!box) unavailable_ = true;
  co_return box;
}

// Returns the stored start, or writes the present time when the entry is missing, not a text or
// does not parse. It takes no turn itself: its callers already hold one, which keeps two first
// uses from each writing a start.
Task<localtime::Moment> MediaViewCountRepository::trackingStartedIn(Box& box) {
  if (const BoxValue* stored = box.find(trackingKey())) {
    if (const auto* text = stored->getIf<std::string>()) {
      if (const auto started = localtime::parse(*text)) co_return *started;
    }
  }
  const localtime::Moment now = localtime::fromClock(clock_.now());
  co_await box.put(trackingKey(), BoxValue(localtime::formatLocal(now)));
  co_return now;
}

Task<void> MediaViewCountRepository::recordView(std::string itemId) {
  if (itemId.empty()) co_return;
  // The count is read and written back across waits: one turn for every
  // holder of the box, so two views at once count twice.
  auto turn = co_await box_.editTurn().acquire();
  auto box = co_await openBox();
  if (!box) co_return;
  // Makes sure a start exists before the first count is written.
  co_await trackingStartedIn(*box);
  const BoxKey key = item_box_keys::keyFor(itemId);
  std::int64_t count = 0;
  if (const auto stored = item_box_keys::valueFor(itemId, key, box->find(key))) {
    const auto* whole = stored->getIf<std::int64_t>();
    // A value of another type stops the call, so it is not overwritten with a fresh count. With no
    // entry the count starts at 0 and 1 is stored.
    if (!whole) throw RecordTypeError("the view count of " + itemId + " is not a whole number");
    count = *whole;
  }
  co_await box->put(key, item_box_keys::storedValue(itemId, BoxValue(count + 1)));
}

Task<std::map<std::string, std::int64_t>> MediaViewCountRepository::allCounts() {
  std::map<std::string, std::int64_t> counts;
  auto box = co_await openBox();
  if (!box) co_return counts;
  for (const BoxKey& key : box->keys()) {
    const BoxValue* stored = box->find(key);
    auto entry = stored ? item_box_keys::readEntry(key, *stored) : std::nullopt;
    if (!entry) continue;
    // The start time shares the box but is a text, so this test leaves it out of the counts.
    if (const auto* count = entry->second.getIf<std::int64_t>()) counts.emplace(std::move(entry->first), *count);
  }
  co_return counts;
}

Task<std::optional<localtime::Moment>> MediaViewCountRepository::trackingStartedAt() {
  // Needs the turn although it looks like a read, since a missing start gets written.
  auto turn = co_await box_.editTurn().acquire();
  auto box = co_await openBox();
  if (!box) co_return std::nullopt;
  co_return co_await trackingStartedIn(*box);
}

Task<void> MediaViewCountRepository::moveItem(std::string oldId, std::string newId) {
  // Equal ids must leave here: the put and the remove below would hit the same key and delete the
  // count.
  if (oldId.empty() || newId.empty() || oldId == newId) co_return;
  auto turn = co_await box_.editTurn().acquire();
  auto box = co_await openBox();
  if (!box) co_return;
  const BoxKey oldKey = item_box_keys::keyFor(oldId);
  const auto value = item_box_keys::valueFor(oldId, oldKey, box->find(oldKey));
  const std::int64_t* count = value ? value->getIf<std::int64_t>() : nullptr;
  if (!count) co_return;
  // Written before the old key is removed, so a stop in between leaves the count under both ids
  // and does not lose it. It replaces what newId held, whereas rekeyAlbum adds the two.
  co_await box->put(item_box_keys::keyFor(newId), item_box_keys::storedValue(newId, BoxValue(*count)));
  co_await box->remove(oldKey);
}

Task<void> MediaViewCountRepository::rekeyAlbum(std::string oldAlbumId, std::string newAlbumId) {
  if (oldAlbumId.empty() || newAlbumId.empty() || oldAlbumId == newAlbumId) co_return;
  auto turn = co_await box_.editTurn().acquire();
  auto box = co_await openBox();
  if (!box) co_return;
  // The separator belongs to the prefix, so album "12" does not take in the items of album "123".
  const std::string prefix = oldAlbumId + "::";
  std::vector<std::pair<BoxKey, BoxValue>> moved;
  std::vector<BoxKey> gone;
  for (const BoxKey& key : box->keys()) {
    const BoxValue* stored = box->find(key);
    auto entry = stored ? item_box_keys::readEntry(key, *stored) : std::nullopt;
    if (!entry || !entry->first.starts_with(prefix)) continue;
    // Keys are only collected during the loop; the box is changed after it, so the walk over its
    // keys is not disturbed.
    gone.push_back(key);
    // Anything but a count under the album's prefix goes without a trace.
    const std::int64_t* count = entry->second.getIf<std::int64_t>();
    if (!count) continue;
    const std::string newId = newAlbumId + "::" + entry->first.substr(prefix.size());
    const BoxKey newKey = item_box_keys::keyFor(newId);
    // Counts already under the new id are added: 3 views under the old album and 2 under the new
    // one give 5.
    std::int64_t total = *count;
    if (const auto existing = item_box_keys::valueFor(newId, newKey, box->find(newKey))) {
      if (const auto* already = existing->getIf<std::int64_t>()) total += *already;
    }
    moved.emplace_back(newKey, item_box_keys::storedValue(newId, BoxValue(total)));
  }
  if (gone.empty()) co_return;
  // One write for the new keys, then one for the old: an interruption
  // between them leaves counts twice, never lost.
  if (!moved.empty()) co_await box->putAll(std::move(moved));
  co_await box->removeAll(std::move(gone));
}

Task<void> MediaViewCountRepository::clear() {
  auto turn = co_await box_.editTurn().acquire();
  auto box = co_await openBox();
  if (!box) co_return;
  co_await box->clear();
  // The clear removed the start as well. Writing it now dates the new count from the clearing;
  // otherwise the next view or query would set a later start.
  co_await box->put(trackingKey(), BoxValue(localtime::formatLocal(localtime::fromClock(clock_.now()))));
}

}  // namespace lumarex
