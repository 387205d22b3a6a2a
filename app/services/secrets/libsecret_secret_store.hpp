#pragma once

#include <memory>
#include <optional>
#include <string>

#include "services/secrets/secret_store.hpp"

namespace lumarex {

// The secret store over libsecret on the session bus: items of the schema
// "app.lumarex.linux.Secret" with the one attribute "key", stored in the
// default collection. Calls use libsecret's asynchronous API on the calling
// thread's loop; each has a GCancellable that is cancelled when the caller
// stops waiting.
//
// A lookup searches without unlocking; with `prompt` on, a locked match is
// first offered to the keyring's unlock prompt. A match that is, or stays,
// locked is `locked`, never "nothing stored": libsecret's own lookup answers
// a locked item whose prompt was refused with no value and no error.
class LibsecretSecretStore final : public SecretStore {
 public:
  struct Options {
    // Whether a locked keyring may ask the user to unlock it. On in the app;
    // off in tests, where no one could answer.
    bool prompt = true;
  };

  explicit LibsecretSecretStore(Options options);
  ~LibsecretSecretStore() override;
  LibsecretSecretStore(const LibsecretSecretStore&) = delete;
  LibsecretSecretStore& operator=(const LibsecretSecretStore&) = delete;

  Task<std::optional<std::string>> lookup(std::string key) override;
  Task<void> store(std::string key, std::string value) override;
  Task<void> remove(std::string key) override;

  static inline constexpr const char* kSchemaName = "app.lumarex.linux.Secret";
  static inline constexpr const char* kKeyAttribute = "key";

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace lumarex
