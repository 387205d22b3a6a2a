// The sync area: the library's status and its manifest, page by page.
#include <httplib.h>

#include <algorithm>
#include <tuple>

#include "service/sharing_state.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

Reply status(RouteRequest& call) {
  SyncLibrary& library = call.data.area<SyncState>().library(call.account->id);
  return dataReply(
      syncStatusJson(*call.account, library, call.data.now(), sharedActivityEligible(call.data, call.account->id)));
}

// One manifest row in the order pages are cut: by (updatedAt, key), where the
// key names the kind and the id, so album and media ids never collide.
struct ManifestEntry {
  TimePoint updatedAt;
  std::string key;
  const SyncAlbumRow* album = nullptr;
  const SyncMediaRow* media = nullptr;
  bool operator<(const ManifestEntry& other) const {
    return std::tie(updatedAt, key) < std::tie(other.updatedAt, other.key);
  }
};

Reply manifest(RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  const TimePoint now = wholeSeconds(call.data.now());
  sync.ageOutTombstones(now - sync.tombstoneRetention);
  const SyncLibrary& library = sync.library(call.account->id);

  FieldErrors errors;
  const auto timeParam = [&](const char* key) -> std::optional<TimePoint> {
    const std::string text = call.http.get_param_value(key);
    if (text.empty()) return std::nullopt;
    const auto at = parseIsoUtc(text);
    if (!at) errors.push_back({key, {"Not an ISO-8601 time."}});
    return at;
  };
  const auto updatedSince = timeParam("updatedSince");
  const auto afterUpdatedAt = timeParam("afterUpdatedAt");
  const auto windowEnd = timeParam("windowEnd");
  const std::string afterId = call.http.get_param_value("afterId");
  if (!afterId.empty() && !afterUpdatedAt && errors.empty()) {
    errors.push_back({"afterUpdatedAt", {"Required with afterId."}});
  }
  if (afterUpdatedAt && afterId.empty()) errors.push_back({"afterId", {"Required with afterUpdatedAt."}});
  if (!errors.empty()) return errorReply(422, errors.front().second.front(), errors);

  // The window is closed at its end: rows changed later belong to the next
  // window, which starts at this end again (inclusive), so nothing falls
  // between two windows; a row may show in both.
  const TimePoint end = windowEnd.value_or(now);
  std::vector<ManifestEntry> rows;
  const auto fits = [&](TimePoint at, const std::string& key) {
    if (updatedSince && at < *updatedSince) return false;
    if (at > end) return false;
    return !afterUpdatedAt || std::tie(at, key) > std::tie(*afterUpdatedAt, afterId);
  };
  for (const auto& [id, row] : library.albums) {
    if (fits(row.updatedAt, "album:" + id)) rows.push_back({row.updatedAt, "album:" + id, &row, nullptr});
  }
  for (const auto& [id, row] : library.media) {
    if (fits(row.updatedAt, "media:" + id)) rows.push_back({row.updatedAt, "media:" + id, nullptr, &row});
  }
  std::sort(rows.begin(), rows.end());
  const std::size_t pageSize = static_cast<std::size_t>(std::max(1, sync.manifestPageSize));
  const bool hasMore = rows.size() > pageSize;
  if (hasMore) rows.resize(pageSize);

  Json page = Json::object();
  page["serverTime"] = isoUtc(now);
  page["windowEnd"] = isoUtc(end);
  page["albums"] = Json::array();
  page["media"] = Json::array();
  for (const auto& row : rows) {
    if (row.album != nullptr) page["albums"].push_back(albumRowJson(*row.album));
    if (row.media != nullptr) page["media"].push_back(mediaRowJson(*row.media));
  }
  page["hasMore"] = hasMore;
  page["nextAfterUpdatedAt"] = hasMore ? Json(isoUtc(rows.back().updatedAt)) : Json(nullptr);
  page["nextAfterId"] = hasMore ? Json(rows.back().key) : Json(nullptr);
  return dataReply(page);
}

}  // namespace

void registerSyncRoutes(TestService& service) {
  Router& api = service.api();
  api.add("GET", "/sync/status", Access::signedIn, status);
  api.add("GET", "/sync/manifest", Access::signedIn, manifest);
  registerSyncTransferRoutes(service);
  registerSyncLibraryRoutes(service);
}

}  // namespace lumarex::test_service
