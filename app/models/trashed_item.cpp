/*
 * Converts trash records to and from JSON and orders them for display. Writing leaves out empty
 * tags and false marks, and reading gives absent fields the same defaults, so the short form loses
 * nothing. Reading tolerates fields of the wrong type instead of throwing, so one bad field does
 * not cost the whole record.
 */
#include "models/trashed_item.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumarex {
namespace {

std::string textOr(const nlohmann::json& map, const char* key, std::string fallback = {}) {
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Reads a size that may have been stored as a fraction: 12.9 gives 12 and -12.9 gives -12. A
// missing key, a text such as "12" or any other type gives 0.
std::int64_t wholeOrZero(const nlohmann::json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (!std::isfinite(value)) return 0;
    // Just under the 64-bit maximum of about 9.223e18. Casting a double beyond that range is
    // undefined, so the value is clamped before the cast.
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -limit, limit));
  }
  return 0;
}

}  // namespace

nlohmann::ordered_json TrashedItem::toJson() const {
  nlohmann::ordered_json map;
  map["id"] = id;
  map["albumId"] = albumId;
  map["originalPath"] = originalPath;
  map["trashedPath"] = trashedPath;
  map["fileName"] = fileName;
  map["sizeBytes"] = sizeBytes;
  map["deletedAt"] = localtime::formatLocal(deletedAt);
  map["itemId"] = itemId;
  if (!tags.empty()) map["tags"] = tags;
  if (isFavorite) map["isFavorite"] = true;
  // Written only while the move is unfinished; a record without the key reads back as not pending.
  if (pending) map["pending"] = true;
  return map;
}

TrashedItem TrashedItem::fromJson(const nlohmann::json& map) {
  TrashedItem item;
  item.id = textOr(map, "id");
  item.albumId = textOr(map, "albumId");
  item.originalPath = textOr(map, "originalPath");
  item.trashedPath = textOr(map, "trashedPath");
  item.fileName = textOr(map, "fileName");
  item.sizeBytes = wholeOrZero(map, "sizeBytes");
  // An unreadable time counts as the epoch, so the record expires rather
  // than staying for ever.
  if (auto deleted = localtime::parse(textOr(map, "deletedAt"))) item.deletedAt = *deleted;
  // Needs item.id, so the id must be read before this line.
  item.itemId = textOr(map, "itemId", item.id);
  if (const auto tags = map.find("tags"); tags != map.end() && tags->is_array()) {
    for (const auto& tag : *tags) {
      if (tag.is_string()) item.tags.push_back(tag.get<std::string>());
    }
  }
  if (const auto favorite = map.find("isFavorite"); favorite != map.end() && favorite->is_boolean()) {
    item.isFavorite = favorite->get<bool>();
  }
  if (const auto pending = map.find("pending"); pending != map.end() && pending->is_boolean()) {
    item.pending = pending->get<bool>();
  }
  return item;
}

std::vector<TrashedItem> sortTrashForDisplay(std::vector<TrashedItem> records) {
  // The comparison is strict, as the sort requires, and the stable sort leaves records with equal
  // times in the order they came.
  std::stable_sort(records.begin(), records.end(),
                   [](const TrashedItem& a, const TrashedItem& b) { return a.deletedAt > b.deletedAt; });
  return records;
}

}  // namespace lumarex
