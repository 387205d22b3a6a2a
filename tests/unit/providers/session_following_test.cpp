// The library following sign-in and sign-out, over a real library in a
// folder of its own and the real settings store.
#include "providers/session_following.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/async.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "fakes/temp_library.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

// A session that signs in and out when told to.
class SwitchedSession final : public SignedInFacts {
 public:
  void set(bool signedIn) {
    signedIn_ = signedIn;
    notifyListeners();
  }
  bool signedIn() const override { return signedIn_; }
  std::optional<std::string> email() const override { return std::nullopt; }
  std::optional<std::string> displayName() const override { return std::nullopt; }
  std::optional<std::string> avatarUrl() const override { return std::nullopt; }
  std::optional<std::string> serverEndedSessionEmail() const override { return std::nullopt; }

 private:
  bool signedIn_ = false;
};

class SessionFollowingTest : public ::testing::Test {
 protected:
  // `setupDue`: the platform offers a default albums folder that first-run
  // setup has not confirmed yet.
  void makeSettings(bool setupDue) {
    runUntilComplete(store_->set("settings.uses_app_without_account", PreferenceValue(true)));
    SettingsProviderServices services;
    services.openPreferences = [store = store_]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
    services.resolveDefaultAlbumsFolder =
        [setupDue, folder = library_.albumsFolder()]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return setupDue ? DefaultAlbumsFolderConfiguration{true, folder} : DefaultAlbumsFolderConfiguration{};
    };
    settings_ = std::make_unique<SettingsProvider>(std::move(services));
    runUntilComplete(settings_->load());
    following_ = std::make_unique<SessionFollowing>(
        SessionFollowing::Services{.session = session_, .settings = *settings_, .albums = *library_.albumsState});
  }

  void addAlbum(const std::string& name) {
    const auto folder = std::filesystem::path(library_.albumsFolder()) / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "photo.jpg", std::ios::binary) << "jpeg bytes";
  }

  bool hasAlbum(const std::string& title) const {
    const auto albums = library_.albumsState->albums();
    return std::any_of(albums.begin(), albums.end(), [&](const Album& album) { return album.title == title; });
  }

  void TearDown() override {
    following_.reset();
    // What the listener started ends before the library goes.
    EXPECT_TRUE(waitFor([&] { return library_.albumsState->idle(); }));
  }

  TempLibrary library_;
  SwitchedSession session_;
  std::shared_ptr<MemoryPreferencesStore> store_ = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<SettingsProvider> settings_;
  std::unique_ptr<SessionFollowing> following_;
};

TEST_F(SessionFollowingTest, SignInLoadsTheAlbumsAndSignOutReloadsThem) {
  makeSettings(/*setupDue=*/false);
  addAlbum("Summer");
  following_->start();
  // Starting records the state; it loads nothing by itself.
  EXPECT_TRUE(library_.albumsState->albums().empty());
  EXPECT_TRUE(settings_->usesAppWithoutAccount());

  session_.set(true);
  ASSERT_TRUE(waitFor([&] { return library_.albumsState->monitoring() && hasAlbum("Summer"); }));
  EXPECT_TRUE(waitFor([&] { return !settings_->usesAppWithoutAccount(); }));

  addAlbum("Winter");
  session_.set(false);
  EXPECT_TRUE(waitFor([&] { return hasAlbum("Winter"); }));
}

TEST_F(SessionFollowingTest, OnlyAChangeOfTheSignInStateCounts) {
  makeSettings(/*setupDue=*/false);
  addAlbum("Summer");
  session_.set(true);
  // Signed in before following started: that is the state recorded, so
  // telling it again and a settings change load nothing.
  following_->start();
  session_.set(true);
  runUntilComplete(settings_->setUsesAppWithoutAccount(false));
  // The sign-out reloads the list without the first load's monitoring.
  session_.set(false);
  ASSERT_TRUE(waitFor([&] { return hasAlbum("Summer"); }));
  EXPECT_FALSE(library_.albumsState->monitoring());
}

TEST_F(SessionFollowingTest, WhileSetupIsDueTheAlbumsWaitForTheChosenFolder) {
  makeSettings(/*setupDue=*/true);
  ASSERT_TRUE(settings_->needsLibrarySetup());
  addAlbum("Summer");
  following_->start();

  session_.set(true);
  // The use without an account still ends.
  ASSERT_TRUE(waitFor([&] { return !settings_->usesAppWithoutAccount(); }));
  session_.set(false);
  EXPECT_FALSE(library_.albumsState->monitoring());
  EXPECT_TRUE(library_.albumsState->albums().empty());

  // Once setup chose the folder, the next sign-in loads.
  runUntilComplete(settings_->completeLibrarySetup(library_.albumsFolder()));
  session_.set(true);
  EXPECT_TRUE(waitFor([&] { return library_.albumsState->monitoring() && hasAlbum("Summer"); }));
}

TEST_F(SessionFollowingTest, StopsFollowingWhenItGoes) {
  makeSettings(/*setupDue=*/false);
  addAlbum("Summer");
  following_->start();
  following_.reset();
  session_.set(true);
  EXPECT_TRUE(settings_->usesAppWithoutAccount());
  EXPECT_TRUE(library_.albumsState->albums().empty());
}

}  // namespace
}  // namespace lumarex::testing
