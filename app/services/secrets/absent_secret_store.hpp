#pragma once

#include <optional>
#include <string>

#include "services/secrets/secret_store.hpp"

namespace lumarex {

// A desktop without a secret service: every call fails as such. Test runs
// use it so that no test reaches the keyring of the session it runs in.
class AbsentSecretStore final : public SecretStore {
 public:
  // Coroutines, so the failure reaches the caller where it awaits.
  Task<std::optional<std::string>> lookup(std::string) override {
    fail();
    co_return std::nullopt;
  }
  Task<void> store(std::string, std::string) override {
    fail();
    co_return;
  }
  Task<void> remove(std::string) override {
    fail();
    co_return;
  }
  Task<void> unlock() override {
    fail();
    co_return;
  }

 private:
  [[noreturn]] static void fail() { throw SecretStoreError(SecretStoreError::Kind::noService, "test run"); }
};

}  // namespace lumarex
