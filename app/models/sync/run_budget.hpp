#pragma once

#include <cstdint>
#include <optional>

#include "models/sync/sync_tuning.hpp"

namespace lumarex {

// What one run may still transfer: made from the run's tuning once the run
// passed its checks, asked before every file by the upload and download
// loops, told of every finished transfer, and read by the run's end to pick
// its outcome and its continuation.
class RunBudget {
 public:
  explicit RunBudget(const SyncTuning& tuning);

  // Whether a file of `sizeBytes` may be transferred now. The first rule
  // that decides wins: no items left refuses; an upload leaves the reserve of
  // items, and once anything moved the reserve of bytes, to the downloads of
  // the run; what fits is admitted; a larger upload goes only as the run's
  // first transfer and only when it is larger than the whole run's bytes, a
  // larger download only as the run's first download.
  bool admits(std::int64_t sizeBytes) const;
  // One finished transfer: an item less and its bytes less (never below 0).
  void consume(std::int64_t sizeBytes, bool isDownload);

  // None: unlimited.
  std::optional<std::int64_t> itemsLeft;
  std::optional<std::int64_t> bytesLeft;
  std::optional<std::int64_t> bytesTotal;
  // What uploads leave to the downloads of the same run: the limit less its
  // integer half.
  std::optional<std::int64_t> pushItemReserve;
  std::optional<std::int64_t> pushByteReserve;
  // The loop asking now is an upload loop.
  bool pushing = false;
  bool anyConsumed = false;
  bool downloadConsumed = false;
  // The service refused an upload of this run for the account's storage
  // quota (HTTP 507).
  bool quotaRefused = false;
  // An upload was not sent, or was refused, because the storage is full.
  bool quotaReached = false;
  // Remote deletions the media push sent in this run.
  std::int64_t deletionsSent = 0;
};

}  // namespace lumarex
