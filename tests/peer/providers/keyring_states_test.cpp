// The session and the app lock over the real desktop keyring in the states a
// desktop puts it in: locked since the daemon started (an automatic login),
// locked after it was open, shared with a second data folder, offered to an
// unlock prompt that is cancelled, and not answering. Whatever the state, a
// start that cannot read the keyring never takes it for empty: it deletes no
// keyring entry and no private file, and once the keyring opens the next
// start finds the session and the lock as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/auth_provider.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "service/test_service_fixture.hpp"
#include "services/app_lock/secure_app_lock_store.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "services/session/private_file_session_token_store.hpp"
#include "services/session/secure_session_token_store.hpp"
#include "storage/instance/install_marker.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPin = "20242025";
constexpr const char* kEmail = "ana@example.org";
constexpr const char* kPassword = "correct horse battery";

// The app's keyring, counting the unlocks asked of it: a prompt may only
// come from a user's action.
class CountingKeyring final : public SecretStore {
 public:
  explicit CountingKeyring(std::shared_ptr<SecretStore> keyring) : keyring_(std::move(keyring)) {}
  Task<std::optional<std::string>> lookup(std::string key) override { return keyring_->lookup(std::move(key)); }
  Task<void> store(std::string key, std::string value) override {
    return keyring_->store(std::move(key), std::move(value));
  }
  Task<void> remove(std::string key) override { return keyring_->remove(std::move(key)); }
  Task<void> unlock() override {
    ++unlocks;
    return keyring_->unlock();
  }
  int unlocks = 0;

 private:
  std::shared_ptr<SecretStore> keyring_;
};

Task<SecretOwner> ownerOf(InstallMarker& marker) {
  const InstallIdentity installation = co_await marker.identity();
  co_return SecretOwner{.installId = installation.id, .adoptsUnmarked = !installation.fresh};
}

// One start of the app over a data folder, built as the composition root
// builds it: one keyring with the prompt on, owned by the folder's
// installation, under the session token store and the app lock store. The
// album purge deletes the folder's private media, as the real one does.
class Start {
 public:
  Start(const fs::path& folder, AuthRepository& repository, ApiClient& api, Timers& timers, const Clock& clock)
      : folder_(folder) {
    preferences_ = runUntilComplete(JsonPreferencesStore::open({.file = folder / "preferences.json"}));
    PreferencesSource source = [prefs = preferences_]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
    marker_ = std::make_unique<InstallMarker>(source);
    keyring = std::make_shared<CountingKeyring>(std::make_shared<LibsecretSecretStore>(
        LibsecretSecretStore::Options{.prompt = true, .owner = [this] { return ownerOf(*marker_); }}));
    auto isFresh = [this] { return marker_->isFreshInstall(); };

    SecureSessionTokenStore::Services tokens;
    tokens.secrets = keyring;
    tokens.fallback = std::make_shared<PrivateFileSessionTokenStore>(folder, source);
    tokens.preferences = source;
    tokens.isFreshInstall = isFresh;
    tokens.timers = &timers;
    tokenStore_ = std::make_unique<SecureSessionTokenStore>(std::move(tokens));
    auth = std::make_unique<AuthProvider>(AuthProviderServices{repository, api, *tokenStore_, source, timers});
    auth->setLocalDataDelegate(localData());

    SecureAppLockStore::Services stored;
    stored.secrets = keyring;
    stored.preferences = source;
    stored.isFreshInstall = isFresh;
    stored.timers = &timers;
    DeviceAppLockProvider::Services services;
    services.store = std::make_shared<SecureAppLockStore>(std::move(stored));
    services.platform = std::make_shared<AppLockPlatform>(nullptr);
    services.session = auth.get();
    services.onForget = [this]() -> Task<void> {
      ++forgets;
      co_return;
    };
    services.clock = &clock;
    lock = std::make_unique<DeviceAppLockProvider>(std::move(services));

    runUntilComplete(marker_->isFreshInstall());
    runUntilComplete(auth->loadCached());
    runUntilComplete(lock->load());
  }

  // Until the lock's record was read (the start does not wait for it).
  bool recordRead() {
    return waitFor([this] { return !lock->readingRecord(); }, 60s);
  }
  // Until the session token was read (nor for that).
  bool sessionRead() {
    return waitFor([this] { return !auth->readingStoredToken(); }, 60s);
  }

  ~Start() {
    lock.reset();
    auth.reset();
  }

  std::shared_ptr<CountingKeyring> keyring;
  std::unique_ptr<AuthProvider> auth;
  std::unique_ptr<DeviceAppLockProvider> lock;
  int purges = 0;
  int forgets = 0;

 private:
  AuthSessionLocalDataDelegate localData() {
    auto nothing = []() -> Task<void> { co_return; };
    AuthSessionLocalDataDelegate::Actions actions;
    actions.purgeAlbums = [this](bool, LibraryFilePurge files) -> Task<void> {
      ++purges;
      if (files != LibraryFilePurge::none) fs::remove_all(folder_ / "private");
      co_return;
    };
    actions.purgeSyncState = [](bool) -> Task<void> { co_return; };
    actions.clearLocalThumbnails = nothing;
    actions.clearProfilePhotos = nothing;
    actions.clearOwnStorageCredentials = nothing;
    actions.clearRemoteMedia = nothing;
    actions.clearMediaPreviews = nothing;
    actions.suspendCameraImport = nothing;
    actions.resetCameraImport = nothing;
    actions.clearDerivedLibraryData = nothing;
    return AuthSessionLocalDataDelegate(std::move(actions));
  }

  fs::path folder_;
  std::shared_ptr<JsonPreferencesStore> preferences_;
  std::unique_ptr<InstallMarker> marker_;
  std::unique_ptr<SecureSessionTokenStore> tokenStore_;
};

enum class KeyringState { neverUnlocked, lockedAfterUse, secondDataFolder, promptCancelled, noAnswer };

struct StateCase {
  const char* name;
  KeyringState state;
};

void PrintTo(const StateCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyringStates : public ServiceClientTest, public ::testing::WithParamInterface<StateCase> {
 protected:
  void SetUp() override {
    ServiceClientTest::SetUp();
    root_ = test_service::makeTemporaryFolder("lumarex-keyring-states");
    repository_ = std::make_unique<AuthRepository>(api());
  }
  void TearDown() override {
    repository_.reset();
    fs::remove_all(root_);
    ServiceClientTest::TearDown();
  }

  std::unique_ptr<Start> start(const std::string& folder) {
    return std::make_unique<Start>(root_ / folder, *repository_, api(), timers_, clock_);
  }

  // A signed-in installation whose lock is on, with a private photo.
  std::string signedInAndLocked(const std::string& folder) {
    fs::create_directories(root_ / folder / "private");
    std::ofstream(root_ / folder / "private" / "photo.jpg") << "private photo";
    service().state().createAccount(test_service::SeededAccount{.email = kEmail});
    auto first = start(folder);
    runUntilComplete(first->auth->login("linux", kEmail, kPassword));
    runUntilComplete(first->lock->enable(kPin, false));
    return *first->auth->token();
  }

  bool privatePhotoKept(const std::string& folder) { return fs::exists(root_ / folder / "private" / "photo.jpg"); }

  SecretServicePeer keyring_;
  GLibTimers timers_;
  SystemClock clock_;
  fs::path root_;
  std::unique_ptr<AuthRepository> repository_;
};

// A start that could not read the keyring: locked session, unreadable lock,
// and nothing offered but waiting for the keyring; no prompt of its own.
void expectSafelyLocked(Start& locked) {
  ASSERT_TRUE(locked.recordRead());
  ASSERT_TRUE(locked.sessionRead());
  EXPECT_TRUE(locked.auth->keyringLocked());
  EXPECT_FALSE(locked.auth->token());
  EXPECT_TRUE(locked.auth->user()) << "the signed-in account stays cached";
  EXPECT_TRUE(locked.lock->locked());
  EXPECT_TRUE(locked.lock->unreadable());
  EXPECT_FALSE(locked.lock->lost()) << "a lock that cannot be read is not a lost lock";
  // Coming back to the window reads again, and never prompts.
  for (int i = 0; i < 3; ++i) {
    locked.lock->didChangeAppLifecycleState(AppLifecycleState::inactive);
    locked.lock->didChangeAppLifecycleState(AppLifecycleState::resumed);
  }
  EXPECT_EQ(locked.keyring->unlocks, 0);
}

TEST_P(KeyringStates, NothingIsDeletedAndTheNextOpenStartFindsEverything) {
  const StateCase& c = GetParam();
  const std::string token = signedInAndLocked("a");
  ASSERT_EQ(keyring_.itemCount(), 2);

  switch (c.state) {
    case KeyringState::neverUnlocked: {
      keyring_.restart(false);
      ASSERT_TRUE(keyring_.locked());
      auto locked = start("a");
      expectSafelyLocked(*locked);
      EXPECT_EQ(runUntilComplete(locked->lock->unlockWithPin(kPin)), PinCheckOutcome::unavailable);
      keyring_.unlock();
      break;
    }
    case KeyringState::lockedAfterUse: {
      keyring_.lock();
      auto locked = start("a");
      expectSafelyLocked(*locked);
      EXPECT_EQ(runUntilComplete(locked->lock->unlockWithPin(kPin)), PinCheckOutcome::unavailable);
      keyring_.unlock();
      // Open again: the user's next try reads the record.
      EXPECT_TRUE(runUntilComplete(locked->lock->unlockKeyring()));
      EXPECT_EQ(runUntilComplete(locked->lock->unlockWithPin(kPin)), PinCheckOutcome::accepted);
      break;
    }
    case KeyringState::secondDataFolder: {
      // Another HOME reaches the set-up screen: a fresh installation of its own.
      auto other = start("b");
      ASSERT_TRUE(other->recordRead());
      ASSERT_TRUE(other->sessionRead());
      EXPECT_FALSE(other->auth->token());
      EXPECT_FALSE(other->auth->keyringLocked());
      EXPECT_FALSE(other->lock->enabled());
      EXPECT_EQ(keyring_.itemCount(), 2);
      break;
    }
    case KeyringState::promptCancelled: {
      keyring_.restart(false);
      auto locked = start("a");
      expectSafelyLocked(*locked);
      // The user asks, the prompt is cancelled: still locked, still safe,
      // and no prompt follows by itself.
      EXPECT_FALSE(runUntilComplete(locked->lock->unlockKeyring()));
      EXPECT_FALSE(runUntilComplete(locked->auth->retrySessionStore()));
      EXPECT_EQ(locked->keyring->unlocks, 2);
      EXPECT_TRUE(locked->lock->unreadable());
      EXPECT_TRUE(locked->auth->keyringLocked());
      locked->lock->didChangeAppLifecycleState(AppLifecycleState::inactive);
      locked->lock->didChangeAppLifecycleState(AppLifecycleState::resumed);
      EXPECT_EQ(locked->keyring->unlocks, 2);
      keyring_.unlock();
      break;
    }
    case KeyringState::noAnswer: {
      keyring_.pause();
      const auto before = std::chrono::steady_clock::now();
      auto waiting = start("a");
      // The start does not wait out the keyring: the lock is up at once,
      // the session counts as locked after the short start wait.
      EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
      EXPECT_TRUE(waiting->lock->readingRecord());
      EXPECT_TRUE(waiting->auth->keyringLocked());
      EXPECT_TRUE(waiting->lock->locked());
      EXPECT_TRUE(waiting->lock->unreadable());
      EXPECT_FALSE(waiting->lock->lost());
      keyring_.resume();
      // The read left running answers once the keyring does.
      EXPECT_TRUE(waitFor([&] { return !waiting->lock->unreadable(); }, 60s));
      EXPECT_TRUE(waiting->lock->locked());
      EXPECT_FALSE(waiting->lock->lost());
      EXPECT_EQ(waiting->purges, 0);
      break;
    }
  }

  EXPECT_TRUE(privatePhotoKept("a"));
  EXPECT_EQ(keyring_.itemCount(), 2);

  auto next = start("a");
  ASSERT_TRUE(next->recordRead());
  ASSERT_TRUE(next->sessionRead());
  EXPECT_EQ(next->auth->token(), token);
  EXPECT_FALSE(next->auth->keyringLocked());
  EXPECT_TRUE(next->lock->locked());
  EXPECT_FALSE(next->lock->unreadable());
  EXPECT_EQ(runUntilComplete(next->lock->unlockWithPin(kPin)), PinCheckOutcome::accepted);
  EXPECT_EQ(next->purges, 0);
  EXPECT_EQ(next->forgets, 0);
  EXPECT_TRUE(privatePhotoKept("a"));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyringStates,
                         ::testing::Values(StateCase{"NeverUnlocked", KeyringState::neverUnlocked},
                                           StateCase{"LockedAfterUse", KeyringState::lockedAfterUse},
                                           StateCase{"SecondDataFolder", KeyringState::secondDataFolder},
                                           StateCase{"PromptCancelled", KeyringState::promptCancelled},
                                           StateCase{"NoAnswer", KeyringState::noAnswer}),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// Entries written before entries had owners: a fresh second data folder
// neither reads nor clears them; the installation that finds its own data
// takes them over, after which they are its alone.
TEST_F(KeyringStates, EntriesWithoutAnOwnerGoToTheInstallationThatFindsItsData) {
  LibsecretSecretStore unowned({.prompt = true});
  runUntilComplete(unowned.store(SecureSessionTokenStore::kTokenSecret, "earlier-token"));
  // The installation that wrote them ran before: its preferences say so.
  fs::create_directories(root_ / "a");
  std::ofstream(root_ / "a" / "preferences.json") << R"({"lumarex.installed": true})";

  {
    auto fresh = start("b");
    ASSERT_TRUE(fresh->sessionRead());
    EXPECT_FALSE(fresh->auth->token());
    EXPECT_FALSE(fresh->auth->keyringLocked());
  }
  EXPECT_EQ(runUntilComplete(unowned.lookup(SecureSessionTokenStore::kTokenSecret)), "earlier-token");

  {
    auto owner = start("a");
    ASSERT_TRUE(owner->sessionRead());
    EXPECT_EQ(owner->auth->token(), "earlier-token");
  }
  EXPECT_EQ(keyring_.itemCount(), 1) << "taken over, not copied";
  {
    auto again = start("b");
    ASSERT_TRUE(again->sessionRead());
    EXPECT_FALSE(again->auth->token());
  }
  auto owner = start("a");
  ASSERT_TRUE(owner->sessionRead());
  EXPECT_EQ(owner->auth->token(), "earlier-token");
}

}  // namespace
}  // namespace lumarex::testing
