// The manifest, page by page.
#include <stdexcept>

#include "models/record_type_error.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

namespace {

constexpr const char* kIncomplete = "The manifest answer was incomplete.";

}  // namespace

Task<SyncManifest> SyncRepository::fetchManifest(std::string token, SyncManifestQuery query) {
  QueryParameters parameters;
  const auto add = [&](const char* key, const std::optional<std::string>& value) {
    // A value that is present but empty is dropped like an absent one, so the request never
    // carries a parameter without text.
    if (value && !value->empty()) parameters.emplace_back(key, *value);
  };
  add("updatedSince", query.updatedSince);
  add("afterUpdatedAt", query.afterUpdatedAt);
  add("afterId", query.afterId);
  add("windowEnd", query.windowEnd);
  const ApiClient::Json answer =
      co_await client_.get(client_.uri("/sync/manifest", parameters), std::move(token), limits_.manifest);
  // The clock is read after the answer has arrived, so `now` is the time of receipt, not of the
  // request.
  co_return manifestOfAnswer(answer, localtime::fromClock(clock_.now()));
}

SyncManifest SyncRepository::manifestOfAnswer(const ApiClient::Json& answer, SyncTime now) {
  // Only an object is searched. For anything else `data` is the end iterator, and the test below
  // stops before it is dereferenced.
  const auto data = answer.is_object() ? answer.find("data") : answer.end();
  if (!answer.is_object() || data == answer.end() || !data->is_object()) throw ApiException(kIncomplete);
  const auto serverTime = data->find("serverTime");
  // A text that parseSyncTime cannot read fails the page just as a missing field does.
  if (serverTime == data->end() || !serverTime->is_string() || !parseSyncTime(serverTime->get<std::string>())) {
    throw ApiException(kIncomplete);
  }
  const auto media = data->find("media");
  // An empty array passes this check; a missing field or another type is refused.
  if (media == data->end() || !media->is_array()) throw ApiException(kIncomplete);
  // A page is applied whole or not at all: a row that does not read fails
  // the page like a missing field.
  try {
    return SyncManifest::fromJson(*data, now);
  } catch (const RecordTypeError&) {
    throw ApiException(kIncomplete);
  } catch (const SyncRecordReadError&) {
    throw ApiException(kIncomplete);
  } catch (const nlohmann::json::exception&) {
    throw ApiException(kIncomplete);
  }
}

}  // namespace lumarex
