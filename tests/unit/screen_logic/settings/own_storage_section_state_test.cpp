// The own-storage section's flows without a display: the load, the S3 save,
// and the save of a device-held storage from this device against a storage
// in a real folder, a keyring that can be locked, refuse or answer late, and
// a service that records what it is sent.
#include "screen_logic/settings/own_storage_section_state.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/async_queue.hpp"
#include "core/main_context.hpp"
#include "fakes/folder_device_storage.hpp"
#include "fakes/scripted_keyring_access.hpp"
#include "services/api/api_exception.hpp"
#include "services/device_storage/device_storage_credential_store.hpp"

namespace lumarex {
namespace {

using testing::FolderStorageTransport;
using Kind = OwnStorageMessage::Kind;

// Drives the own-storage section through its ports and judges it by what those ports recorded. A
// test sets the fixture's fields, calls load() to build a section, types into the form, runs
// save(), and then looks at the service requests, the keyring, the marker in the folder and the
// sync runs. Together the tests pin the order of a device-held save: the keyring is read, the
// storage is checked, a different place is confirmed, the keyring is written, the service is told,
// and a sync starts. Failures at different steps show what must be undone and what stays.
const std::string kToken = "session-token";

// The default password differs from the "pw-0002" that the tests type, so comparing whole records
// shows whether the old or the new one is held.
DeviceStorageCredentials sftpCredentials(std::string address, std::string password = "old-pw-0001") {
  return {StorageKind::sftp, std::move(address), "anna", std::move(password), std::nullopt, std::nullopt};
}

// Serves both as the configuration a test loads and as the answer the service gives after a
// device-held save.
OwnStorageConfiguration verifiedSftp(std::optional<std::string> locationId) {
  OwnStorageConfiguration configuration;
  configuration.provider = "sftp";
  configuration.storageKind = StorageKind::sftp;
  configuration.verified = true;
  configuration.credentialsOnDevice = true;
  configuration.displayHost = "files.example.org";
  configuration.locationId = std::move(locationId);
  return configuration;
}

// Holds the scripted answers and the logs of one test. The ports point back into this object, so
// it has to outlive whatever the section has started.
class OwnStorageSectionStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the folder unique, so tests running in parallel
    // processes don't share a marker.
    root_ = std::filesystem::temp_directory_path() / ("own-storage-section-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    transport_ = std::make_shared<FolderStorageTransport>(root_, StorageKind::sftp);
    access_ = std::make_unique<testing::ScriptedKeyringAccess>(transport_);
  }
  void TearDown() override {
    // The section goes first, because its ports use the fixture and the folder removed next.
    section_.reset();
    std::filesystem::remove_all(root_);
  }

  // The callbacks read the fixture's fields when they are called, so a test can change an answer
  // between two saves. Captures of a coroutine lambda live in the lambda object and not in the
  // coroutine, so the ports must stay alive until a started task ends, even if the section is
  // closed before that.
  OwnStorageSectionPorts ports() {
    return OwnStorageSectionPorts{
        .sessionToken = [this] { return token_; },
        .fetch = [this](std::string token) -> Task<OwnStorageState> {
          // Logged before the failure, so a request that fails still counts as made.
          requests_.push_back("fetch " + token);
          if (fetchFails_) throw ApiException("Unable to reach the backend service.");
          co_return loaded_;
        },
        .saveS3 = [this](OwnStorageS3Settings settings, std::string) -> Task<OwnStorageSaveResult> {
          // The bars keep empty parts visible: an access key that isn't sent gives "s3 |" followed
          // by the secret.
          requests_.push_back("s3 " + settings.accessKey + "|" + settings.secretKey + "|" + settings.endpoint);
          co_return s3Answer_;
        },
        .saveDeviceHeld = [this](OwnStorageDeviceHeld storage, std::string) -> Task<OwnStorageSaveResult> {
          // Recorded before the wait and the refusal below, so sent_ tells that the service was
          // reached, not that it accepted.
          sent_.push_back(storage);
          requests_.push_back("device-held");
          // The turn lives only for this statement and is given back at once. The gate just holds
          // the answer until the test lets go of its own turn.
          if (gate_) auto turn = co_await gate_->acquire();
          if (serviceRefuses_) throw ApiException("The storage could not be recorded.", 422);
          OwnStorageSaveResult result;
          // The answer repeats the location id it was sent, as if the service had recorded it.
          OwnStorageConfiguration configuration = verifiedSftp(storage.locationId);
          result.configuration = configuration;
          result.message = "Saved.";
          co_return result;
        },
        .verify = [this](std::string) -> Task<OwnStorageSaveResult> {
          requests_.push_back("verify");
          co_return s3Answer_;
        },
        .access = access_.get(),
        .confirmKind = [this](StorageKind) -> Task<bool> { co_return acceptKind_; },
        .confirmHostKey = [](std::string, std::string, std::optional<std::string>) -> Task<bool> { co_return true; },
        .confirmNewLocation = [this]() -> Task<bool> {
          // Counted apart from the answer, so a test can tell "not asked" from "asked and
          // accepted".
          ++newLocationQuestions_;
          co_return confirmNewLocation_;
        },
        .syncNow = [this](std::string reason) { syncRuns_.push_back(reason); },
        .newLocationId = [] { return std::string("fresh-id"); },
    };
  }

  // Replaces an earlier section, so references from a previous call are no longer valid. The
  // keyring, the folder and the logs carry over, which is why tests that loop clear what they
  // compare.
  OwnStorageSectionState& load() {
    section_ = std::make_unique<OwnStorageSectionState>(ports());
    runUntilComplete(section_->load());
    return *section_;
  }
  // A task can finish while the section is still busy, so the main context is turned until busy()
  // is false. The limit of 1000 rounds lets a stuck save fail its checks instead of hanging the
  // test.
  void run(Task<void> task) {
    runUntilComplete(std::move(task));
    for (int i = 0; i < 1000 && section_ && section_->busy(); ++i) iterateCurrentContext(false);
  }
  // Fills the SFTP form the way the user would.
  void fill(const std::string& address, const std::string& password, const std::string& username = "anna") {
    // Choosing a kind can ask the user to confirm, so it is skipped when SFTP is already chosen.
    if (section_->chosenKind() != StorageKind::sftp) run(section_->chooseKind(StorageKind::sftp));
    section_->setField(OwnStorageField::address, address);
    section_->setField(OwnStorageField::username, username);
    section_->setField(OwnStorageField::password, password);
  }
  // Reads the first word, so the line end doesn't count. A missing file and an empty one both give
  // nullopt.
  std::optional<std::string> marker() const {
    std::ifstream in(root_ / kDeviceStorageMarkerName);
    std::string id;
    if (!(in >> id)) return std::nullopt;
    return id;
  }
  // Writes to the folder directly and not through the transport, so it leaves no entry among the
  // contacts.
  void writeMarker(const std::string& id) { std::ofstream(root_ / kDeviceStorageMarkerName) << id << "\n"; }
  bool contacted(const std::string& what) const {
    return std::find(transport_->contacts.begin(), transport_->contacts.end(), what) != transport_->contacts.end();
  }

  std::filesystem::path root_;
  std::shared_ptr<FolderStorageTransport> transport_;
  std::unique_ptr<testing::ScriptedKeyringAccess> access_;
  std::optional<std::string> token_ = kToken;
  OwnStorageState loaded_;
  bool fetchFails_ = false;
  OwnStorageSaveResult s3Answer_;
  bool serviceRefuses_ = false;
  // While this is null the service answers without waiting.
  std::unique_ptr<AsyncQueue> gate_;
  bool acceptKind_ = true;
  bool confirmNewLocation_ = true;
  int newLocationQuestions_ = 0;
  std::vector<std::string> requests_;
  std::vector<OwnStorageDeviceHeld> sent_;
  std::vector<std::string> syncRuns_;
  std::unique_ptr<OwnStorageSectionState> section_;
};

// Without a token, neither the service nor the keyring may be touched, not even by load().
TEST_F(OwnStorageSectionStateTest, SignedOutNothingLoadsAndNothingIsSaved) {
  token_ = std::nullopt;
  OwnStorageSectionState& section = load();
  EXPECT_FALSE(section.loading());
  EXPECT_FALSE(section.state().has_value());
  run(section.save());
  run(section.checkAgain());
  EXPECT_TRUE(requests_.empty());
  EXPECT_TRUE(access_->calls.empty());
}

TEST_F(OwnStorageSectionStateTest, AFailedLoadShowsTheFailureAndLeavesNothingLoaded) {
  fetchFails_ = true;
  OwnStorageSectionState& section = load();
  EXPECT_FALSE(section.loading());
  EXPECT_FALSE(section.state().has_value());
  // The exception's own text is shown, marked as given.
  EXPECT_EQ(section.error(), (OwnStorageMessage{Kind::given, "Unable to reach the backend service."}));
}

TEST_F(OwnStorageSectionStateTest, AnS3SaveSendsTheAccessKeyOnlyWhenChangedAndTheSecretAsTyped) {
  OwnStorageConfiguration s3;
  s3.accessKey = "AKIA-LOADED";
  s3.endpoint = "https://s3.example.org";
  loaded_.configuration = s3;
  struct Case {
    const char* typed;
    const char* sent;
  };
  // The typed key is trimmed before it is compared: " AKIA-LOADED " equals the loaded key and is
  // sent as empty, while " AKIA-NEW\t" is sent as "AKIA-NEW". The secret keeps its blanks, since
  // they may belong to it.
  for (const Case& c : {Case{" AKIA-LOADED ", ""}, Case{" AKIA-NEW\t", "AKIA-NEW"}}) {
    OwnStorageSectionState& section = load();
    // Drops the fetch that load() logged, so the count below covers the save alone.
    requests_.clear();
    section.setField(OwnStorageField::accessKey, c.typed);
    section.setField(OwnStorageField::secretKey, " secret with blanks ");
    run(section.save());
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0], std::string("s3 ") + c.sent + "| secret with blanks |https://s3.example.org") << c.typed;
    EXPECT_EQ(section.field(OwnStorageField::secretKey), "");
  }
}

TEST_F(OwnStorageSectionStateTest, AVerifiedS3SaveForgetsTheDeviceHeldCredentials) {
  access_->held = sftpCredentials("sftp://files.example.org/photos");
  // The optional needs a value before its verified flag can be set.
  s3Answer_.configuration = OwnStorageConfiguration{};
  s3Answer_.configuration->verified = true;
  s3Answer_.message = "Checked.";
  OwnStorageSectionState& section = load();
  run(section.save());
  // Once S3 is verified, the SFTP record is no longer needed and must leave the keyring.
  EXPECT_FALSE(access_->held.has_value());
  EXPECT_FALSE(section.heldOnDevice());
  EXPECT_EQ(section.note(), (OwnStorageMessage{Kind::given, "Checked."}));
}

TEST_F(OwnStorageSectionStateTest, DecliningTheLimitationsKeepsS3) {
  acceptKind_ = false;
  OwnStorageSectionState& section = load();
  run(section.chooseKind(StorageKind::sftp));
  // The section starts on S3, and a declined question must leave both the kind and the provider
  // there.
  EXPECT_EQ(section.chosenKind(), StorageKind::s3);
  EXPECT_EQ(section.provider(), "s3");
}

TEST_F(OwnStorageSectionStateTest, AFirstSetUpOnAnEmptyFolderWritesAMarkerAndUploadsEverythingThere) {
  OwnStorageSectionState& section = load();
  // Typed without a scheme on purpose; the form, the keyring and the service entry must all come
  // from the completed address.
  fill("files.example.org/photos", "pw-0002");
  run(section.save());
  EXPECT_EQ(marker(), "fresh-id");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].locationId, "fresh-id");
  // A new place although no question was asked: no storage was in use before, so there was nothing
  // to switch from.
  EXPECT_TRUE(sent_[0].newPlace);
  EXPECT_FALSE(sent_[0].adopt);
  EXPECT_TRUE(sent_[0].deviceVerified);
  EXPECT_EQ(sent_[0].displayHost, "files.example.org");
  EXPECT_EQ(newLocationQuestions_, 0);
  EXPECT_EQ(section.note(), (OwnStorageMessage{Kind::newLocationSaved, ""}));
  EXPECT_EQ(section.field(OwnStorageField::address), "sftp://files.example.org/photos");
  // The password is cleared from the form once it is in the keyring.
  EXPECT_EQ(section.field(OwnStorageField::password), "");
  EXPECT_EQ(access_->held, sftpCredentials("sftp://files.example.org/photos", "pw-0002"));
  EXPECT_TRUE(section.heldOnDevice());
  EXPECT_EQ(syncRuns_, std::vector<std::string>{"storage-credentials"});
  EXPECT_TRUE(transport_->closed);
}

TEST_F(OwnStorageSectionStateTest, AFolderWithAMarkerIsRecordedWithoutWritingIt) {
  writeMarker("marker-7");
  OwnStorageSectionState& section = load();
  fill("sftp://files.example.org/photos", "pw-0002");
  run(section.save());
  EXPECT_FALSE(contacted("write marker"));
  ASSERT_EQ(sent_.size(), 1u);
  // The id found in the folder wins over the "fresh-id" that would otherwise be generated. The
  // place is still new, because no configuration was loaded.
  EXPECT_EQ(sent_[0].locationId, "marker-7");
  EXPECT_TRUE(sent_[0].newPlace);
}

TEST_F(OwnStorageSectionStateTest, AnotherPlaceThanTheOneInUseIsAskedAboutAndCancellingTouchesNothing) {
  loaded_.configuration = verifiedSftp("known-id");
  access_->held = sftpCredentials("sftp://files.example.org/photos");
  // The address is the same as the held one, but the folder's id isn't the loaded "known-id". That
  // difference alone must raise the question.
  writeMarker("other-id");
  OwnStorageSectionState& section = load();
  confirmNewLocation_ = false;
  section.setField(OwnStorageField::password, "pw-0002");
  run(section.save());
  EXPECT_EQ(newLocationQuestions_, 1);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(marker(), "other-id");
  EXPECT_EQ(access_->held, sftpCredentials("sftp://files.example.org/photos"));
  EXPECT_EQ(std::count(access_->calls.begin(), access_->calls.end(), "save"), 0);
  // Cancelling is the user's decision, so it is reported neither as an error nor as a success.
  EXPECT_FALSE(section.error().has_value());
  EXPECT_FALSE(section.note().has_value());
  // The question comes after the storage was checked, so the four results stay on show although
  // nothing was saved.
  EXPECT_EQ(section.checks().size(), 4u);
  EXPECT_EQ(section.field(OwnStorageField::password), "");
  EXPECT_TRUE(transport_->closed);
  EXPECT_TRUE(syncRuns_.empty());
}

TEST_F(OwnStorageSectionStateTest, SavingAgainReusesTheStoredPasswordOnlyForTheSameAddressAndUser) {
  loaded_.configuration = verifiedSftp("known-id");
  access_->held = sftpCredentials("sftp://files.example.org/photos", "stored-pw-0003");
  writeMarker("known-id");
  OwnStorageSectionState& section = load();
  // Saved without typing anything: address, user and password come from the keyring record.
  run(section.save());
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].locationId, "known-id");
  // Marker and loaded configuration both say "known-id", so this is the place already in use.
  EXPECT_FALSE(sent_[0].newPlace);
  EXPECT_FALSE(sent_[0].adopt);
  EXPECT_EQ(access_->held, sftpCredentials("sftp://files.example.org/photos", "stored-pw-0003"));
  EXPECT_EQ(section.note(), (OwnStorageMessage{Kind::deviceSaved, ""}));
  // Another user needs the password again.
  section.setField(OwnStorageField::username, "bert");
  run(section.save());
  EXPECT_EQ(section.error(), (OwnStorageMessage{Kind::fieldsRequired, ""}));
  // Still the one request from the first save; "bert" doesn't match the stored "anna", so the
  // stored password isn't used for him.
  EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(OwnStorageSectionStateTest, AnIncompleteFormChangesNothing) {
  struct Case {
    StorageKind kind;
    const char* address;
    const char* password;
  };
  // One case has no password, one no scheme and one no address. WebDAV needs its scheme typed,
  // unlike SFTP, where a bare host and path is completed.
  const Case cases[] = {
      {StorageKind::webdav, "https://dav.example.org/photos", ""},
      {StorageKind::webdav, "dav.example.org/photos", "pw-0002"},
      {StorageKind::sftp, "", "pw-0002"},
  };
  for (const Case& c : cases) {
    OwnStorageSectionState& section = load();
    run(section.chooseKind(c.kind));
    section.setField(OwnStorageField::address, c.address);
    section.setField(OwnStorageField::username, "anna");
    section.setField(OwnStorageField::password, c.password);
    // Loading reads the keyring, so the log is emptied to show that save() stops before reaching
    // it.
    access_->calls.clear();
    run(section.save());
    EXPECT_EQ(section.error(), (OwnStorageMessage{Kind::fieldsRequired, ""})) << c.address;
    EXPECT_FALSE(section.busy());
    EXPECT_TRUE(access_->calls.empty()) << c.address;
    // Nothing was attempted, so what the user typed stays in the form.
    EXPECT_EQ(section.field(OwnStorageField::password), c.password);
  }
  EXPECT_TRUE(sent_.empty());
  EXPECT_FALSE(marker().has_value());
}

TEST_F(OwnStorageSectionStateTest, AServiceRefusalPutsTheKeyringBackAndKeepsTheMarker) {
  // Putting back means restoring the old record in the first pass and removing the new one in the
  // second.
  for (const bool heldBefore : {true, false}) {
    SCOPED_TRACE(heldBefore ? "with a record before" : "without one");
    // A marker left by the first pass would make the check for "fresh-id" pass without a write in
    // the second.
    std::filesystem::remove(root_ / kDeviceStorageMarkerName);
    access_->held.reset();
    if (heldBefore) access_->held = sftpCredentials("sftp://old.example.org/photos");
    const auto before = access_->held;
    serviceRefuses_ = true;
    OwnStorageSectionState& section = load();
    fill("sftp://files.example.org/photos", "pw-0002");
    run(section.save());
    EXPECT_EQ(access_->held, before);
    EXPECT_EQ(section.error(), (OwnStorageMessage{Kind::given, "The storage could not be recorded."}));
    EXPECT_TRUE(section.checks().empty());
    // The marker stays after a refusal, so a later save finds this id in the folder instead of
    // making another.
    EXPECT_EQ(marker(), "fresh-id");
    EXPECT_TRUE(syncRuns_.empty());
    EXPECT_TRUE(transport_->closed);
  }
}

TEST_F(OwnStorageSectionStateTest, ALockedKeyringIsNotReadAsNoPassword) {
  loaded_.configuration = verifiedSftp("known-id");
  access_->held = sftpCredentials("sftp://files.example.org/photos");
  access_->locked = true;
  OwnStorageSectionState& section = load();
  // Loading already notices the lock, without counting it as an empty keyring.
  EXPECT_TRUE(section.keyringLocked());
  fill("sftp://files.example.org/photos", "pw-0002");
  access_->calls.clear();
  run(section.save());
  // One read that may prompt, and then the save stops. Going on would mean guessing whether a
  // record exists and which place is in use.
  EXPECT_EQ(access_->calls, std::vector<std::string>{"read with prompt"});
  EXPECT_EQ(section.error(), (OwnStorageMessage{Kind::keyringLocked, ""}));
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(transport_->contacts.empty());
  EXPECT_FALSE(marker().has_value());
  // A folder that was never created passes as well as an empty one.
  EXPECT_FALSE(std::filesystem::exists(root_) && !std::filesystem::is_empty(root_));
  // Unlocked at the prompt, the stored record decides where this is: the
  // same address, so no question about a new place.
  writeMarker("known-id");
  access_->unlocksAtPrompt = true;
  run(section.save());
  EXPECT_FALSE(section.keyringLocked());
  EXPECT_EQ(newLocationQuestions_, 0);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].locationId, "known-id");
  EXPECT_FALSE(sent_[0].newPlace);
}

TEST_F(OwnStorageSectionStateTest, AKeyringWriteThatTimedOutIsUndoneWhenItLands) {
  for (const bool heldBefore : {true, false}) {
    SCOPED_TRACE(heldBefore ? "with a record before" : "without one");
    access_->held.reset();
    if (heldBefore) access_->held = sftpCredentials("sftp://files.example.org/photos");
    // Taken before the save, as the state the keyring has to return to.
    const auto before = access_->held;
    access_->writeFault = testing::ScriptedKeyringAccess::WriteFault::late;
    OwnStorageSectionState& section = load();
    fill("sftp://files.example.org/photos", "pw-0002");
    run(section.save());
    // The section reports failure while the write may still land, so it can't treat the timeout as
    // "nothing was written".
    EXPECT_EQ(section.error(), (OwnStorageMessage{Kind::keystoreUnavailable, ""}));
    EXPECT_TRUE(sent_.empty());
    // The put-back was queued behind the late write, so whatever the
    // keyring ends with is what it held before.
    access_->landLateWrite();
    EXPECT_EQ(access_->held, before);
    EXPECT_EQ(section.field(OwnStorageField::password), "");
  }
}

TEST_F(OwnStorageSectionStateTest, AKeyringThatRefusesLeavesTheServiceUntouched) {
  access_->writeFault = testing::ScriptedKeyringAccess::WriteFault::refused;
  OwnStorageSectionState& section = load();
  fill("sftp://files.example.org/photos", "pw-0002");
  run(section.save());
  EXPECT_EQ(section.error(), (OwnStorageMessage{Kind::keystoreUnavailable, ""}));
  // The storage itself passed its checks, so they stay on show, whereas a refusal by the service
  // clears them.
  EXPECT_EQ(section.checks().size(), 4u);
  EXPECT_TRUE(sent_.empty());
  EXPECT_FALSE(access_->held.has_value());
  // The marker is written before the keyring, so it is already there when the keyring refuses.
  EXPECT_EQ(marker(), "fresh-id");
}

TEST_F(OwnStorageSectionStateTest, ClosingTheSectionMidSaveFinishesTheWritesWithoutASyncRun) {
  gate_ = std::make_unique<AsyncQueue>();
  // Takes the gate's turn first, so the service call made by the save has to wait. The pointer
  // lets the test give the turn back at a moment it chooses.
  auto held = std::make_unique<AsyncQueue::Turn>(
      runUntilComplete([](AsyncQueue& gate) -> Task<AsyncQueue::Turn> { co_return co_await gate.acquire(); }(*gate_)));
  OwnStorageSectionState& section = load();
  fill("sftp://files.example.org/photos", "pw-0002");
  // Not run(), which would keep turning the context for a save that can't finish while the turn is
  // held.
  runUntilComplete(section.save());
  ASSERT_EQ(sent_.size(), 1u);
  // The save is now between the keyring write and the service's answer, with the storage
  // connection still open.
  EXPECT_FALSE(transport_->closed);
  section_.reset();
  // Lets the service answer, with no section left to receive it.
  held.reset();
  // There is no section to ask busy(), so the closed transport marks the end of the save.
  for (int i = 0; i < 1000 && !transport_->closed; ++i) iterateCurrentContext(false);
  EXPECT_TRUE(transport_->closed);
  // The service accepted, so the new record must stay even though the section is gone.
  EXPECT_EQ(access_->held, sftpCredentials("sftp://files.example.org/photos", "pw-0002"));
  EXPECT_TRUE(syncRuns_.empty());
}

}  // namespace
}  // namespace lumarex
