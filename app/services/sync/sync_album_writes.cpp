/*
 * Sends album changes to the sync service: an upsert by PUT and a deletion by DELETE. An upsert
 * answer that cannot be read gives none, while errors of the request itself reach the caller in
 * both methods.
 */
#include "services/api/api.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

Task<std::optional<SyncAlbumManifestItem>> SyncRepository::upsertAlbum(std::string clientAlbumId,
                                                                       SyncTime clientUpdatedAt,
                                                                       std::optional<std::string> deviceFolder,
                                                                       bool isFavorite, bool isPinned,
                                                                       std::string title, std::string token) {
  ApiClient::Json body = ApiClient::Json::object();
  body["clientAlbumId"] = std::move(clientAlbumId);
  body["title"] = std::move(title);
  body["isPinned"] = isPinned;
  body["isFavorite"] = isFavorite;
  body["clientUpdatedAt"] = formatSyncTime(clientUpdatedAt);
  // Without a folder the key is left out of the body, not sent as null.
  if (deviceFolder) body["deviceFolder"] = std::move(*deviceFolder);
  const ApiClient::Json answer = co_await client_.put(client_.uri("/sync/albums"), std::move(body), token);
  if (!answer.is_object()) co_return std::nullopt;
  // `data` points into `answer`, which must stay alive until the row is parsed.
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) co_return std::nullopt;
  // Covers only the parsing; the PUT stays outside so that its errors are not mistaken for an
  // unreadable row.
  try {
    co_return SyncAlbumManifestItem::fromJson(*data, localtime::fromClock(clock_.now()));
  } catch (const std::exception&) {
    // A row that does not read counts as no answer.
    co_return std::nullopt;
  }
}

Task<void> SyncRepository::deleteAlbum(std::string clientAlbumId, std::string token) {
  co_await client_.del(client_.uri(Api::syncAlbum(clientAlbumId)), std::move(token));
}

}  // namespace lumarex
