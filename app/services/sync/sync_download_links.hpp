#pragma once

#include <map>
#include <optional>
#include <string>

#include "models/own_storage/storage_capabilities.hpp"
#include "models/sync/sync_records.hpp"
#include "services/api/api_client.hpp"

namespace lumarex {

// Where the bytes of one media item can be fetched: a signed URL with its
// headers, or (no URL) the object key on the account's own storage of
// `storageKind`.
struct SyncDownloadTarget {
  std::string clientMediaId;
  std::optional<std::string> url;
  std::map<std::string, std::string> headers;
  std::optional<SyncTime> expiresAt;
  std::string objectKey;
  StorageKind storageKind = StorageKind::s3;

  bool operator==(const SyncDownloadTarget&) const = default;
};

// The service's answer for a set of media ids: a target per id it can hand
// out, a reason ("deleted", "not_found") per id it cannot, and whether it
// listed the ids it cannot hand out at all. Only an answer that did may be
// read as "every id without a target is gone".
struct SyncDownloadLinks {
  std::map<std::string, SyncDownloadTarget, std::less<>> targets;
  std::map<std::string, std::string, std::less<>> unavailable;
  bool reportsUnavailable = false;

  bool operator==(const SyncDownloadLinks&) const = default;

  // Reads one answer of "/sync/media/download-urls" (its "data" object).
  // Entries that do not read are skipped; an answer without a "urls" list
  // throws an ApiException with status 200.
  static SyncDownloadLinks fromAnswer(const ApiClient::Json& answer);
  // Adds a later answer for other ids: it reports the unavailable ids only
  // when both did.
  void merge(SyncDownloadLinks later);
};

}  // namespace lumarex
