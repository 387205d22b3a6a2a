/*
 * Reads the storage service's JSON answers into plain records. The outer readers pick out nested
 * objects and lists and hand them to the reader of each part, with small helpers deciding what
 * counts as a missing value. A RecordTypeError from a nested reader passes straight through the
 * outer one, so a caller gets a whole record or none.
 */
#include "models/own_storage/own_storage_records.hpp"

#include <nlohmann/json.hpp>

#include "models/account/answer_fields.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {
namespace {

using Json = nlohmann::ordered_json;

// The value under `key` unless it is absent or null.
const Json* present(const Json& map, const char* key) {
  // A value that is no object has no keys, so each lookup in it comes back as missing.
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  // Points into `map`, so the result is good only while `map` lives unchanged.
  return &*it;
}

// A list whose texts are kept and whose other entries are skipped.
std::vector<std::string> textsOf(const Json& map, const char* record, const char* key) {
  std::vector<std::string> texts;
  const Json* list = present(map, key);
  if (list == nullptr) return texts;
  // Only the container's type is strict: a text in place of the list throws, while a list of a
  // text, a number and a text gives two texts.
  if (!list->is_array()) throw RecordTypeError(std::string(record) + " value \"" + key + "\" is not a list");
  for (const Json& entry : *list) {
    if (entry.is_string()) texts.push_back(entry.get<std::string>());
  }
  return texts;
}

// A list or nothing; another type fails the answer.
const Json* listOf(const Json& map, const char* record, const char* key) {
  const Json* list = present(map, key);
  if (list != nullptr && !list->is_array()) {
    throw RecordTypeError(std::string(record) + " value \"" + key + "\" is not a list");
  }
  return list;
}

// A missing name and an unknown one both come back as none, and the caller chooses what that
// means: the configuration falls back to s3, a kind option is dropped.
std::optional<StorageKind> kindOf(const Json& map, const char* record, const char* key) {
  const auto name = answer_fields::text(map, record, key);
  return name ? StorageKindWire::fromName(*name) : std::nullopt;
}

}  // namespace

OwnStorageConfiguration OwnStorageConfiguration::fromJson(const Json& map) {
  constexpr const char* kRecord = "OwnStorageConfiguration";
  using answer_fields::flag;
  using answer_fields::text;
  OwnStorageConfiguration out;
  out.provider = text(map, kRecord, "provider").value_or("s3");
  out.storageKind = kindOf(map, kRecord, "storageKind").value_or(StorageKind::s3);
  out.storageKindLabel = text(map, kRecord, "storageKindLabel");
  out.displayHost = text(map, kRecord, "displayHost");
  out.endpoint = text(map, kRecord, "endpoint");
  out.region = text(map, kRecord, "region");
  out.bucket = text(map, kRecord, "bucket");
  out.keyPrefix = text(map, kRecord, "keyPrefix");
  out.accessKey = text(map, kRecord, "accessKey");
  out.usePathStyle = flag(map, kRecord, "usePathStyle").value_or(false);
  out.verified = flag(map, kRecord, "verified").value_or(false);
  // These three flags stay optional, so a service that says nothing about them can be told from
  // one that says false; the flags with a fallback lose that difference.
  out.sharing = flag(map, kRecord, "sharing");
  out.webViewer = flag(map, kRecord, "webViewer");
  out.serverPreviews = flag(map, kRecord, "serverPreviews");
  out.credentialsOnDevice = flag(map, kRecord, "credentialsOnDevice").value_or(false);
  out.limitations = textsOf(map, kRecord, "limitations");
  out.lastError = text(map, kRecord, "lastError");
  out.locationId = text(map, kRecord, "locationId");
  return out;
}

std::optional<OwnStorageKindOption> OwnStorageKindOption::fromJson(const Json& map) {
  constexpr const char* kRecord = "OwnStorageKindOption";
  using answer_fields::flag;
  OwnStorageKindOption out;
  // Every value is read before the kind decides, so a wrongly typed one
  // fails the answer whatever the kind.
  const std::optional<StorageKind> kind = kindOf(map, kRecord, "kind");
  out.label = answer_fields::text(map, kRecord, "label").value_or("");
  out.sharing = flag(map, kRecord, "sharing");
  out.webViewer = flag(map, kRecord, "webViewer");
  out.serverPreviews = flag(map, kRecord, "serverPreviews");
  out.credentialsOnDevice = flag(map, kRecord, "credentialsOnDevice");
  out.limitations = textsOf(map, kRecord, "limitations");
  // Leaves out a kind this program doesn't know without failing the rest of the list.
  if (!kind) return std::nullopt;
  out.kind = *kind;
  return out;
}

OwnStorageState OwnStorageState::fromJson(const Json& data) {
  constexpr const char* kRecord = "OwnStorageState";
  OwnStorageState out;
  // Null is a valid answer and gives a state with no configuration and no kinds; another
  // non-object throws on the next line.
  if (data.is_null()) return out;
  if (!data.is_object()) throw RecordTypeError("OwnStorageState \"data\" is not an object");
  if (const Json* configuration = present(data, "configuration")) {
    // Stricter than the save result, which passes over a configuration that is no object.
    if (!configuration->is_object()) throw RecordTypeError("OwnStorageState value \"configuration\" is not an object");
    out.configuration = OwnStorageConfiguration::fromJson(*configuration);
  }
  if (const Json* kinds = listOf(data, kRecord, "kinds")) {
    for (const Json& entry : *kinds) {
      // A stray entry is skipped, but an object with a wrongly typed value still throws and ends
      // the whole read.
      if (!entry.is_object()) continue;
      if (auto option = OwnStorageKindOption::fromJson(entry)) out.kinds.push_back(*std::move(option));
    }
  }
  return out;
}

OwnStorageCheck OwnStorageCheck::fromJson(const Json& map) {
  constexpr const char* kRecord = "OwnStorageCheck";
  OwnStorageCheck out;
  out.name = answer_fields::text(map, kRecord, "name").value_or("");
  // A check that does not report its outcome counts as failed.
  out.passed = answer_fields::flag(map, kRecord, "passed").value_or(false);
  out.detail = answer_fields::text(map, kRecord, "detail");
  return out;
}

OwnStorageSaveResult OwnStorageSaveResult::fromAnswer(const Json& answer) {
  constexpr const char* kRecord = "OwnStorageSaveResult";
  // Static, so that the reference to it below stays valid and no empty object is built on each
  // call.
  static const Json kEmpty = Json::object();
  const Json* found = present(answer, "data");
  // A missing, null or wrongly typed "data" is read as an empty object, which leaves the
  // configuration unset and the checks empty while the message can still be read.
  const Json& data = found != nullptr && found->is_object() ? *found : kEmpty;
  OwnStorageSaveResult out;
  if (const Json* configuration = present(data, "configuration"); configuration && configuration->is_object()) {
    out.configuration = OwnStorageConfiguration::fromJson(*configuration);
  }
  // Unlike the configuration above, "checks" of another type than a list throws instead of being
  // passed over.
  if (const Json* checks = listOf(data, kRecord, "checks")) {
    for (const Json& entry : *checks) {
      if (entry.is_object()) out.checks.push_back(OwnStorageCheck::fromJson(entry));
    }
  }
  // Taken from `answer`, not `data`, so it survives when "data" is unusable.
  out.message = answer_fields::text(answer, kRecord, "message").value_or("");
  return out;
}

}  // namespace lumarex
