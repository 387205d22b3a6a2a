#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/timers.hpp"
#include "services/device_storage/device_storage_credential_store.hpp"
#include "services/secrets/secret_store.hpp"
#include "services/session/session_token_store.hpp"

namespace lumarex {

// The record in the desktop keyring under "lumarex.device_storage.credentials".
//
// Every keyring call runs on one chain, in the order asked, each to its real
// end: a caller gets its answer within `answerLimit` (no answer by then is a
// locked read, a failed write, a clear left pending), but the call is not
// given up; the next one starts only when it has ended or after `endLimit`,
// when it is dropped. So a record written back after a failed write always
// lands after it.
//
// A clear the keyring did not confirm (locked or silent) leaves the
// preference "device_storage.clear_pending": while it is set, reads answer
// none and every call first tries the clear again, as does `resumePendingClear`
// at start; a clear or a write that succeeds removes it.
class SecureDeviceStorageCredentialStore final : public DeviceStorageCredentialStore {
 public:
  struct Options {
    // What a caller waits for the keyring's answer.
    std::chrono::milliseconds answerLimit{3000};
    // What the chain waits for a call's real end (a D-Bus call gives up at
    // 25 s).
    std::chrono::milliseconds endLimit{30000};
    // What a read that may prompt waits for the user at the unlock prompt.
    std::chrono::milliseconds unlockLimit{120000};
  };

  struct Services {
    // Reads: never shows a prompt.
    std::shared_ptr<SecretStore> quiet;
    // Writes, clears, and the unlock of a read that may prompt.
    std::shared_ptr<SecretStore> prompting;
    PreferencesSource preferences;
    // Must outlive the store.
    Timers* timers = nullptr;
  };

  SecureDeviceStorageCredentialStore(Services services, Options options);
  explicit SecureDeviceStorageCredentialStore(Services services)
      : SecureDeviceStorageCredentialStore(std::move(services), Options()) {}
  ~SecureDeviceStorageCredentialStore() override;
  SecureDeviceStorageCredentialStore(const SecureDeviceStorageCredentialStore&) = delete;
  SecureDeviceStorageCredentialStore& operator=(const SecureDeviceStorageCredentialStore&) = delete;

  Task<SavedDeviceStorageCredentials> read(std::int64_t userId, KeyringPrompt prompt = KeyringPrompt::never) override;
  Task<void> write(DeviceStorageCredentials credentials, std::int64_t userId) override;
  Task<void> clear() override;
  // Tries a clear that an earlier start left pending again; nothing to do
  // without one.
  Task<void> resumePendingClear();

  static inline constexpr const char* kSecretKey = "lumarex.device_storage.credentials";
  static inline constexpr const char* kClearPendingKey = "device_storage.clear_pending";

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The record's JSON text: "userId", "kind", "baseUrl", "username",
// "password", "privateKey", "hostKeyFingerprint" in that order, nulls for
// absent keys.
std::string deviceStorageCredentialsRecord(const DeviceStorageCredentials& credentials, std::int64_t userId);
// The user's credentials in a record's text; none for anything else (not a
// JSON object, another user's, a kind other than "webdav" or "sftp", a
// member of the wrong type, incomplete credentials).
std::optional<DeviceStorageCredentials> readDeviceStorageCredentialsRecord(std::string_view text, std::int64_t userId);

// How this platform builds the credential store.
struct PlatformDeviceStorageCredentialStoreServices {
  // The keyring without and with its prompt, or none for a desktop without
  // one (a test run): then nothing is ever stored.
  std::shared_ptr<SecretStore> quietKeyring;
  std::shared_ptr<SecretStore> promptingKeyring;
  PreferencesSource preferences;
  Timers* timers = nullptr;
};
std::unique_ptr<SecureDeviceStorageCredentialStore> createPlatformDeviceStorageCredentialStore(
    PlatformDeviceStorageCredentialStoreServices services);

}  // namespace lumarex
