#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/own_storage/device_storage_credentials.hpp"
#include "models/own_storage/own_storage_records.hpp"
#include "models/own_storage/storage_capabilities.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/own_storage/own_storage_repository.hpp"

namespace lumarex {

// What the own-storage section reaches of the app. Every function is set
// unless said otherwise; what they capture stays alive as long as they do,
// so a save that outlives the section can finish its writes.
struct OwnStorageSectionPorts {
  // The signed-in session's bearer token; none while signed out.
  std::function<std::optional<std::string>()> sessionToken;
  std::function<Task<OwnStorageState>(std::string token)> fetch;
  std::function<Task<OwnStorageSaveResult>(OwnStorageS3Settings, std::string token)> saveS3;
  std::function<Task<OwnStorageSaveResult>(OwnStorageDeviceHeld, std::string token)> saveDeviceHeld;
  std::function<Task<OwnStorageSaveResult>(std::string token)> verify;
  // This device's own-storage access; none without the sync engine. Outlives
  // the section and every save it starts.
  DeviceStorageAccess* access = nullptr;
  // The limitations dialog: true at once for s3.
  std::function<Task<bool>(StorageKind)> confirmKind;
  // The host-key question (fingerprint, host, known fingerprint or none).
  std::function<Task<bool>(std::string, std::string, std::optional<std::string>)> confirmHostKey;
  // The new-location question.
  std::function<Task<bool>()> confirmNewLocation;
  // Starts a sync run for the reason without waiting; none without sync.
  std::function<void(std::string reason)> syncNow;
  // A fresh location id.
  std::function<std::string()> newLocationId;
};

// A text of the section, named so the view words it in the current language.
struct OwnStorageMessage {
  enum class Kind {
    // `text` as the service or the client said it.
    given,
    genericError,
    fieldsRequired,
    deviceCheckFailed,
    keystoreUnavailable,
    keyringLocked,
    forgotten,
    deviceSaved,
    newLocationSaved,
  };
  Kind kind = Kind::given;
  std::string text;

  bool operator==(const OwnStorageMessage&) const = default;
};

// The text fields of the section.
enum class OwnStorageField {
  endpoint,
  region,
  bucket,
  folder,
  accessKey,
  secretKey,
  address,
  username,
  password,
  privateKey,
  displayHost,
};

// The own-storage section's state: the loaded storage, the chosen kind, the
// form's fields, and the load, save, check and forget flows. A device-held
// kind this device speaks is checked and saved from here: the credentials
// are probed without being stored, the storage's location is compared with
// the one in use (asking before everything is uploaded again), then the
// keyring and the service are written, and a failure of the service puts
// the keyring back as it was. Secrets are wiped wherever they leave the
// form. Lives on the loop's thread; its tasks end with it, but a save that
// reached the keyring finishes its writes on its own.
class OwnStorageSectionState : public ChangeNotifier {
 public:
  explicit OwnStorageSectionState(OwnStorageSectionPorts ports);
  ~OwnStorageSectionState() override;

  // Loads once.
  void start();
  Task<void> load();
  // The kind dropdown.
  Task<void> chooseKind(StorageKind kind);
  // The save button.
  Task<void> save();
  // The device-held save; never throws.
  Task<void> saveFromDevice();
  // "Check again".
  Task<void> checkAgain();
  // "Forget on this device".
  Task<void> forgetOnDevice();

  // A field the user edited; no notification (the view holds the text).
  void setField(OwnStorageField field, std::string text);
  const std::string& field(OwnStorageField field) const;
  void setUsePathStyle(bool value);

  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const std::optional<OwnStorageMessage>& error() const { return error_; }
  const std::optional<OwnStorageMessage>& note() const { return note_; }
  const std::vector<OwnStorageCheck>& checks() const { return checks_; }
  const std::optional<OwnStorageState>& state() const { return state_; }
  StorageKind chosenKind() const { return kind_; }
  const std::string& provider() const { return provider_; }
  bool usePathStyle() const { return usePathStyle_; }
  bool heldOnDevice() const { return heldOnDevice_; }
  // The keyring could not be read when the credentials were last read.
  bool keyringLocked() const { return keyringLocked_; }
  // This device can check and save the chosen kind itself.
  bool deviceSpeaksChosenKind() const;
  // Bumped whenever the state replaces field texts, so the view copies them.
  int fieldsVersion() const { return fieldsVersion_; }

 public:
  // What a device-held save writes once the storage passed its check.
  struct DeviceSave;

 private:
  void applyConfiguration(const std::optional<OwnStorageConfiguration>& configuration);
  void applyCredentials(const SavedDeviceStorageCredentials& saved);
  void emptyField(OwnStorageField field);
  void fail(const std::exception_ptr& failure);
  Task<void> saveFromDeviceSteps();
  Task<bool> rereadLockedKeyring();
  void endDeviceSave();
  void finishDeviceSave(const DeviceSave& save, const std::vector<OwnStorageCheck>& probeChecks);

  OwnStorageSectionPorts ports_;
  // Ends with the state: a host-key question asked after it answers false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool loading_ = true;
  bool busy_ = false;
  std::optional<OwnStorageMessage> error_;
  std::optional<OwnStorageMessage> note_;
  std::vector<OwnStorageCheck> checks_;
  std::optional<OwnStorageState> state_;
  StorageKind kind_ = StorageKind::s3;
  std::string provider_ = "s3";
  bool usePathStyle_ = false;
  std::vector<std::string> fields_;
  std::optional<std::string> loadedAccessKey_;
  bool heldOnDevice_ = false;
  std::optional<DeviceStorageCredentials> deviceCredentials_;
  bool keyringLocked_ = false;
  int fieldsVersion_ = 0;
  TaskScope tasks_;
};

}  // namespace lumarex
