// Own storage: the account's S3 configuration (checked here against a
// scripted outcome) or the record of a WebDAV or SFTP storage that the
// account's devices checked themselves. The status's storage block and the
// upload, download and deletion routes follow what is saved here.
#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

#include "service/own_storage_state.hpp"
#include "service/request_checks.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

void OwnStorageState::reset() {
  // Clears this area alone; the storage blocks that applyToLibrary() wrote belong to the sync
  // area.
  configurations.clear();
  failingChecks.clear();
}

namespace {

Json textOrNull(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// One accepted storage kind. deviceHeld picks the save path in save() and the features that
// kindsJson() offers.
struct KindTraits {
  const char* kind;
  const char* label;
  bool deviceHeld;
};

// The table order is the order clients receive. deviceHeld has to agree with
// credentialsOnDevice(), which decides the same thing separately by comparing the kind with "s3";
// a new kind must satisfy both.
constexpr KindTraits kKinds[] = {
    {"s3", "S3-compatible storage", false}, {"webdav", "WebDAV", true}, {"sftp", "SFTP", true}};

// The comparison is exact, so "S3" is unknown and gives nullptr. The pointer refers to the
// constant table and stays valid.
const KindTraits* traitsOf(const std::string& kind) {
  for (const auto& traits : kKinds) {
    if (kind == traits.kind) return &traits;
  }
  return nullptr;
}

// What a device-held storage cannot offer: the service never reaches it.
Json limitationsOf(bool deviceHeld) {
  return deviceHeld ? Json::array({"sharing", "webViewer", "serverPreviews"}) : Json::array();
}

Json kindsJson() {
  Json kinds = Json::array();
  for (const auto& traits : kKinds) {
    Json option = Json::object();
    option["kind"] = traits.kind;
    option["label"] = traits.label;
    option["sharing"] = !traits.deviceHeld;
    option["webViewer"] = !traits.deviceHeld;
    option["serverPreviews"] = !traits.deviceHeld;
    option["credentialsOnDevice"] = traits.deviceHeld;
    option["limitations"] = limitationsOf(traits.deviceHeld);
    kinds.push_back(option);
  }
  return kinds;
}

// The status block follows the configuration in force.
void applyToLibrary(SyncLibrary& library, const OwnStorageConfiguration& configuration) {
  library.storage.ownStorage = true;
  library.storage.kind = configuration.storageKind;
  // Mirrors the check result, not mere presence: a WebDAV storage saved with deviceVerified false
  // has ownStorage true and configured false.
  library.storage.configured = configuration.verified;
  library.storage.sharing = !configuration.credentialsOnDevice();
  library.storage.locationId = configuration.locationId;
}

Json checkJson(const std::string& name, const std::optional<std::string>& failure) {
  Json check = Json::object();
  check["name"] = name;
  check["passed"] = !failure.has_value();
  check["detail"] = textOrNull(failure);
  return check;
}

// Runs the scripted S3 checks; answers the checks and the first failure.
Json runS3Checks(const std::map<std::string, std::string>& failing, std::optional<std::string>& failure) {
  // With "read" scripted to fail as "denied", the array holds connect and write as passed and read
  // as failed, and failure becomes "read: denied"; sign and delete do not appear. failure is left
  // untouched when the run passes, so callers hand in an empty one. A scripted name outside
  // s3CheckSteps() has no effect.
  Json checks = Json::array();
  for (const auto& step : s3CheckSteps()) {
    const auto found = failing.find(step);
    const std::optional<std::string> detail =
        found == failing.end() ? std::nullopt : std::optional<std::string>(found->second);
    checks.push_back(checkJson(step, detail));
    if (detail) {
      failure = step + ": " + *detail;
      break;
    }
  }
  return checks;
}

// Any status but 200 is reported as a failed storage check. The configuration is included then
// too: saveS3() passes the rejected candidate, verify() the stored one.
Reply saveResult(const OwnStorageConfiguration& configuration, const Json& checks, const std::string& message,
                 int status) {
  Json body = Json::object();
  body["message"] = message;
  if (status != 200) {
    body["errors"] = Json::object();
    body["code"] = "storage_check_failed";
  }
  body["data"] = Json::object();
  body["data"]["configuration"] = ownStorageConfigurationJson(configuration);
  body["data"]["checks"] = checks;
  return Reply{status, "application/json", body.dump(), {}};
}

Reply fetch(RouteRequest& call) {
  const auto& configurations = call.data.area<OwnStorageState>().configurations;
  const auto found = configurations.find(call.account->id);
  Json data = Json::object();
  data["configuration"] = found == configurations.end() ? Json(nullptr) : ownStorageConfigurationJson(found->second);
  data["kinds"] = kindsJson();
  return dataReply(data);
}

// Validates the fields, builds a candidate, runs the scripted checks on it and stores it only if
// they pass. The secret key must be sent on each save, even when the access key is kept, but it is
// not copied into the configuration.
Reply saveS3(RouteRequest& call) {
  FieldErrors errors;
  for (const char* key : {"provider", "endpoint", "region", "bucket", "keyPrefix", "accessKey", "secretKey"}) {
    if (wrongText(call, key)) errors.push_back({key, {"Must be a text."}});
  }
  OwnStorageState& own = call.data.area<OwnStorageState>();
  // An empty access key keeps the one of the S3 storage in force, as the
  // settings send it when the user left it unchanged.
  const auto inForce = own.configurations.find(call.account->id);
  // Taken only from a stored S3 configuration with a non-empty key. After a switch from WebDAV
  // there is nothing to keep, so the access key becomes required again. This is a copy, so it
  // outlives the overwrite of the stored entry below.
  const std::optional<std::string> keptAccessKey =
      inForce != own.configurations.end() && inForce->second.storageKind == "s3" && inForce->second.accessKey &&
              !inForce->second.accessKey->empty()
          ? inForce->second.accessKey
          : std::nullopt;
  for (const char* key : {"endpoint", "bucket", "accessKey", "secretKey"}) {
    // key is a plain character pointer; the string_view makes this compare the text instead of the
    // addresses.
    if (std::string_view(key) == "accessKey" && keptAccessKey) continue;
    // A field of the wrong type was reported in the first loop, so it is skipped here and gets one
    // error, not two.
    if (!wrongText(call, key) && call.text(key).empty()) errors.push_back({key, {"This field is required."}});
  }
  if (wrongBool(call, "usePathStyle")) errors.push_back({"usePathStyle", {"Must be true or false."}});
  if (!errors.empty()) return fieldErrors(errors);

  OwnStorageConfiguration configuration;
  // Only the provider name can vary. storageKind keeps its default "s3", which is what makes
  // credentialsOnDevice() false for this configuration.
  configuration.provider = call.has("provider") && !call.text("provider").empty() ? call.text("provider") : "s3";
  configuration.endpoint = call.text("endpoint");
  configuration.region = call.text("region");
  configuration.bucket = call.text("bucket");
  configuration.keyPrefix = call.text("keyPrefix");
  configuration.accessKey = call.text("accessKey").empty() ? keptAccessKey : call.text("accessKey");
  configuration.usePathStyle = call.body.value("usePathStyle", Json(false)) == true;
  std::optional<std::string> failure;
  // An account without scripted failures gets an empty map here, so its checks pass.
  const Json checks = runS3Checks(own.failingChecks[call.account->id], failure);
  if (failure) {
    // Nothing changes: the storage in force stays in force.
    configuration.lastError = failure;
    return saveResult(configuration, checks, "The storage check failed (" + *failure + "), so nothing was saved.", 422);
  }
  configuration.verified = true;
  // S3 storage has no location marker: the service reaches it itself.
  SyncLibrary& library = call.data.area<SyncState>().library(call.account->id);
  // The whole entry is replaced, so a former WebDAV or SFTP storage loses its display host and
  // location id. The library's status block has to be updated in the same step, because it holds
  // copies of these values.
  own.configurations[call.account->id] = configuration;
  applyToLibrary(library, configuration);
  return saveResult(configuration, checks, "Your storage passed every check and is in use.", 200);
}

// Records what the device reports, without running checks. With place "A1" on record, sending "B2"
// alone is refused with 409, "B2" with adopt renames the place, and newPlace starts a place that
// the media must be uploaded to again.
Reply saveDeviceHeld(RouteRequest& call) {
  FieldErrors errors;
  const std::string kind = call.text("storageKind");
  if (wrongText(call, "displayHost")) errors.push_back({"displayHost", {"Must be a text."}});
  // Unlike the other flags this one is mandatory, because the device's own check is the only
  // source for verified.
  if (!call.has("deviceVerified") || wrongBool(call, "deviceVerified")) {
    errors.push_back({"deviceVerified", {"Must be true or false."}});
  }
  if (wrongText(call, "locationId") || (call.has("locationId") && !safeSyncId(call.text("locationId")))) {
    errors.push_back({"locationId", {"The location id must be 1 to 120 letters, digits, - or _."}});
  }
  if (wrongBool(call, "newPlace")) errors.push_back({"newPlace", {"Must be true or false."}});
  if (wrongBool(call, "adopt")) errors.push_back({"adopt", {"Must be true or false."}});
  const bool newPlace = call.body.value("newPlace", Json(false)) == true;
  const bool adopt = call.body.value("adopt", Json(false)) == true;
  if (newPlace && adopt) errors.push_back({"adopt", {"A place is either adopted or new, not both."}});
  // From here on adopt implies a given id, so an adopted place never falls through to a generated
  // one.
  if (adopt && !call.has("locationId")) errors.push_back({"locationId", {"Adopting a place needs its id."}});
  if (!errors.empty()) return fieldErrors(errors);

  OwnStorageState& own = call.data.area<OwnStorageState>();
  SyncState& sync = call.data.area<SyncState>();
  SyncLibrary& library = sync.library(call.account->id);
  const auto previous = own.configurations.find(call.account->id);
  const bool hadOne = previous != own.configurations.end();
  const std::optional<std::string> given =
      call.has("locationId") ? std::optional(call.text("locationId")) : std::nullopt;
  // Adopting renames a place on record, so it needs a stored storage of the same kind; S3 to
  // WebDAV cannot be an adoption.
  if (adopt && (!hadOne || previous->second.storageKind != kind)) {
    return fieldError("adopt", "There is no storage of this kind whose place could be adopted.");
  }
  // Without either flag the device confirms the place on record; another id
  // would move the account's bytes without anyone saying so.
  if (!adopt && !newPlace && hadOne && previous->second.locationId && given && *given != *previous->second.locationId) {
    Json body = Json::object();
    body["message"] = "The storage location does not match the account's storage.";
    body["errors"] = Json::object();
    body["code"] = nullptr;
    body["reason"] = "storage_location_mismatch";
    return Reply{409, "application/json", body.dump(), {}};
  }

  OwnStorageConfiguration configuration;
  configuration.provider = kind;
  configuration.storageKind = kind;
  configuration.displayHost = call.has("displayHost") ? std::optional(call.text("displayHost")) : std::nullopt;
  // get<bool>() throws on another type, so this line relies on the deviceVerified check above.
  configuration.verified = call.body["deviceVerified"].get<bool>();
  const std::optional<std::string> oldLocation = hadOne ? previous->second.locationId : std::nullopt;
  // A given id comes first, then a fresh one for a new place, then the one on record. With "A1"
  // stored and no id sent, newPlace generates an id and a plain save keeps "A1".
  configuration.locationId = given ? given : newPlace ? std::optional(randomAlphanumeric(24, true)) : oldLocation;
  // Reached without an id on a first save, or after S3, when the device sent none.
  if (!configuration.locationId) configuration.locationId = randomAlphanumeric(24, true);
  // The ids must differ: with equal ids queue and target would be the same list, and the erase
  // below would throw away the pending deletions.
  if (adopt && oldLocation && *oldLocation != *configuration.locationId) {
    // The same place under the id its marker holds: its queued deletions go along.
    auto& queue = library.storageDeletions[*oldLocation];
    auto& target = library.storageDeletions[*configuration.locationId];
    // Appended, so deletions already queued under the new id stay and come first.
    target.insert(target.end(), queue.begin(), queue.end());
    library.storageDeletions.erase(*oldLocation);
  }
  if (newPlace) {
    // A new place holds none of the account's bytes yet: every device
    // uploads everything to it again.
    for (const auto& [id, row] : library.media) {
      if (row.deletedAt) continue;
      // The row is changed in a copy and handed to putMedia() with the service's clock, not edited
      // in place. The loop is still walking library.media, so putMedia() has to leave that
      // iteration valid.
      SyncMediaRow copy = row;
      copy.needsReupload = true;
      sync.putMedia(call.account->id, std::move(copy), call.data.now());
    }
  }
  // Stored only after the place rules and the deletion move, which still need the old entry. The
  // new configuration starts empty, so S3 fields such as bucket and access key are not carried
  // over.
  own.configurations[call.account->id] = configuration;
  applyToLibrary(library, configuration);
  return saveResult(configuration, Json::array(),
                    newPlace ? "Saved. Your devices will upload your photographs to this place." : "Saved.", 200);
}

Reply save(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  // The kind is settled before any other field, since the two save paths require different ones.
  // It also guarantees that traitsOf() below is not null.
  if (!call.has("storageKind") || wrongText(call, "storageKind") || traitsOf(call.text("storageKind")) == nullptr) {
    return fieldError("storageKind", "The storage kind must be s3, webdav or sftp.");
  }
  return traitsOf(call.text("storageKind"))->deviceHeld ? saveDeviceHeld(call) : saveS3(call);
}

// Repeats the scripted checks on the stored S3 configuration. Unlike a failed save, a failure here
// is written to the storage in force: it stays set up but becomes unverified, and the status block
// then shows it as not configured.
Reply verify(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  OwnStorageState& own = call.data.area<OwnStorageState>();
  const auto found = own.configurations.find(call.account->id);
  if (found == own.configurations.end()) return errorReply(422, "No storage of your own is set up.");
  // A reference, so the results below change the stored entry itself.
  OwnStorageConfiguration& configuration = found->second;
  if (configuration.credentialsOnDevice()) {
    return errorReply(422, "This storage is checked from your devices; the service cannot reach it.");
  }
  std::optional<std::string> failure;
  const Json checks = runS3Checks(own.failingChecks[call.account->id], failure);
  configuration.verified = !failure;
  // A passing run leaves failure empty, which also clears the error of an earlier run.
  configuration.lastError = failure;
  applyToLibrary(call.data.area<SyncState>().library(call.account->id), configuration);
  if (failure) return saveResult(configuration, checks, "The storage check failed (" + *failure + ").", 422);
  return saveResult(configuration, checks, "Your storage passed every check.", 200);
}

}  // namespace

// Shared by the fetch, save and verify replies. Unset fields appear as null instead of being left
// out, so S3 shows a null displayHost and a device-held storage a null endpoint and bucket. The
// label comes from the table, the feature flags from credentialsOnDevice().
Json ownStorageConfigurationJson(const OwnStorageConfiguration& configuration) {
  const KindTraits* traits = traitsOf(configuration.storageKind);
  const bool deviceHeld = configuration.credentialsOnDevice();
  Json json = Json::object();
  json["provider"] = configuration.provider;
  json["storageKind"] = configuration.storageKind;
  json["storageKindLabel"] = traits == nullptr ? Json(nullptr) : Json(traits->label);
  json["displayHost"] = textOrNull(configuration.displayHost);
  json["endpoint"] = textOrNull(configuration.endpoint);
  json["region"] = textOrNull(configuration.region);
  json["bucket"] = textOrNull(configuration.bucket);
  json["keyPrefix"] = textOrNull(configuration.keyPrefix);
  json["accessKey"] = textOrNull(configuration.accessKey);
  json["usePathStyle"] = configuration.usePathStyle;
  json["verified"] = configuration.verified;
  json["sharing"] = !deviceHeld;
  json["webViewer"] = !deviceHeld;
  json["serverPreviews"] = !deviceHeld;
  json["credentialsOnDevice"] = deviceHeld;
  json["limitations"] = limitationsOf(deviceHeld);
  json["lastError"] = textOrNull(configuration.lastError);
  json["locationId"] = textOrNull(configuration.locationId);
  return json;
}

void registerOwnStorageRoutes(TestService& service) {
  Router& api = service.api();
  // The handlers use call.account without a null check, so these routes need signed-in access.
  api.add("GET", "/account/storage", Access::signedIn, fetch);
  api.add("PUT", "/account/storage", Access::signedIn, save);
  api.add("POST", "/account/storage/verify", Access::signedIn, verify);
}

}  // namespace lumarex::test_service
