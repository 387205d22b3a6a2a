#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/own_storage/storage_capabilities.hpp"

namespace lumarex {

// The readers below take the service's answer maps. A present value of
// another JSON type than the key holds throws RecordTypeError (the call
// fails); an absent or null value takes the default.

// The account's own-storage configuration as the service reports it. The S3
// secret key is never part of it.
struct OwnStorageConfiguration {
  std::string provider = "s3";
  // An absent or unknown kind reads as s3.
  StorageKind storageKind = StorageKind::s3;
  // Read, not shown.
  std::optional<std::string> storageKindLabel;
  // The host of a device-held storage, for display only.
  std::optional<std::string> displayHost;
  std::optional<std::string> endpoint;
  std::optional<std::string> region;
  std::optional<std::string> bucket;
  std::optional<std::string> keyPrefix;
  std::optional<std::string> accessKey;
  bool usePathStyle = false;
  // The storage passed its check and is in use.
  bool verified = false;
  std::optional<bool> sharing;
  std::optional<bool> webViewer;
  std::optional<bool> serverPreviews;
  // The storage password is held on the user's devices only.
  bool credentialsOnDevice = false;
  // Entries that are not texts are skipped.
  std::vector<std::string> limitations;
  std::optional<std::string> lastError;
  // The location marker's id the service has on record.
  std::optional<std::string> locationId;

  static OwnStorageConfiguration fromJson(const nlohmann::ordered_json& map);

  bool operator==(const OwnStorageConfiguration&) const = default;
};

// One storage kind the service offers.
struct OwnStorageKindOption {
  StorageKind kind = StorageKind::s3;
  std::string label;
  std::optional<bool> sharing;
  std::optional<bool> webViewer;
  std::optional<bool> serverPreviews;
  std::optional<bool> credentialsOnDevice;
  std::vector<std::string> limitations;

  // None for an entry whose "kind" is absent or names no kind we know.
  static std::optional<OwnStorageKindOption> fromJson(const nlohmann::ordered_json& map);

  bool operator==(const OwnStorageKindOption&) const = default;
};

// The account's own-storage state: what is configured and what is offered.
struct OwnStorageState {
  std::optional<OwnStorageConfiguration> configuration;
  // In answer order, without the entries that are no objects and the
  // dropped kinds.
  std::vector<OwnStorageKindOption> kinds;

  // From the answer's "data" (absent or null: an empty object).
  static OwnStorageState fromJson(const nlohmann::ordered_json& data);

  bool operator==(const OwnStorageState&) const = default;
};

// One step of a storage check: "connect", "write", "read", "sign",
// "delete", or "location" for a marker that could not be read.
struct OwnStorageCheck {
  std::string name;
  bool passed = false;
  // What went wrong.
  std::optional<std::string> detail;

  static OwnStorageCheck fromJson(const nlohmann::ordered_json& map);

  bool operator==(const OwnStorageCheck&) const = default;
};

// The answer of a save or a check.
struct OwnStorageSaveResult {
  std::optional<OwnStorageConfiguration> configuration;
  std::vector<OwnStorageCheck> checks;
  // The answer's top-level "message"; a "message" under "data" is not read.
  std::string message;

  // From a whole answer: "data" when it is an object (else an empty one),
  // its "configuration" when that is an object, its "checks" (a list or
  // absent) keeping only the objects.
  static OwnStorageSaveResult fromAnswer(const nlohmann::ordered_json& answer);

  bool operator==(const OwnStorageSaveResult&) const = default;
};

}  // namespace lumarex
