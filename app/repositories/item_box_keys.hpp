#pragma once

#include <optional>
#include <string>
#include <utility>

#include "storage/box_store/box_value.hpp"

// Marks kept per media item (tags, favourites, view counts) are keyed by
// the item id, "<album id>::<relative path>", which can pass the 255 bytes
// a box key holds: a name near the file system's limit in a folder of its
// own is enough. Such an id is stored under a key made from its digest,
// with the full id beside the value; ids that fit keep their plain key, so
// every record written before still reads as it was.
namespace lumarex::item_box_keys {

// The key `itemId` is stored under.
BoxKey keyFor(const std::string& itemId);

// What is stored for `itemId`: `value` itself under a plain key, else a map
// of "id" (the full id) and "value".
BoxValue storedValue(const std::string& itemId, BoxValue value);

// The item id and value a stored entry holds, or nothing for an entry that
// is not an item's (an integer key, a digest key whose map does not name an
// id that gives back that key).
std::optional<std::pair<std::string, BoxValue>> readEntry(const BoxKey& key, const BoxValue& stored);

// The value stored for `itemId` (unwrapped), or nothing.
std::optional<BoxValue> valueFor(const std::string& itemId, const BoxKey& key, const BoxValue* stored);

}  // namespace lumarex::item_box_keys
