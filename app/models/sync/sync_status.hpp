#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "models/own_storage/storage_capabilities.hpp"
#include "models/sync/sync_records.hpp"

namespace lumarex {

// The account library's digest as the service computes it.
struct SyncLibrarySummary {
  std::int64_t mediaCount = 0;
  std::string digest;  // 64 lower-case hexadecimal digits

  // None unless the value is a map whose "mediaCount" is a number not below
  // 0 (a fraction is cut off) and whose "digest" is 64 lower-case
  // hexadecimal digits; other keys are ignored.
  static std::optional<SyncLibrarySummary> fromJson(const nlohmann::ordered_json& value);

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
  StorageCapabilities storage;
  bool readOnly = false;
  // The service accepts camera RAW files.
  bool rawSupport = false;
  // The largest file one upload may carry; none or below 1: no limit.
  std::optional<std::int64_t> maxUploadBytes;
  std::optional<SyncLibrarySummary> library;

  // The "data" object of a status answer. Absent or null keys give the
  // defaults above (the server time: `now`); a present key of another type
  // throws RecordTypeError, so the whole answer fails.
  static SyncStatus fromJson(const nlohmann::ordered_json& data, SyncTime now);

  bool operator==(const SyncStatus&) const = default;
};

// A number under `key` as an integer, a fraction cut off toward zero; none
// when absent or null. RecordTypeError for another type or a number beyond
// 64 bits.
std::optional<std::int64_t> statusNumberAsInteger(const nlohmann::ordered_json& map, const char* record,
                                                  const char* key);

// The last comparison of the service's library digest with this device's.
enum class SyncLibraryComparison { unknown, inStep, differs, differsAfterReconcile };

}  // namespace lumarex
