#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "models/trashed_item.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;

// The trash records in the box "media_trash": key = record id, value = the
// record's map as JSON text. A value that cannot be read is skipped (and
// logged), never deleted. Use from the loop's thread only.
class TrashRepository {
 public:
  TrashRepository(AppBoxOpener& opener, const Clock& clock);

  // Every readable record, newest deletedAt first.
  Task<std::vector<TrashedItem>> all();
  Task<std::optional<TrashedItem>> find(std::string id);
  // Stores the record under its id; a failing write reaches the caller.
  Task<void> record(TrashedItem record);
  Task<void> forget(std::string id);
  // The records whose 30 days have passed at the clock's time.
  Task<std::vector<TrashedItem>> expired();

  // The key a new record of `itemId` gets: the item id, or, when a record
  // is already stored under it, the item id, "#" and the current epoch
  // milliseconds.
  Task<std::string> freeRecordId(std::string itemId);

  static constexpr const char* kBoxName = "media_trash";

 private:
  AppBox box_;
  const Clock& clock_;
};

}  // namespace lumarex
