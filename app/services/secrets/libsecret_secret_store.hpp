#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/secrets/secret_store.hpp"

namespace lumarex {

// Whose entries a store reads and writes: the installation's id, and whether
// entries written before entries carried an id may be taken over (only by an
// installation that found its own data, never by a fresh one).
struct SecretOwner {
  std::string installId;
  bool adoptsUnmarked = false;
  bool operator==(const SecretOwner&) const = default;
};

// The secret store over libsecret on the session bus: items of the schema
// "app.lumarex.linux.Secret" with the attribute "key" and, with an owner,
// "install", stored in the default collection. Calls use libsecret's
// asynchronous API on the calling thread's loop and take turns: one keyring
// call at a time, each run to its real end even when its caller stopped
// waiting (a call given up is never cancelled under the keyring, and the
// next waits for it), so an unlock prompt is never started while another is
// pending.
//
// Reads and removals never prompt. A locked item, or an empty search while
// the default collection is locked, is `locked`, never "nothing stored":
// gnome-keyring answers every search of a collection locked since it started
// with no items, and libsecret's own lookup answers a locked item with no
// value. Only `unlock`, for a user's action, may show the keyring's prompt.
class LibsecretSecretStore final : public SecretStore {
 public:
  struct Options {
    // Whether the keyring's prompt may be shown: by `unlock`, and by a write
    // to a locked or missing default collection. On in the app.
    bool prompt = true;
    // The installation whose entries these are; none: entries by key alone.
    std::function<Task<SecretOwner>()> owner;
  };

  explicit LibsecretSecretStore(Options options);
  ~LibsecretSecretStore() override;
  LibsecretSecretStore(const LibsecretSecretStore&) = delete;
  LibsecretSecretStore& operator=(const LibsecretSecretStore&) = delete;

  Task<std::optional<std::string>> lookup(std::string key) override;
  Task<void> store(std::string key, std::string value) override;
  Task<void> remove(std::string key) override;
  Task<void> unlock() override;

  static inline constexpr const char* kSchemaName = "app.lumarex.linux.Secret";
  static inline constexpr const char* kKeyAttribute = "key";
  static inline constexpr const char* kInstallAttribute = "install";

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace lumarex
