/*
 * Turns the service's answer to an upload request into a SyncUploadTarget. Required texts must be
 * there, optional ones may be missing or null, and the expiry and storage kind fall back to
 * defaults. A field of the wrong type among the texts throws RecordTypeError, so no half-read
 * target is returned.
 */
#include "services/sync/sync_transfer_targets.hpp"

#include "models/record_type_error.hpp"
#include "models/sync/sync_json_fields.hpp"

namespace lumarex {

namespace {

std::string requiredText(const SyncJson& data, const char* key) {
  const SyncJson* value = syncjson::find(data, key);
  if (value == nullptr || !value->is_string()) {
    throw RecordTypeError(std::string("SyncUploadTarget \"") + key + "\" is not a text");
  }
  return value->get<std::string>();
}

// Values that are not texts keep their JSON form: 42 becomes "42" and true becomes "true".
std::string asText(const SyncJson& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

SyncUploadTarget SyncUploadTarget::fromJson(const SyncJson& data, SyncTime now) {
  if (!data.is_object()) throw RecordTypeError("SyncUploadTarget is not an object");
  SyncUploadTarget target;
  target.uploadSessionId = requiredText(data, "uploadSessionId");
  target.clientMediaId = requiredText(data, "clientMediaId");
  if (const SyncJson* bucket = syncjson::find(data, "bucket"); bucket != nullptr && !bucket->is_null()) {
    if (!bucket->is_string()) throw RecordTypeError("SyncUploadTarget \"bucket\" is not a text");
    target.bucket = bucket->get<std::string>();
  }
  if (const SyncJson* key = syncjson::find(data, "objectKey"); key != nullptr && !key->is_null()) {
    if (!key->is_string()) throw RecordTypeError("SyncUploadTarget \"objectKey\" is not a text");
    target.objectKey = key->get<std::string>();
  }
  if (const SyncJson* url = syncjson::find(data, "uploadUrl"); url != nullptr && !url->is_null()) {
    if (!url->is_string()) throw RecordTypeError("SyncUploadTarget \"uploadUrl\" is not a text");
    target.uploadUrl = url->get<std::string>();
  }
  // Headers that are not an object are ignored rather than refused.
  if (const SyncJson* headers = syncjson::find(data, "uploadHeaders"); headers != nullptr && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) target.uploadHeaders.emplace_back(name, asText(value));
  }
  target.expiresAt = syncjson::time(data, "expiresAt").value_or(now);
  const auto kind = syncjson::text(data, "storageKind");
  // A missing or unknown kind counts as s3, and uploadToSignedUrl then refuses the target if it
  // also lacks an address.
  target.storageKind = (kind ? StorageKindWire::fromName(*kind) : std::nullopt).value_or(StorageKind::s3);
  return target;
}

}  // namespace lumarex
