/*
 * Sets up access to the user's own storage server: a credential store over two views of the
 * keyring, and above it the access that the sync repository is later built on. The account area
 * must come first, since its session is dereferenced here and its keyring decides whether a quiet
 * one is made.
 */
#include "startup/own_storage_area.hpp"

#include "services/device_storage/device_storage_transport.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "startup/composition_root.hpp"

namespace lumarex {

namespace {

// The owner of the account's keyring entries, so that both keyring stores
// read and write the same entries.
Task<SecretOwner> keyringOwnerOf(InstallMarker& marker) {
  // An installation that is not fresh may adopt entries without an owner mark; a fresh one gets
  // adoptsUnmarked = false and leaves them alone.
  const InstallIdentity installation = co_await marker.identity();
  co_return SecretOwner{.installId = installation.id, .adoptsUnmarked = !installation.fresh};
}

}  // namespace

void buildDeviceStorageAccess(CompositionRoot& root) {
  OwnStorageArea& area = root.ownStorage;
  AccountArea& account = root.account;
  // The account's keyring shows the prompt for writes; the engine's reads
  // go through one that never does.
  if (account.keyring) {
    area.quietKeyring = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{
        .prompt = false,
        .owner = [&root] { return keyringOwnerOf(root.installMarker); },
    });
  }
  // Without an account keyring both keyring pointers passed here are null.
  area.credentials = createPlatformDeviceStorageCredentialStore(PlatformDeviceStorageCredentialStoreServices{
      .quietKeyring = area.quietKeyring,
      .promptingKeyring = account.keyring,
      .preferences = [&root] { return root.preferences.open(); },
      .timers = &account.timers,
  });
  AuthProvider& auth = *account.auth;
  area.access = std::make_unique<KeyringDeviceStorageAccess>(KeyringDeviceStorageAccess::Services{
      .credentials = area.credentials.get(),
      .signedInUserId = [&auth]() -> std::optional<std::int64_t> {
        // Asked anew at each call, so the access follows sign-in and sign-out; with nobody signed
        // in there is no id.
        if (const auto& user = auth.user()) return user->id;
        return std::nullopt;
      },
      .createTransport = createPlatformDeviceStorageTransport,
      .supports = deviceStorageSupports,
  });
  // Runs in the area's scope, so start-up does not wait for the keyring. The scope is declared
  // last in OwnStorageArea and is therefore destroyed before the store this task uses.
  area.tasks.start(area.credentials->resumePendingClear(), "Pending removal of own-storage credentials failed");
}

Task<void> clearOwnStorageCredentials(CompositionRoot& root) {
  if (root.ownStorage.access) co_await root.ownStorage.access->clearCredentials();
}

}  // namespace lumarex
