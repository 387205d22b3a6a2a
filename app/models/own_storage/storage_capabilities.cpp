/*
 * Builds the storage settings of an account from a status answer and prints a storage kind to
 * streams. Parsing starts from the default record and overwrites one field at a time, so an answer
 * that stops it with an error hands back no half-read record.
 */
#include "models/own_storage/storage_capabilities.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

#include "models/account/answer_fields.hpp"
#include "models/record_type_error.hpp"
#include "models/sync/sync_status.hpp"

namespace lumarex {

std::ostream& operator<<(std::ostream& out, StorageKind kind) {
  return out << toString(kind);
}

StorageCapabilities StorageCapabilities::fromJson(const nlohmann::ordered_json& map) {
  StorageCapabilities out;
  if (!map.is_object()) return out;
  constexpr const char* kRecord = "StorageCapabilities";
  out.ownStorage = answer_fields::flag(map, kRecord, "ownStorage").value_or(false);
  // An unknown name is no error: kind stays empty, and credentialsOnDevice() is then false even
  // with ownStorage set.
  if (const auto kind = answer_fields::text(map, kRecord, "kind")) out.kind = StorageKindWire::fromName(*kind);
  out.configured = answer_fields::flag(map, kRecord, "configured").value_or(true);
  out.sharing = answer_fields::flag(map, kRecord, "sharing").value_or(true);
  (void)answer_fields::flag(map, kRecord, "webViewer");
  (void)answer_fields::flag(map, kRecord, "serverPreviews");
  // The list is checked for its kind only; its elements are neither read nor kept.
  if (const auto it = map.find("limitations"); it != map.end() && !it->is_null() && !it->is_array())
    throw RecordTypeError("StorageCapabilities \"limitations\" is not a list");
  out.pendingDeletions = statusNumberAsInteger(map, kRecord, "pendingDeletions").value_or(0);
  out.locationId = answer_fields::text(map, kRecord, "locationId");
  return out;
}

}  // namespace lumarex
