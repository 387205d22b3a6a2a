/*
 * Turns the service's JSON answer about media ids into two maps, download targets and reasons for
 * having none, and joins several such answers into one. Reading and merging keep the same rule: an
 * id stands in at most one of the maps, and a target wins over a reason. A missing list of URLs
 * fails the whole reading, while an entry without a text id is passed over.
 */
#include "services/sync/sync_download_links.hpp"

#include "services/api/api_exception.hpp"

namespace lumarex {
namespace {

std::optional<SyncDownloadTarget> targetOf(const ApiClient::Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto id = entry.find("clientMediaId");
  if (id == entry.end() || !id->is_string()) return std::nullopt;
  SyncDownloadTarget target;
  target.clientMediaId = id->get<std::string>();
  if (const auto url = entry.find("url"); url != entry.end() && url->is_string()) target.url = url->get<std::string>();
  if (const auto headers = entry.find("headers"); headers != entry.end() && headers->is_object()) {
    for (const auto& [key, value] : headers->items()) {
      // A value that is not text is kept as its JSON text, so the number 5 becomes "5".
      target.headers.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
  }
  if (const auto expires = entry.find("expiresAt"); expires != entry.end() && expires->is_string()) {
    target.expiresAt = parseSyncTime(expires->get<std::string>());
  }
  if (const auto key = entry.find("objectKey"); key != entry.end() && key->is_string()) {
    target.objectKey = key->get<std::string>();
  }
  if (const auto kind = entry.find("storageKind"); kind != entry.end() && kind->is_string()) {
    // An unknown name falls back to s3; with no text here the target keeps its default kind.
    target.storageKind = StorageKindWire::fromName(kind->get<std::string>()).value_or(StorageKind::s3);
  }
  return target;
}

}  // namespace

SyncDownloadLinks SyncDownloadLinks::fromAnswer(const ApiClient::Json& answer) {
  const auto data = answer.is_object() ? answer.find("data") : answer.end();
  const bool readable = answer.is_object() && data != answer.end() && data->is_object();
  const auto urls = readable ? data->find("urls") : answer.end();
  // `readable` is tested first: without an object under "data", `data->end()` must not be
  // evaluated.
  if (!readable || urls == data->end() || !urls->is_array()) {
    throw ApiException("The download-URL answer carried no URL list.", 200);
  }
  SyncDownloadLinks links;
  for (const auto& entry : *urls) {
    if (auto target = targetOf(entry)) {
      // Copied first, because moving the target takes its own id along.
      auto id = target->clientMediaId;
      links.targets.insert_or_assign(std::move(id), std::move(*target));
    }
  }
  const auto unavailable = data->find("unavailable");
  links.reportsUnavailable = unavailable != data->end() && unavailable->is_array();
  if (links.reportsUnavailable) {
    for (const auto& entry : *unavailable) {
      if (!entry.is_object()) continue;
      const auto id = entry.find("clientMediaId");
      const auto reason = entry.find("reason");
      if (id == entry.end() || !id->is_string() || reason == entry.end() || !reason->is_string()) continue;
      if (!links.targets.contains(id->get<std::string>())) {
        links.unavailable.insert_or_assign(id->get<std::string>(), reason->get<std::string>());
      }
    }
  }
  return links;
}

void SyncDownloadLinks::merge(SyncDownloadLinks later) {
  for (auto& [id, target] : later.targets) {
    // A later target clears an earlier reason, but a later reason below never displaces a target.
    unavailable.erase(id);
    targets.insert_or_assign(id, std::move(target));
  }
  for (auto& [id, reason] : later.unavailable) {
    if (!targets.contains(id)) unavailable.insert_or_assign(id, std::move(reason));
  }
  // One answer without the list makes the sum false for good, so a caller that accumulates must
  // start from true.
  reportsUnavailable = reportsUnavailable && later.reportsUnavailable;
}

}  // namespace lumarex
