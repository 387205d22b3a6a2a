/*
 * Turns one JSON page of the manifest into typed rows and cursors. Absent or null lists and
 * cursors read as empty or none, while another type throws, so a damaged page does not pass for an
 * empty or last one. The caller's now fills in for missing times in the page and in its rows.
 */
#include "models/sync/sync_manifest.hpp"

#include <string_view>

#include "models/record_type_error.hpp"
#include "models/sync/sync_json_fields.hpp"

namespace lumarex {

namespace {

const SyncJson* listAt(const SyncJson& map, std::string_view key) {
  const SyncJson* list = syncjson::find(map, key);
  if (list == nullptr || list->is_null()) return nullptr;
  if (!list->is_array()) throw RecordTypeError("SyncManifest \"" + std::string(key) + "\" is not a list");
  return list;
}

template <typename Row>
std::vector<Row> rowsAt(const SyncJson& map, std::string_view key, SyncTime now) {
  std::vector<Row> rows;
  const SyncJson* list = listAt(map, key);
  if (list == nullptr) return rows;
  rows.reserve(list->size());
  for (const SyncJson& element : *list) {
    if (!element.is_object()) throw RecordTypeError("SyncManifest \"" + std::string(key) + "\" holds a non-object");
    // An error from the row's own reader passes through and ends the whole page; no row is
    // skipped.
    rows.push_back(Row::fromJson(element, now));
  }
  return rows;
}

std::optional<std::string> cursorText(const SyncJson& map, std::string_view key) {
  const SyncJson* value = syncjson::find(map, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw RecordTypeError("SyncManifest \"" + std::string(key) + "\" is not a text");
  return value->get<std::string>();
}

}  // namespace

SyncManifest SyncManifest::fromJson(const SyncJson& map, SyncTime now) {
  // A map that is no object gives an empty page, since find returns null for each key.
  SyncManifest page;
  page.serverTime = syncjson::time(map, "serverTime").value_or(now);
  page.albums = rowsAt<SyncAlbumManifestItem>(map, "albums", now);
  page.media = rowsAt<SyncMediaManifestItem>(map, "media", now);
  page.hasMore = syncjson::isTrue(map, "hasMore");
  page.nextAfterUpdatedAt = cursorText(map, "nextAfterUpdatedAt");
  page.nextAfterId = cursorText(map, "nextAfterId");
  return page;
}

}  // namespace lumarex
