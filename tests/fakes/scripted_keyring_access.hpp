#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/folder_device_storage.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/device_storage/device_storage_credential_store.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"

namespace lumarex::testing {

// A keyring behind the access: locked until unlocked at a prompt (when
// `unlocksAtPrompt`), refusing writes, or leaving a write unanswered that
// lands only when the next keyring call runs after it, as on the store's
// chain.
class ScriptedKeyringAccess final : public DeviceStorageAccess {
 public:
  enum class WriteFault { none, refused, late };

  explicit ScriptedKeyringAccess(std::shared_ptr<FolderStorageTransport> transport)
      : transport_(std::move(transport)) {}

  std::optional<DeviceStorageCredentials> held;
  bool locked = false;
  bool unlocksAtPrompt = false;
  WriteFault writeFault = WriteFault::none;
  // Every call, in order: "read", "read with prompt", "save", "clear", "open".
  std::vector<std::string> calls;
  // Opens the transports of unsaved credentials instead of the folder
  // transport: a real server's.
  DeviceStorageTransportFactory opens;
  std::optional<DeviceStorageCredentials> lateWrite;

  // The late write reaches the keyring now.
  void landLateWrite() {
    if (lateWrite) held = std::exchange(lateWrite, std::nullopt);
  }

  bool supports(StorageKind kind) const override { return deviceStorageSupports(kind); }
  Task<SavedDeviceStorageCredentials> readCredentials(KeyringPrompt prompt) override {
    calls.push_back(prompt == KeyringPrompt::allowed ? "read with prompt" : "read");
    if (locked && prompt == KeyringPrompt::allowed && unlocksAtPrompt) locked = false;
    if (locked) co_return SavedDeviceStorageCredentials::lockedKeyring();
    landLateWrite();
    co_return held ? SavedDeviceStorageCredentials::found(*held) : SavedDeviceStorageCredentials::none();
  }
  Task<void> saveCredentials(DeviceStorageCredentials credentials) override {
    calls.push_back("save");
    landLateWrite();
    if (writeFault == WriteFault::refused) throw DeviceStorageKeystoreUnavailableException(false);
    if (writeFault == WriteFault::late) {
      writeFault = WriteFault::none;
      lateWrite = std::move(credentials);
      throw DeviceStorageKeystoreUnavailableException(true);
    }
    held = std::move(credentials);
    co_return;
  }
  Task<void> clearCredentials() override {
    calls.push_back("clear");
    landLateWrite();
    held.reset();
    co_return;
  }
  Task<std::shared_ptr<DeviceStorageTransport>> transportFor(StorageKind, std::optional<std::string>) override {
    co_return transport_;
  }
  Task<std::optional<DeviceStorageUnavailableReason>> unavailableReason(StorageKind,
                                                                        std::optional<std::string>) override {
    co_return std::nullopt;
  }
  Task<std::string> ensureLocationId(StorageKind) override { co_return newDeviceStorageLocationId(); }
  void dropTransport() override {}
  std::shared_ptr<DeviceStorageTransport> transportForUnsaved(DeviceStorageCredentials credentials,
                                                              ConfirmHostKey confirm) override {
    calls.push_back("open " + credentials.baseUrl);
    if (opens) return opens(credentials, std::move(confirm));
    transport_->closed = false;
    return transport_;
  }

 private:
  std::shared_ptr<FolderStorageTransport> transport_;
};

}  // namespace lumarex::testing
