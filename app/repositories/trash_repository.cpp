/*
 * Keeps trash records as JSON text, one box entry per record id. Reads pass through decodeRecord,
 * which turns an unreadable value into none, so one bad entry does not stop a listing. expired()
 * filters the result of all() and therefore keeps its order and its skips. freeRecordId proposes a
 * key but reserves and writes nothing, and record() does not check whether its id is taken.
 */
#include "repositories/trash_repository.hpp"

#include "core/log.hpp"
#include "media/library/trash_retention.hpp"

namespace lumarex {
namespace {

// The record of a stored value; none (and a log line) for a value that is
// not JSON text of a map, which stays in the box untouched.
std::optional<TrashedItem> decodeRecord(const BoxKey& key, const BoxValue& value) {
  const auto* text = value.getIf<std::string>();
  if (text != nullptr) {
    // With exceptions switched off, bad text gives a discarded value instead of a throw. Valid
    // JSON that is not a map, such as "[1]", is turned away by is_object.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_discarded() && json.is_object()) return TrashedItem::fromJson(json);
  }
  const auto* name = std::get_if<std::string>(&key);
  log::debug("Trash: skipped an unreadable record" + (name != nullptr ? " under " + *name : std::string()));
  return std::nullopt;
}

}  // namespace

TrashRepository::TrashRepository(AppBoxOpener& opener, const Clock& clock) : box_(opener, kBoxName), clock_(clock) {}

Task<std::vector<TrashedItem>> TrashRepository::all() {
  auto box = co_await box_.open();
  std::vector<TrashedItem> records;
  for (const BoxKey& key : box->keys()) {
    if (const BoxValue* value = box->find(key)) {
      if (auto record = decodeRecord(key, *value)) records.push_back(std::move(*record));
    }
  }
  co_return sortTrashForDisplay(std::move(records));
}

Task<std::optional<TrashedItem>> TrashRepository::find(std::string id) {
  auto box = co_await box_.open();
  const BoxKey key(id);
  const BoxValue* value = box->find(key);
  if (value == nullptr) co_return std::nullopt;
  // An unreadable record looks the same to the caller as a missing one.
  co_return decodeRecord(key, *value);
}

Task<void> TrashRepository::record(TrashedItem record) {
  auto box = co_await box_.open();
  co_await box->put(BoxKey(record.id), BoxValue(record.toJson().dump()));
}

Task<void> TrashRepository::forget(std::string id) {
  auto box = co_await box_.open();
  co_await box->remove(BoxKey(std::move(id)));
}

Task<std::vector<TrashedItem>> TrashRepository::expired() {
  auto records = co_await all();
  // One reading of the clock serves the whole list, so all records are judged against the same
  // moment.
  const auto now = localtime::fromClock(clock_.now());
  std::erase_if(records, [&](const TrashedItem& r) { return !trash_retention::isExpired(r.deletedAt, now); });
  co_return records;
}

Task<std::string> TrashRepository::freeRecordId(std::string itemId) {
  auto box = co_await box_.open();
  // This looks at the key alone, so an entry that cannot be decoded also counts as taken. With "a"
  // taken at epoch millisecond 1700000000123 the result is "a#1700000000123".
  if (!box->contains(BoxKey(itemId))) co_return itemId;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
  co_return itemId + "#" + std::to_string(ms);
}

}  // namespace lumarex
