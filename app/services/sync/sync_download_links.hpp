#pragma once

#include <map>
#include <optional>
#include <string>

#include "services/api/api_client.hpp"
#include "services/sync/sync_transfer_targets.hpp"

namespace lumarex {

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
