#pragma once

#include <optional>
#include <string>

#include "services/session/session_token_store.hpp"

namespace lumarex {

// The token and the pending logout as two text preferences. Used alone in
// test runs; the private-file store keeps its pending logout the same way.
class PreferencesSessionTokenStore : public SessionTokenStore {
 public:
  PreferencesSessionTokenStore(PreferencesSource preferences, std::string tokenKey = kTokenPreference,
                               std::string pendingKey = kPendingLogoutPreference);

  Task<std::optional<std::string>> read() override;
  Task<void> write(std::string token) override;
  Task<void> clear() override;
  Task<void> savePendingLogout(std::string token) override;
  Task<std::optional<std::string>> takePendingLogout() override;

 protected:
  // Each throws when the preferences file could not be written.
  static Task<void> set(PreferencesSource preferences, std::string key, std::string value);
  static Task<void> remove(PreferencesSource preferences, std::string key);

  PreferencesSource preferences_;
  std::string tokenKey_;
  std::string pendingKey_;
};

}  // namespace lumarex
