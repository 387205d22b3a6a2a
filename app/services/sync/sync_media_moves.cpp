/*
 * Sends media moves and deletions to the service and reads the verdicts on the moves. The verdicts
 * are matched to the moves by media id, not by position, so a caller has to look up each id it
 * sent and be ready to find none. Reading is kept apart from sending and takes the time as an
 * argument, so it depends on nothing but its input.
 */
#include "services/sync/sync_media_moves.hpp"

#include "models/record_type_error.hpp"
#include "services/api/api.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

std::map<std::string, SyncMediaMoveResult, std::less<>> moveResultsOfAnswer(const SyncJson& answer, SyncTime now) {
  std::map<std::string, SyncMediaMoveResult, std::less<>> results;
  if (!answer.is_object()) return results;
  const auto moves = answer.find("moves");
  if (moves == answer.end() || !moves->is_array()) return results;
  for (const SyncJson& entry : *moves) {
    if (!entry.is_object()) throw RecordTypeError("A move answer entry is not an object.");
    const auto id = entry.find("clientMediaId");
    if (id == entry.end() || !id->is_string()) continue;
    SyncMediaMoveResult result;
    if (const auto status = entry.find("status"); status != entry.end() && status->is_string()) {
      result.status = status->get<std::string>();
      // Only the exact text "moved" counts as success; with "forbidden", `moved` stays false and
      // the text is kept.
      result.moved = *result.status == "moved";
    }
    if (const auto updated = entry.find("updatedAt"); updated != entry.end() && updated->is_string()) {
      result.updatedAt = parseSyncTime(updated->get<std::string>());
    }
    if (const auto data = entry.find("data"); data != entry.end() && data->is_object()) {
      // A row that does not read costs only the row: the verdict itself still reaches the caller,
      // with `row` empty.
      try {
        result.row = SyncMediaManifestItem::fromJson(*data, now);
      } catch (const std::exception&) {
        result.row.reset();
      }
    }
    results.insert_or_assign(id->get<std::string>(), std::move(result));
  }
  return results;
}

Task<std::map<std::string, SyncMediaMoveResult, std::less<>>> SyncRepository::moveMedia(
    std::vector<SyncMediaMoveRequest> moves, std::string token) {
  // Nothing to move is answered locally with an empty map.
  if (moves.empty()) co_return std::map<std::string, SyncMediaMoveResult, std::less<>>{};
  ApiClient::Json list = ApiClient::Json::array();
  for (const SyncMediaMoveRequest& move : moves) {
    list.push_back({{"clientMediaId", move.clientMediaId}, {"clientAlbumId", move.clientAlbumId}});
  }
  ApiClient::Json body = ApiClient::Json::object();
  body["moves"] = std::move(list);
  const ApiClient::Json answer = co_await client_.post(client_.uri("/sync/media/move"), std::move(body), token);
  // The clock is read after the answer has arrived, so `now` is the time of reading and not of
  // sending.
  co_return moveResultsOfAnswer(answer, localtime::fromClock(clock_.now()));
}

Task<void> SyncRepository::deleteMedia(std::string clientMediaId, std::string token) {
  co_await client_.del(client_.uri(Api::syncMediaItem(clientMediaId)), std::move(token));
}

}  // namespace lumarex
