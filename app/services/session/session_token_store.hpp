#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex {

// The keyring is locked, or did not answer in time: nothing was read, and
// nothing may be concluded about the token.
class SessionStoreLocked : public std::exception {
 public:
  const char* what() const noexcept override { return "SessionStoreLocked"; }
};

// Opens the app's preferences store (shared by every caller).
using PreferencesSource = std::function<Task<std::shared_ptr<PreferencesStore>>()>;

// Where the bearer token of the signed-in account survives restarts, with
// one token of a server sign-out that still has to be sent. Tokens are opaque
// texts; an empty text counts as no token. Used on the loop's thread only.
class SessionTokenStore {
 public:
  virtual ~SessionTokenStore() = default;

  // The stored token or none; may fail with SessionStoreLocked.
  virtual Task<std::optional<std::string>> read() = 0;
  // Stores the token; a locked keyring stores nothing and does not fail.
  virtual Task<void> write(std::string token) = 0;
  // Forgets the token everywhere; never fails because of the keyring.
  virtual Task<void> clear() = 0;
  // Remembers a token whose server sign-out must be sent later, replacing
  // an earlier one.
  virtual Task<void> savePendingLogout(std::string token) = 0;
  // The remembered token (or none), forgotten as it is handed out.
  virtual Task<std::optional<std::string>> takePendingLogout() = 0;
  // Offers a locked keyring to its unlock prompt, for a user who asked to
  // try again; never fails (the next read tells). Nothing to do without a
  // keyring.
  virtual Task<void> unlockKeyring() { co_return; }

  static inline constexpr const char* kTokenPreference = "auth.token";
  static inline constexpr const char* kPendingLogoutPreference = "auth.pendingLogoutToken";
};

// A token, or none for an empty text.
inline std::optional<std::string> nonEmptyToken(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace lumarex
