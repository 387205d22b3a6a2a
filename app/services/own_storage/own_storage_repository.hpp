#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/own_storage/own_storage_records.hpp"
#include "services/api/api_client.hpp"

namespace lumarex {

// An S3 configuration to save. The secret key goes into the request body
// and nowhere else; it is wiped when the value goes.
struct OwnStorageS3Settings {
  std::string accessKey;
  std::string bucket;
  std::string endpoint;
  std::string keyPrefix;
  std::string provider;
  std::string region;
  std::string secretKey;
  bool usePathStyle = false;

  OwnStorageS3Settings() = default;
  OwnStorageS3Settings(const OwnStorageS3Settings&) = default;
  OwnStorageS3Settings(OwnStorageS3Settings&&) noexcept = default;
  OwnStorageS3Settings& operator=(const OwnStorageS3Settings&) = default;
  OwnStorageS3Settings& operator=(OwnStorageS3Settings&&) noexcept = default;
  ~OwnStorageS3Settings();
};

// A device-held storage to record on the service. Optional by name:
// `locationId`, `newPlace` and `adopt`.
struct OwnStorageDeviceHeld {
  StorageKind kind = StorageKind::webdav;
  std::optional<std::string> displayHost;
  bool deviceVerified = false;
  std::optional<std::string> locationId;
  bool newPlace = false;
  bool adopt = false;
};

// The service's record of where the account keeps its media bytes. Holds
// the client and nothing else: no state between calls, no secret kept.
// Every call fails with the client's ApiException, and with
// RecordTypeError for an answer whose values are of the wrong type.
class OwnStorageRepository {
 public:
  // `client` outlives this object.
  explicit OwnStorageRepository(ApiClient& client) : client_(client) {}

  // GET "/account/storage".
  Task<OwnStorageState> fetch(std::string token);
  // PUT "/account/storage" with the S3 configuration. A 422 that reports
  // checks or a configuration is a result, not a failure.
  Task<OwnStorageSaveResult> saveS3(OwnStorageS3Settings settings, std::string token);
  // PUT "/account/storage" recording a WebDAV or SFTP storage; every failure,
  // a 422 too, propagates.
  Task<OwnStorageSaveResult> saveDeviceHeld(OwnStorageDeviceHeld storage, std::string token);
  // POST "/account/storage/verify"; a 422 as for `saveS3`.
  Task<OwnStorageSaveResult> verify(std::string token);

  // The request bodies, keys in the order the service documents.
  static ApiClient::Json s3Body(const OwnStorageS3Settings& settings);
  static ApiClient::Json deviceHeldBody(const OwnStorageDeviceHeld& storage);
  // The result a failed save or check carries: a 422 whose payload's "data"
  // object holds "checks" or "configuration"; none for every other failure.
  static std::optional<OwnStorageSaveResult> checkFailure(const ApiException& error);

 private:
  ApiClient& client_;
};

}  // namespace lumarex
