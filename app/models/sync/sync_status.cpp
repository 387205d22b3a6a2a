/*
 * Reads the service's status answer from JSON with two levels of strictness. SyncStatus::fromJson
 * lets a wrongly typed key throw, so the whole answer fails, while bad content inside the library
 * summary only gives no summary. Both read counts or byte sizes through statusNumberAsInteger,
 * which also takes numbers held as floating point.
 */
#include "models/sync/sync_status.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "models/account/answer_fields.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {

namespace {

constexpr const char* kRecord = "SyncStatus";

bool isLowerHexDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::optional<std::int64_t> statusNumberAsInteger(const nlohmann::ordered_json& map, const char* record,
                                                  const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (it->is_number_float()) {
    // Truncation goes toward zero, so 12.9 gives 12 and -0.5 gives 0. The test below is written as
    // a negation so that NaN, which fails both comparisons, throws too; casting such a value would
    // be undefined.
    const double value = std::trunc(it->get<double>());
    // 2^63 is the first double beyond the range.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
      throw RecordTypeError(std::string(record) + " \"" + key + "\" is beyond a whole number");
    return static_cast<std::int64_t>(value);
  }
  return answer_fields::integer(map, record, key);
}

std::optional<SyncLibrarySummary> SyncLibrarySummary::fromJson(const nlohmann::ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto count = value.find("mediaCount");
  const auto digest = value.find("digest");
  if (count == value.end() || !count->is_number() || digest == value.end() || !digest->is_string()) return std::nullopt;
  std::optional<std::int64_t> mediaCount;
  // A count beyond 64 bits costs only the summary; left uncaught, the throw would end the reading
  // of the whole status.
  try {
    mediaCount = statusNumberAsInteger(value, "SyncLibrarySummary", "mediaCount");
  } catch (const RecordTypeError&) {
    return std::nullopt;
  }
  // The raw double is tested as well because -0.5 is already 0 after truncation and would pass as
  // a count of 0.
  if (!mediaCount || *mediaCount < 0 || (count->is_number_float() && count->get<double>() < 0)) return std::nullopt;
  const auto text = digest->get<std::string>();
  if (!isLowerHexDigest(text)) return std::nullopt;
  return SyncLibrarySummary{*mediaCount, text};
}

SyncStatus SyncStatus::fromJson(const nlohmann::ordered_json& data, SyncTime now) {
  if (!data.is_object()) throw RecordTypeError("SyncStatus \"data\" is not an object");
  SyncStatus status;
  status.syncEnabled = answer_fields::flag(data, kRecord, "syncEnabled").value_or(false);
  status.storageQuotaGb = answer_fields::integer(data, kRecord, "storageQuotaGb").value_or(0);
  status.usedStorageBytes = statusNumberAsInteger(data, kRecord, "usedStorageBytes").value_or(0);
  status.pollIntervalSeconds = answer_fields::integer(data, kRecord, "pollIntervalSeconds").value_or(45);
  const auto serverTime = answer_fields::text(data, kRecord, "serverTime");
  // A text that does not parse falls back to `now` just like an absent one.
  status.serverTime = (serverTime ? parseSyncTime(*serverTime) : std::nullopt).value_or(now);
  status.sharedActivityPollingEligible =
      answer_fields::flag(data, kRecord, "sharedActivityPollingEligible").value_or(false);
  status.reportsLastChange = data.contains("lastChangeAt");
  // An unparsable text leaves the time at none while reportsLastChange stays true.
  if (const auto lastChange = answer_fields::text(data, kRecord, "lastChangeAt"))
    status.lastChangeAt = parseSyncTime(*lastChange);
  if (const auto storage = data.find("storage"); storage != data.end() && !storage->is_null()) {
    if (!storage->is_object()) throw RecordTypeError("SyncStatus \"storage\" is not an object");
    status.storage = StorageCapabilities::fromJson(*storage);
  }
  status.readOnly = answer_fields::flag(data, kRecord, "readOnly").value_or(false);
  status.rawSupport = answer_fields::flag(data, kRecord, "rawSupport").value_or(false);
  status.maxUploadBytes = statusNumberAsInteger(data, kRecord, "maxUploadBytes");
  // A library that is not an object throws, but an object with a bad count or digest just leaves
  // the field at none.
  if (const auto library = data.find("library"); library != data.end() && !library->is_null()) {
    if (!library->is_object()) throw RecordTypeError("SyncStatus \"library\" is not an object");
    status.library = SyncLibrarySummary::fromJson(*library);
  }
  return status;
}

}  // namespace lumarex
