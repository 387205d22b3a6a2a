#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/timers.hpp"
#include "services/secrets/secret_store.hpp"
#include "services/session/private_file_session_token_store.hpp"
#include "services/session/session_token_store.hpp"

namespace lumarex {

// The token in the desktop keyring, with the private file as the fallback
// for a keyring that is broken. A locked or silent keyring is told apart
// from a broken one: it fails a read with SessionStoreLocked and makes a
// write store nothing, but never moves the token into the file. Once the
// keyring has proved broken, every operation but `clear` goes to the file
// for the rest of the process.
class SecureSessionTokenStore final : public SessionTokenStore {
 public:
  struct Options {
    // A keyring answer is awaited for `firstWait`, then for up to
    // `laterWait` more; with no answer by then the keyring counts as locked.
    std::chrono::milliseconds firstWait{3000};
    std::chrono::milliseconds laterWait{120000};
    // The one limit of the steps that must not hold a sign-out up.
    std::chrono::milliseconds shortStep{3000};
  };

  struct Services {
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<PrivateFileSessionTokenStore> fallback;
    PreferencesSource preferences;
    // Whether this start is the first after an installation (asked once).
    std::function<Task<bool>()> isFreshInstall;
    // Must outlive the store.
    Timers* timers = nullptr;
  };

  SecureSessionTokenStore(Services services, Options options);
  explicit SecureSessionTokenStore(Services services) : SecureSessionTokenStore(std::move(services), Options()) {}

  Task<std::optional<std::string>> read() override;
  Task<void> write(std::string token) override;
  Task<void> clear() override;
  Task<void> savePendingLogout(std::string token) override;
  Task<std::optional<std::string>> takePendingLogout() override;
  Task<void> unlockKeyring() override;

  // Set once the keyring proved broken; never unset.
  bool keepsInFile() const;

  static inline constexpr const char* kTokenSecret = "lumarex.session.token";
  static inline constexpr const char* kPendingLogoutSecret = "lumarex.session.pendingLogout";

  // What every operation shares (defined with the operations).
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace lumarex
