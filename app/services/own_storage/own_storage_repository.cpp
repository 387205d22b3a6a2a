/*
 * Builds the JSON bodies for an account's storage settings, sends them through the shared API
 * client and turns the answers into records. Saving an S3 configuration and verifying both pass a
 * caught ApiException to checkFailure, which separates a rejected check, returned as a result,
 * from a failure that is thrown on. Fetching and device-held saves let every exception through.
 */
#include "services/own_storage/own_storage_repository.hpp"

#include "models/own_storage/secret_text.hpp"

namespace lumarex {
namespace {

using Json = ApiClient::Json;
constexpr const char* kStoragePath = "/account/storage";
constexpr const char* kVerifyPath = "/account/storage/verify";

}  // namespace

// Runs for each instance, so every copy wipes its own secretKey.
OwnStorageS3Settings::~OwnStorageS3Settings() {
  wipeSecretText(secretKey);
}

Json OwnStorageRepository::s3Body(const OwnStorageS3Settings& settings) {
  Json body = Json::object();
  body["storageKind"] = StorageKindWire::name(StorageKind::s3);
  body["provider"] = settings.provider;
  body["endpoint"] = settings.endpoint;
  body["region"] = settings.region;
  body["bucket"] = settings.bucket;
  body["keyPrefix"] = settings.keyPrefix;
  body["accessKey"] = settings.accessKey;
  body["secretKey"] = settings.secretKey;
  body["usePathStyle"] = settings.usePathStyle;
  return body;
}

Json OwnStorageRepository::deviceHeldBody(const OwnStorageDeviceHeld& storage) {
  Json body = Json::object();
  body["storageKind"] = StorageKindWire::name(storage.kind);
  // A missing host is sent as an explicit null, so this key is present in every body, unlike the
  // optional ones below.
  body["displayHost"] = storage.displayHost ? Json(*storage.displayHost) : Json(nullptr);
  body["deviceVerified"] = storage.deviceVerified;
  // The optional keys go only when they say something: false is never sent.
  if (storage.locationId) body["locationId"] = *storage.locationId;
  if (storage.newPlace) body["newPlace"] = true;
  if (storage.adopt) body["adopt"] = true;
  return body;
}

// The whole payload, not just its "data" object, goes to fromAnswer, the same shape a successful
// answer has. {"data": {"checks": []}} with status 422 gives a result; {"data": {}} gives none.
std::optional<OwnStorageSaveResult> OwnStorageRepository::checkFailure(const ApiException& error) {
  if (error.statusCode() != 422 || !error.payload()) return std::nullopt;
  const Json& payload = *error.payload();
  if (!payload.is_object()) return std::nullopt;
  const auto data = payload.find("data");
  if (data == payload.end() || !data->is_object()) return std::nullopt;
  if (!data->contains("checks") && !data->contains("configuration")) return std::nullopt;
  return OwnStorageSaveResult::fromAnswer(payload);
}

Task<OwnStorageState> OwnStorageRepository::fetch(std::string token) {
  const Json answer = co_await client_.get(client_.uri(kStoragePath), std::move(token));
  // An answer without "data" reaches fromJson as null.
  const auto data = answer.find("data");
  co_return OwnStorageState::fromJson(data == answer.end() ? Json(nullptr) : *data);
}

Task<OwnStorageSaveResult> OwnStorageRepository::saveS3(OwnStorageS3Settings settings, std::string token) {
  Json body = s3Body(settings);
  // The body holds its own copy by now. Wiping here, before the wait, keeps the parameter's copy
  // from living in the coroutine frame for the whole exchange.
  wipeSecretText(settings.secretKey);
  std::optional<OwnStorageSaveResult> failed;
  try {
    const Json answer = co_await client_.put(client_.uri(kStoragePath), std::move(body), std::move(token));
    co_return OwnStorageSaveResult::fromAnswer(answer);
  } catch (const ApiException& error) {
    failed = checkFailure(error);
    // Rethrows the caught exception itself, with its status and payload intact.
    if (!failed) throw;
  }
  co_return *std::move(failed);
}

Task<OwnStorageSaveResult> OwnStorageRepository::saveDeviceHeld(OwnStorageDeviceHeld storage, std::string token) {
  const Json answer = co_await client_.put(client_.uri(kStoragePath), deviceHeldBody(storage), std::move(token));
  co_return OwnStorageSaveResult::fromAnswer(answer);
}

Task<OwnStorageSaveResult> OwnStorageRepository::verify(std::string token) {
  std::optional<OwnStorageSaveResult> failed;
  try {
    const Json answer = co_await client_.post(client_.uri(kVerifyPath), Json::object(), std::move(token));
    co_return OwnStorageSaveResult::fromAnswer(answer);
  } catch (const ApiException& error) {
    failed = checkFailure(error);
    if (!failed) throw;
  }
  co_return *std::move(failed);
}

}  // namespace lumarex
