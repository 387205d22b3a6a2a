/*
 * Runs the load, save, check-again and forget flows of a storage settings form as coroutines over
 * the injected ports. A save takes one of two paths: s3, or a kind this device cannot check, goes
 * straight to the service, while a kind the device speaks is probed first and then written to
 * marker, keyring and service. busy_ keeps saves and checks from overlapping, and listeners are
 * notified once a flow has set what they show. The last writes of a device save run detached, so
 * they report back only while the alive_ token still exists.
 */
#include "screen_logic/settings/own_storage_section_state.hpp"

#include <utility>

#include "core/async.hpp"
#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "core/trim_white_space.hpp"
#include "models/own_storage/location_decision.hpp"
#include "models/own_storage/secret_text.hpp"
#include "services/api/api_exception.hpp"
#include "services/device_storage/device_storage_credential_store.hpp"
#include "services/device_storage/device_storage_transport.hpp"

namespace lumarex {
namespace {

// Holds only while displayHost stays the last enumerator and the values run from zero without
// gaps. fields_ is indexed by the enum value, so a field added after displayHost would index past
// its end.
constexpr std::size_t kFieldCount = static_cast<std::size_t>(OwnStorageField::displayHost) + 1;

// What people type: blanks of any script at the ends do not count.
std::string trimmed(const std::string& text) {
  return std::string(trimWhiteSpace(text, WhiteSpace::unicode));
}

OwnStorageMessage given(std::string text) {
  return {OwnStorageMessage::Kind::given, std::move(text)};
}
OwnStorageMessage named(OwnStorageMessage::Kind kind) {
  return {kind, {}};
}

// The Api's own message, else the generic one.
OwnStorageMessage failureMessage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    return given(error.message());
  } catch (...) {
  }
  return named(OwnStorageMessage::Kind::genericError);
}

std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
  }
  return "Unknown failure";
}

// Rethrows what ends a task that is being stopped, so no catch-all keeps it
// running.
void rethrowCancelled(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
  }
}

std::vector<OwnStorageCheck> toChecks(const std::vector<DeviceStorageCheck>& probe) {
  std::vector<OwnStorageCheck> checks;
  checks.reserve(probe.size());
  for (const DeviceStorageCheck& check : probe) checks.push_back({check.name, check.passed, check.detail});
  return checks;
}

// The question the transport asks about an unpinned key: the key this
// device accepted before for the host is trusted without asking; false once
// the section is gone.
Task<bool> askAboutHostKey(std::weak_ptr<bool> alive,
                           std::function<Task<bool>(std::string, std::string, std::optional<std::string>)> ask,
                           std::string fingerprint, std::string host, std::optional<std::string> known) {
  // A key that differs from the known one is not accepted here: it goes on to the question, and
  // the known fingerprint goes with it so the two can be compared.
  if (known && *known == fingerprint) co_return true;
  if (alive.expired()) co_return false;
  co_return co_await ask(std::move(fingerprint), std::move(host), std::move(known));
}

// Closes the probed transport when the flow that opened it ends, however it
// ends.
struct ClosesTransport {
  explicit ClosesTransport(std::shared_ptr<DeviceStorageTransport> opened) : transport(std::move(opened)) {}
  std::shared_ptr<DeviceStorageTransport> transport;
  ClosesTransport(const ClosesTransport&) = delete;
  ClosesTransport& operator=(const ClosesTransport&) = delete;
  ~ClosesTransport() {
    // Null once saveFromDeviceSteps has handed the transport over, so its guard then closes
    // nothing.
    if (transport) transport->close();
  }
};

}  // namespace

// What a device-held save writes once the storage passed its check, and
// how that ended.
struct OwnStorageSectionState::DeviceSave {
  DeviceStorageAccess* access = nullptr;
  std::function<Task<OwnStorageSaveResult>(OwnStorageDeviceHeld, std::string)> saveDeviceHeld;
  std::string token;
  StorageKind kind = StorageKind::webdav;
  std::shared_ptr<DeviceStorageTransport> transport;
  DeviceStorageCredentials credentials;
  // What the keyring held before: put back when the service refuses.
  std::optional<DeviceStorageCredentials> previous;
  LocationDecision decision;
  std::optional<std::string> displayHost;
  // What the keyring was given: the credentials with the accepted host key.
  std::optional<DeviceStorageCredentials> kept;

  // Outcome.
  std::optional<OwnStorageSaveResult> result;
  std::exception_ptr failure;
  // Kept apart from failure: the service is not called in this case, and finishDeviceSave tests
  // this flag before the other outcomes.
  bool keystoreUnavailable = false;
};

namespace {

// Puts the keyring back as it was before this save; a failure of that is
// only logged.
Task<void> putBack(DeviceStorageAccess& access, std::optional<DeviceStorageCredentials> previous) {
  try {
    if (previous) {
      co_await access.saveCredentials(std::move(*previous));
    } else {
      co_await access.clearCredentials();
    }
  } catch (...) {
    log::failure("Own-storage credentials not put back", std::current_exception());
  }
}

// Writes the marker when the decision asks for it, keeps the credentials
// in the keyring, then records the storage with the service. A refusal of
// the service puts the keyring back as it was; a keyring write that timed
// out may still land, so the put-back is queued behind it. The marker stays.
Task<void> writeDeviceSave(std::shared_ptr<OwnStorageSectionState::DeviceSave> save,
                           std::function<void(const OwnStorageSectionState::DeviceSave&)> done) {
  // Lives as long as the coroutine's body, so the transport is closed after done has run, whether
  // the writes succeeded or not.
  ClosesTransport closes{save->transport};
  DeviceStorageAccess& access = *save->access;
  // Tells a failure before the keyring write from one after it. If the marker cannot be written,
  // for example, the catch below is reached with this still false and there is nothing to put
  // back.
  bool keyringWritten = false;
  try {
    if (save->decision.writeMarker) co_await save->transport->writeLocationId(save->decision.locationId);
    // The credentials were built without a fingerprint. The transport's is added here, and
    // finishDeviceSave keeps the result, so a later save for the same host can offer it as the
    // known key.
    save->kept = save->credentials.withHostKeyFingerprint(save->transport->hostKeyFingerprint());
    // Three outcomes in one value: empty when the write succeeded, false when the keystore refused
    // it, true when it timed out. Only the last needs an undo, because that write may still land.
    std::optional<bool> keystoreTimedOut;
    try {
      co_await access.saveCredentials(*save->kept);
    } catch (const DeviceStorageKeystoreUnavailableException& refused) {
      keystoreTimedOut = refused.timedOut();
    }
    if (keystoreTimedOut) {
      save->keystoreUnavailable = true;
      if (*keystoreTimedOut) {
        // Runs to its end on its own: it waits on the keyring's chain behind
        // the late write it undoes.
        spawn(putBack(access, save->previous), "Own-storage credentials not put back");
      }
    } else {
      // Set before the service is called, so that an exception from saveDeviceHeld leads to the
      // put-back below.
      keyringWritten = true;
      OwnStorageDeviceHeld storage;
      storage.kind = save->kind;
      storage.displayHost = save->displayHost;
      storage.deviceVerified = true;
      storage.locationId = save->decision.locationId;
      storage.newPlace = save->decision.newPlace;
      storage.adopt = save->decision.adopt;
      save->result = co_await save->saveDeviceHeld(std::move(storage), save->token);
    }
  } catch (...) {
    save->failure = std::current_exception();
  }
  // A catch handler cannot contain co_await, so the exception is stored above and the undo runs
  // here. It finishes before done reports the failure.
  if (save->failure && keyringWritten) co_await putBack(access, save->previous);
  done(*save);
}

}  // namespace

OwnStorageSectionState::OwnStorageSectionState(OwnStorageSectionPorts ports)
    : ports_(std::move(ports)), fields_(kFieldCount) {
  // These are the values applyConfiguration falls back to, so the form shows the same defaults
  // before loading and after loading a configuration that lacks them.
  fields_[static_cast<std::size_t>(OwnStorageField::region)] = "auto";
  fields_[static_cast<std::size_t>(OwnStorageField::folder)] = "lumarex";
}

// Dropping alive_ expires the weak copies held elsewhere: a pending host-key question then answers
// false, and a detached save no longer calls finishDeviceSave on this object. The form's texts are
// wiped because some of them are secrets.
OwnStorageSectionState::~OwnStorageSectionState() {
  alive_.reset();
  for (std::string& text : fields_) wipeSecretText(text);
}

void OwnStorageSectionState::start() {
  tasks_.start(load(), "Own storage not loaded");
}

// s3 is ruled out whatever the access supports, so an s3 save always goes through the service.
bool OwnStorageSectionState::deviceSpeaksChosenKind() const {
  return kind_ != StorageKind::s3 && ports_.access != nullptr && ports_.access->supports(kind_);
}

// The old text is wiped before the move, since assigning alone could leave its bytes behind in
// memory. fieldsVersion_ is not bumped here; flows that replace texts themselves also call
// emptyField, which does that.
void OwnStorageSectionState::setField(OwnStorageField which, std::string text) {
  std::string& slot = fields_[static_cast<std::size_t>(which)];
  wipeSecretText(slot);
  slot = std::move(text);
}

const std::string& OwnStorageSectionState::field(OwnStorageField which) const {
  return fields_[static_cast<std::size_t>(which)];
}

void OwnStorageSectionState::setUsePathStyle(bool value) {
  if (busy_ || usePathStyle_ == value) return;
  usePathStyle_ = value;
  notifyListeners();
}

void OwnStorageSectionState::emptyField(OwnStorageField which) {
  wipeSecretText(fields_[static_cast<std::size_t>(which)]);
  ++fieldsVersion_;
}

void OwnStorageSectionState::applyConfiguration(const std::optional<OwnStorageConfiguration>& configuration) {
  // Without a configuration the form and the chosen kind stay as they are, which on a first load
  // means the constructor's defaults.
  if (!configuration) return;
  auto set = [this](OwnStorageField which, const std::optional<std::string>& value, const char* otherwise) {
    setField(which, value.value_or(otherwise));
  };
  kind_ = configuration->storageKind;
  provider_ = configuration->provider;
  usePathStyle_ = configuration->usePathStyle;
  set(OwnStorageField::endpoint, configuration->endpoint, "");
  set(OwnStorageField::region, configuration->region, "auto");
  set(OwnStorageField::bucket, configuration->bucket, "");
  set(OwnStorageField::folder, configuration->keyPrefix, "lumarex");
  set(OwnStorageField::accessKey, configuration->accessKey, "");
  // Remembered so that save can tell an edited access key from the loaded one.
  loadedAccessKey_ = configuration->accessKey;
  set(OwnStorageField::displayHost, configuration->displayHost, "");
  // Also bumps fieldsVersion_ on behalf of all the texts set above; without it the view would not
  // copy them.
  emptyField(OwnStorageField::secretKey);
}

// Compares against kind_, so kind_ must be set first: load applies the configuration before this,
// and chooseKind assigns the new kind. Credentials of another kind count as not held. With sftp
// stored and webdav chosen, heldOnDevice_ becomes false and the address and username keep their
// texts.
void OwnStorageSectionState::applyCredentials(const SavedDeviceStorageCredentials& saved) {
  keyringLocked_ = saved.locked;
  heldOnDevice_ = saved.credentials && saved.credentials->kind == kind_;
  deviceCredentials_ = heldOnDevice_ ? saved.credentials : std::nullopt;
  // Stored secrets are not copied into the form. The empty password and key fields are what later
  // tells saveFromDeviceSteps that the stored ones may be reused.
  emptyField(OwnStorageField::password);
  emptyField(OwnStorageField::privateKey);
  if (heldOnDevice_) {
    setField(OwnStorageField::address, deviceCredentials_->baseUrl);
    setField(OwnStorageField::username, deviceCredentials_->username);
  }
}

void OwnStorageSectionState::fail(const std::exception_ptr& failure) {
  // A cancellation leaves here before busy_ or error_ change, and the caller's remaining steps are
  // skipped with it.
  rethrowCancelled(failure);
  busy_ = false;
  error_ = failureMessage(failure);
}

Task<void> OwnStorageSectionState::load() {
  const std::optional<std::string> token = ports_.sessionToken();
  if (!token) {
    loading_ = false;
    notifyListeners();
    co_return;
  }
  std::exception_ptr failure;
  try {
    // Both reads finish before anything is assigned, so a failure of either leaves the loaded
    // state and the form's texts untouched.
    OwnStorageState loaded = co_await ports_.fetch(*token);
    SavedDeviceStorageCredentials saved;
    if (ports_.access != nullptr) saved = co_await ports_.access->readCredentials();
    state_ = std::move(loaded);
    loading_ = false;
    error_.reset();
    applyConfiguration(state_->configuration);
    applyCredentials(saved);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    rethrowCancelled(failure);
    loading_ = false;
    error_ = failureMessage(failure);
  }
  notifyListeners();
}

Task<void> OwnStorageSectionState::chooseKind(StorageKind kind) {
  if (kind == kind_) co_return;
  if (!co_await ports_.confirmKind(kind)) {
    // The dropdown shows the kind still chosen again.
    notifyListeners();
    co_return;
  }
  kind_ = kind;
  checks_.clear();
  note_.reset();
  error_.reset();
  if (kind != StorageKind::s3) provider_ = std::string(StorageKindWire::name(kind));
  notifyListeners();
  if (ports_.access == nullptr) co_return;
  // Read again because whether credentials are held depends on kind_. This also empties a password
  // or key typed for the previous kind.
  applyCredentials(co_await ports_.access->readCredentials());
  notifyListeners();
}

Task<void> OwnStorageSectionState::save() {
  if (deviceSpeaksChosenKind()) co_return co_await saveFromDevice();
  const std::optional<std::string> token = ports_.sessionToken();
  if (!token || busy_) co_return;
  // No co_await lies between the test of busy_ and this line, so a second save or check started
  // during the request returns at once.
  busy_ = true;
  error_.reset();
  note_.reset();
  checks_.clear();
  notifyListeners();
  const bool s3 = kind_ == StorageKind::s3;
  std::exception_ptr failure;
  try {
    OwnStorageSaveResult result;
    if (s3) {
      OwnStorageS3Settings settings;
      const std::string accessKey = trimmed(field(OwnStorageField::accessKey));
      // An access key that still equals the loaded one is sent as empty; only a changed one is
      // sent. With "AB12" loaded, a field holding " AB12 " is trimmed to "AB12" and sends "",
      // while "CD34" is sent as it is.
      settings.accessKey = accessKey == loadedAccessKey_.value_or("") ? std::string() : accessKey;
      settings.endpoint = trimmed(field(OwnStorageField::endpoint));
      settings.region = trimmed(field(OwnStorageField::region));
      settings.bucket = trimmed(field(OwnStorageField::bucket));
      settings.keyPrefix = trimmed(field(OwnStorageField::folder));
      settings.provider = provider_;
      // Exactly as typed: a secret may begin or end with a blank.
      settings.secretKey = field(OwnStorageField::secretKey);
      settings.usePathStyle = usePathStyle_;
      result = co_await ports_.saveS3(std::move(settings), *token);
      // Only a verified s3 result drops the device's credentials. One that failed its checks
      // leaves the keyring and heldOnDevice_ as they were.
      if (result.configuration && result.configuration->verified && ports_.access != nullptr) {
        co_await ports_.access->clearCredentials();
        heldOnDevice_ = false;
        deviceCredentials_.reset();
      }
    } else {
      OwnStorageDeviceHeld storage;
      storage.kind = kind_;
      const std::string host = trimmed(field(OwnStorageField::displayHost));
      // A blank host is left unset instead of being sent as an empty string.
      if (!host.empty()) storage.displayHost = host;
      // No check ran on this device on this path, unlike in writeDeviceSave, which sends true
      // after a passed probe.
      storage.deviceVerified = false;
      result = co_await ports_.saveDeviceHeld(std::move(storage), *token);
    }
    busy_ = false;
    const bool verified = result.configuration && result.configuration->verified;
    // A device-held save was sent as unverified, so coming back unverified is no error and its
    // message is a note. An s3 save has to be verified: otherwise the same message is shown as an
    // error.
    if (!s3 || verified) {
      note_ = given(result.message);
    } else {
      error_ = given(result.message);
    }
    checks_ = std::move(result.checks);
    if (state_) state_->configuration = std::move(result.configuration);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) fail(failure);
  // Runs after success and ordinary failure alike, so the typed secret does not stay in the form.
  emptyField(OwnStorageField::secretKey);
  notifyListeners();
}

Task<void> OwnStorageSectionState::checkAgain() {
  const std::optional<std::string> token = ports_.sessionToken();
  if (!token || busy_) co_return;
  busy_ = true;
  error_.reset();
  note_.reset();
  notifyListeners();
  std::exception_ptr failure;
  try {
    OwnStorageSaveResult result = co_await ports_.verify(*token);
    busy_ = false;
    checks_ = std::move(result.checks);
    // A result without a configuration counts as not verified, so its message becomes the error.
    if (result.configuration && result.configuration->verified) {
      note_ = given(result.message);
    } else {
      error_ = given(result.message);
    }
    // A result without a configuration keeps the one already loaded, whereas save replaces it
    // either way.
    if (state_ && result.configuration) state_->configuration = std::move(result.configuration);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) fail(failure);
  notifyListeners();
}

// Works on this device only: the service is not told, and the address and username stay in the
// form. The keyring is cleared first, so an exception from it leaves heldOnDevice_ and the fields
// as they were.
Task<void> OwnStorageSectionState::forgetOnDevice() {
  if (ports_.access != nullptr) co_await ports_.access->clearCredentials();
  heldOnDevice_ = false;
  deviceCredentials_.reset();
  emptyField(OwnStorageField::privateKey);
  emptyField(OwnStorageField::password);
  checks_.clear();
  error_.reset();
  note_ = named(OwnStorageMessage::Kind::forgotten);
  notifyListeners();
}

Task<void> OwnStorageSectionState::saveFromDevice() {
  const std::optional<std::string> token = ports_.sessionToken();
  if (!token || ports_.access == nullptr || busy_) co_return;
  // A locked keyring says nothing about what it holds: saving now would
  // run without the stored secrets, fingerprint and address, so it is read
  // again, this time letting the desktop ask the user to unlock it.
  if (keyringLocked_ && !co_await rereadLockedKeyring()) co_return;
  co_await saveFromDeviceSteps();
}

Task<bool> OwnStorageSectionState::rereadLockedKeyring() {
  busy_ = true;
  error_.reset();
  note_.reset();
  notifyListeners();
  // Starts out as locked, so a read that throws ends like a keyring that stayed locked: with the
  // keyringLocked message and false.
  SavedDeviceStorageCredentials saved = SavedDeviceStorageCredentials::lockedKeyring();
  try {
    saved = co_await ports_.access->readCredentials(KeyringPrompt::allowed);
  } catch (...) {
    rethrowCancelled(std::current_exception());
    log::failure("Own-storage credentials not read again", std::current_exception());
  }
  // Released before saveFromDeviceSteps runs, because its early returns for a missing token or
  // missing fields do not reset busy_. It takes the flag again once the fields are complete.
  busy_ = false;
  keyringLocked_ = saved.locked;
  if (saved.locked) {
    error_ = named(OwnStorageMessage::Kind::keyringLocked);
    notifyListeners();
    co_return false;
  }
  // What the user typed stays: only what the device holds is learnt.
  heldOnDevice_ = saved.credentials && saved.credentials->kind == kind_;
  deviceCredentials_ = heldOnDevice_ ? saved.credentials : std::nullopt;
  notifyListeners();
  co_return true;
}

Task<void> OwnStorageSectionState::saveFromDeviceSteps() {
  // Read again, because the session may have ended while the user was being asked to unlock the
  // keyring.
  const std::optional<std::string> token = ports_.sessionToken();
  if (!token) co_return;
  // Copied because kind_ may change while the steps below are suspended; the probe, the location
  // decision and the writes must all speak of one kind.
  const StorageKind kind = kind_;
  std::string address = trimmed(field(OwnStorageField::address));
  if (kind == StorageKind::sftp && !address.empty() && address.find("://") == std::string::npos)
    address = "sftp://" + address;
  const std::string username = trimmed(field(OwnStorageField::username));
  std::string typedKey = trimmed(field(OwnStorageField::privateKey));
  // A copy, so the comparison, the known host key and the put-back all use the same credentials
  // even if deviceCredentials_ changes during an await.
  const std::optional<DeviceStorageCredentials> stored = deviceCredentials_;
  // Stored secrets are reused only if both secret fields are empty and the address and username
  // are unchanged, so they are not sent to another host or account. If only the username was
  // edited, reuse is false and the empty password field is taken literally.
  const bool reuse = stored && field(OwnStorageField::password).empty() && typedKey.empty() &&
                     stored->baseUrl == address && stored->username == username;
  std::optional<std::string> privateKey;
  if (reuse) {
    privateKey = stored->privateKey;
  } else if (kind == StorageKind::sftp && !typedKey.empty()) {
    privateKey = typedKey;
  }
  DeviceStorageCredentials credentials(kind, address, username,
                                       reuse ? stored->password : field(OwnStorageField::password),
                                       std::move(privateKey), std::nullopt);
  // This trimmed copy of the key is no longer needed; the field itself is emptied when the save
  // ends.
  wipeSecretText(typedKey);
  const std::optional<std::string> displayHost = credentials.displayHost();
  // Returns before busy_ is set and leaves the typed secrets in place, so the user can add what is
  // missing and save again.
  if (!credentials.isComplete() || !displayHost) {
    error_ = named(OwnStorageMessage::Kind::fieldsRequired);
    note_.reset();
    notifyListeners();
    co_return;
  }
  busy_ = true;
  error_.reset();
  note_.reset();
  checks_.clear();
  notifyListeners();

  // A remembered fingerprint vouches only for the host it was accepted for. If the stored
  // credentials are for host A and the address now names host B, known is empty and
  // askAboutHostKey puts the question to the user.
  const std::optional<std::string> known =
      stored && stored->displayHost() == displayHost ? stored->hostKeyFingerprint : std::nullopt;
  // Captures copies and a weak alive_ instead of this, because the transport may outlive the
  // section and ask afterwards.
  ConfirmHostKey confirm = [alive = std::weak_ptr<bool>(alive_), ask = ports_.confirmHostKey, host = *displayHost,
                            known](std::string, std::string fingerprint) {
    return askAboutHostKey(alive, ask, std::move(fingerprint), host, known);
  };
  auto transport = ports_.access->transportForUnsaved(credentials, std::move(confirm));
  if (!transport) {
    busy_ = false;
    notifyListeners();
    co_return;
  }
  // Closes the transport on each exit before the handover, including an exception or a cancelled
  // coroutine. The reset further down passes that duty to writeDeviceSave.
  auto closes = std::make_unique<ClosesTransport>(transport);
  // Every ending from here on that the section sees empties the secrets.
  auto end = [this] { endDeviceSave(); };

  std::exception_ptr failure;
  std::vector<OwnStorageCheck> probeChecks;
  std::shared_ptr<DeviceSave> save;
  try {
    const std::vector<DeviceStorageCheck> probe = co_await transport->probe();
    probeChecks = toChecks(probe);
    if (!DeviceStorageCheck::allPassed(probe)) {
      checks_ = probeChecks;
      error_ = named(OwnStorageMessage::Kind::deviceCheckFailed);
      end();
      co_return;
    }
    // An empty marker goes on to the decision as a fact, but a marker that could not be read ends
    // the save as a failed check. Otherwise decideLocation could not tell the two apart.
    std::optional<std::string> marker;
    std::exception_ptr unreadable;
    try {
      marker = co_await transport->readLocationId();
    } catch (...) {
      unreadable = std::current_exception();
    }
    if (unreadable) {
      rethrowCancelled(unreadable);
      checks_ = probeChecks;
      checks_.push_back({"location", false, failureText(unreadable)});
      error_ = named(OwnStorageMessage::Kind::deviceCheckFailed);
      end();
      co_return;
    }
    // The conditional yields a temporary, so this is a copy whose lifetime the reference extends,
    // not a view into state_. Later changes to state_ do not reach it.
    const std::optional<OwnStorageConfiguration>& configuration =
        state_ ? state_->configuration : std::optional<OwnStorageConfiguration>();
    LocationFacts facts;
    // Only a verified configuration of the same kind counts as the location in use. Saving sftp
    // while the service has a verified webdav storage gives false here and an empty knownId.
    facts.verifiedConfiguration = configuration && configuration->storageKind == kind && configuration->verified;
    facts.knownId = facts.verifiedConfiguration ? configuration->locationId : std::nullopt;
    facts.newAddress = address;
    facts.storedCredentials = stored;
    facts.markerId = marker;
    const LocationDecision decision = decideLocation(facts, ports_.newLocationId());
    // Nothing has been written yet, so declining leaves marker, keyring and service untouched. It
    // is a choice and not a failure, so error_ stays empty.
    if (decision.askFirst && !co_await ports_.confirmNewLocation()) {
      checks_ = probeChecks;
      end();
      co_return;
    }
    // Everything the writes need is copied in here, because they may still be running when the
    // section is gone.
    save = std::make_shared<DeviceSave>();
    save->access = ports_.access;
    save->saveDeviceHeld = ports_.saveDeviceHeld;
    save->token = *token;
    save->kind = kind;
    save->transport = transport;
    save->credentials = credentials;
    save->previous = stored;
    save->decision = decision;
    save->displayHost = displayHost;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Sets the error first, so the single notification from end shows it together with the emptied
    // fields.
    fail(failure);
    end();
    co_return;
  }

  // From the marker on, the writes run to their end on their own: a section
  // closed now must not leave the keyring saying one thing and the service
  // another. They close the transport when they end; the section hears how
  // they went only while it is still shown.
  closes->transport.reset();
  // Runs to its end on its own: the marker, keyring and service writes.
  spawn(writeDeviceSave(save,
                        [alive = std::weak_ptr<bool>(alive_), this, probeChecks](const DeviceSave& done) {
                          if (!alive.expired()) finishDeviceSave(done, probeChecks);
                        }),
        "Own storage not saved from this device");
}

// Callers set checks_, error_ or note_ beforehand, because the notification sent here is what
// makes the view show them.
void OwnStorageSectionState::endDeviceSave() {
  busy_ = false;
  emptyField(OwnStorageField::password);
  emptyField(OwnStorageField::privateKey);
  notifyListeners();
}

void OwnStorageSectionState::finishDeviceSave(const DeviceSave& save, const std::vector<OwnStorageCheck>& probeChecks) {
  if (save.keystoreUnavailable) {
    checks_ = probeChecks;
    error_ = named(OwnStorageMessage::Kind::keystoreUnavailable);
    return endDeviceSave();
  }
  // Past this test result is known to hold a value, which the assignment to state_ below relies
  // on. An outcome with neither failure nor result is shown as the generic error.
  if (save.failure || !save.result) {
    busy_ = false;
    error_ = save.failure ? failureMessage(save.failure) : named(OwnStorageMessage::Kind::genericError);
    return endDeviceSave();
  }
  checks_ = probeChecks;
  note_ =
      named(save.decision.newPlace ? OwnStorageMessage::Kind::newLocationSaved : OwnStorageMessage::Kind::deviceSaved);
  heldOnDevice_ = true;
  keyringLocked_ = false;
  // kept is set whenever result is: writeDeviceSave fills it before the keyring write, which comes
  // before the service call.
  deviceCredentials_ = save.kept;
  setField(OwnStorageField::address, save.kept->baseUrl);
  setField(OwnStorageField::displayHost, save.displayHost.value_or(""));
  if (state_) state_->configuration = save.result->configuration;
  endDeviceSave();
  // Comes last, so the sync run is requested once the keyring, the service and this state agree.
  if (ports_.syncNow) ports_.syncNow("storage-credentials");
}

}  // namespace lumarex
