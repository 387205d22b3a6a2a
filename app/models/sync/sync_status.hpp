#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/sync/sync_records.hpp"

namespace lumarex {

// The account library's digest as the service computes it.
struct SyncLibrarySummary {
  std::int64_t mediaCount = 0;
  std::string digest;  // 64 lower-case hexadecimal digits

  bool operator==(const SyncLibrarySummary&) const = default;
};

// One answer of the status call, with the defaults of absent keys.
struct SyncStatus {
  bool syncEnabled = false;
  std::int64_t storageQuotaGb = 0;
  std::int64_t usedStorageBytes = 0;
  std::int64_t pollIntervalSeconds = 45;
  SyncTime serverTime{};
  bool sharedActivityPollingEligible = false;
  std::optional<SyncTime> lastChangeAt;
  // The answer carried "lastChangeAt" at all, also as null.
  bool reportsLastChange = false;
  bool readOnly = false;
  // The service accepts camera RAW files.
  bool rawSupport = false;
  // The largest file one upload may carry; none or below 1: no limit.
  std::optional<std::int64_t> maxUploadBytes;
  std::optional<SyncLibrarySummary> library;

  bool operator==(const SyncStatus&) const = default;
};

// The last comparison of the service's library digest with this device's.
enum class SyncLibraryComparison { unknown, inStep, differs, differsAfterReconcile };

}  // namespace lumarex
