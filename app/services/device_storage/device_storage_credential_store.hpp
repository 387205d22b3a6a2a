#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "core/task.hpp"
#include "models/own_storage/device_storage_credentials.hpp"

namespace lumarex {

// Whether a keyring read may show the desktop's unlock prompt: only for a
// user who is saving in the settings, never for the engine's reads.
enum class KeyringPrompt { never, allowed };

// What the keyring holds for a user: the credentials, nothing usable, or
// `locked`: the keyring was locked, did not answer, or failed, so what it
// holds is unknown. Locked is never read as "nothing saved".
struct SavedDeviceStorageCredentials {
  std::optional<DeviceStorageCredentials> credentials;
  bool locked = false;

  static SavedDeviceStorageCredentials found(DeviceStorageCredentials credentials) {
    return {std::move(credentials), false};
  }
  static SavedDeviceStorageCredentials none() { return {}; }
  static SavedDeviceStorageCredentials lockedKeyring() { return {std::nullopt, true}; }

  bool operator==(const SavedDeviceStorageCredentials&) const = default;
};

// The secret store did not take the credentials. `timedOut`: the keyring
// gave no answer within the limit, so the write may still land later.
class DeviceStorageKeystoreUnavailableException : public std::exception {
 public:
  explicit DeviceStorageKeystoreUnavailableException(bool timedOut = false) : timedOut_(timedOut) {}
  const char* what() const noexcept override { return "DeviceStorageKeystoreUnavailableException"; }
  bool timedOut() const { return timedOut_; }

 private:
  bool timedOut_;
};

// The one record of own-storage credentials this device keeps, for one user
// at a time.
class DeviceStorageCredentialStore {
 public:
  virtual ~DeviceStorageCredentialStore() = default;

  // The user's credentials; none for another user's record, a damaged or
  // incomplete one, or nothing stored.
  virtual Task<SavedDeviceStorageCredentials> read(std::int64_t userId,
                                                   KeyringPrompt prompt = KeyringPrompt::never) = 0;
  // Replaces the record with the user's credentials. Fails with
  // DeviceStorageKeystoreUnavailableException.
  virtual Task<void> write(DeviceStorageCredentials credentials, std::int64_t userId) = 0;
  // Removes the record. Never fails.
  virtual Task<void> clear() = 0;
};

}  // namespace lumarex
