#pragma once

#include <memory>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "services/device_storage/keyring_device_storage_access.hpp"
#include "services/device_storage/secure_device_storage_credential_store.hpp"
#include "services/secrets/secret_store.hpp"

namespace lumarex {

struct CompositionRoot;

// Own storage held on this device: the credentials in the keyring and the
// one access to the user's WebDAV or SFTP server, owned by the composition
// root.
struct OwnStorageArea {
  // The keyring without its prompt, for reads nobody asked for; none in a
  // test run, which keeps away from the keyring of its session.
  std::shared_ptr<SecretStore> quietKeyring;
  std::unique_ptr<SecureDeviceStorageCredentialStore> credentials;
  std::unique_ptr<KeyringDeviceStorageAccess> access;
  // The retry of a removal an earlier start left pending.
  TaskScope tasks;
};

// Builds the credential store and the access (after the session, whose
// user it follows), and retries a pending removal of the credentials.
void buildDeviceStorageAccess(CompositionRoot& root);

// Forgets the own-storage credentials, for the session's local-data
// cleanup; nothing before the access is built.
Task<void> clearOwnStorageCredentials(CompositionRoot& root);

}  // namespace lumarex
