/*
 * Runs the file-backed token store against a real temporary folder, because file modes, links and
 * special files are what is being tested. The fixture supplies the folder and in-memory
 * preferences, which hold the pending logout and act as a second source for the token. Further
 * tests plant hostile entries at the token's name, check the mode of a real preferences file, and
 * check that a test run stays inside the preferences.
 */
#include "services/session/private_file_session_token_store.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "services/session/platform_session_token_store.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "support/file_mode.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using testing::fileMode;

// Returns a marker instead of failing, so a missing file shows up as a readable mismatch in the
// calling test.
std::string contentsOf(const fs::path& file) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) return "<unreadable>";
  std::string out(contents, length);
  g_free(contents);
  return out;
}

void writeText(const fs::path& file, const std::string& text) {
  // The assertion returns from this helper alone; the calling test goes on, marked as failed.
  ASSERT_TRUE(g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr));
}

// Gives each test its own root folder and preferences, and removes the folder afterwards.
class PrivateFileTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-token-file-XXXXXX";
    // mkdtemp replaces the X's in the array itself, so the pattern must be a writable array and
    // not a literal.
    root_ = mkdtemp(pattern);
    // This folder is not created here: some tests need it to be absent, and the others create it
    // themselves.
    support_ = root_ / "app.lumarex.linux";
  }
  void TearDown() override { fs::remove_all(root_); }

  PreferencesSource memoryPreferences() {
    // The lambda holds its own shared pointer, so the store works on the same preferences that the
    // test seeds and inspects.
    auto prefs = prefs_;
    return [prefs]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
  }

  PrivateFileSessionTokenStore store() { return PrivateFileSessionTokenStore(support_, memoryPreferences()); }
  fs::path tokenFile() const { return support_ / PrivateFileSessionTokenStore::kFileName; }

  fs::path root_;
  fs::path support_;
  std::shared_ptr<testing::MemoryPreferencesStore> prefs_ = std::make_shared<testing::MemoryPreferencesStore>();
};

TEST_F(PrivateFileTokenTest, WritesTheTokenReadableByTheUserAloneInAPrivateFolder) {
  fs::create_directories(support_);
  // Starts wider than allowed, so the later 0700 check proves that the write narrows a folder that
  // already exists.
  fs::permissions(support_, fs::perms(0755));
  prefs_->seed(SessionTokenStore::kTokenPreference, "from-preference");
  auto tokens = store();
  runUntilComplete(tokens.write("secret-token"));
  EXPECT_EQ(contentsOf(tokenFile()), "secret-token");
  EXPECT_EQ(fileMode(tokenFile()), 0600u);
  EXPECT_EQ(fileMode(support_), 0700u);
  // A successful write also removes the token's copy in the preferences.
  EXPECT_FALSE(prefs_->contains(SessionTokenStore::kTokenPreference));

  // An existing file with a wider mode is narrowed before the token goes in.
  ASSERT_EQ(::chmod(tokenFile().c_str(), 0644), 0);
  runUntilComplete(tokens.write("second-token"));
  EXPECT_EQ(contentsOf(tokenFile()), "second-token");
  EXPECT_EQ(fileMode(tokenFile()), 0600u);
}

TEST_F(PrivateFileTokenTest, ReadTrimsTheFileAndFallsBackToThePreference) {
  auto tokens = store();
  prefs_->seed(SessionTokenStore::kTokenPreference, "from-preference");
  // Neither the folder nor the file exists yet, and reading must cope with that.
  EXPECT_EQ(runUntilComplete(tokens.read()), "from-preference");
  fs::create_directories(support_);
  // A file with nothing but whitespace counts as holding no token, so the preference still
  // answers.
  writeText(tokenFile(), " \n");
  EXPECT_EQ(runUntilComplete(tokens.read()), "from-preference");
  writeText(tokenFile(), "  from-file\n");
  EXPECT_EQ(runUntilComplete(tokens.read()), "from-file");
  runUntilComplete(tokens.clear());
  EXPECT_FALSE(fs::exists(tokenFile()));
  // An empty answer shows that clearing left no token in the preference either, since the read
  // would have fallen back to it.
  EXPECT_EQ(runUntilComplete(tokens.read()), std::nullopt);
}

// Names planted at "session.token" by someone else: the write fails and
// nothing they point to, or are, changes.
struct Planted {
  const char* name;
  // Gets the token's path and the path of an unrelated file that must stay as it is.
  std::function<void(const fs::path& token, const fs::path& other)> plant;
};

void PrintTo(const Planted& p, std::ostream* out) {
  *out << p.name;
}

class PlantedTokenName : public PrivateFileTokenTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedTokenName, WriteFailsAndTouchesNothing) {
  fs::create_directories(support_);
  const fs::path other = root_ / "other-file";
  writeText(other, "precious");
  // The mode is set explicitly, so that a chmod to 0600 that followed a link would be noticed, as
  // well as a changed text.
  ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
  GetParam().plant(tokenFile(), other);
  auto tokens = store();
  EXPECT_ANY_THROW(runUntilComplete(tokens.write("secret-token")));
  EXPECT_EQ(contentsOf(other), "precious");
  EXPECT_EQ(fileMode(other), 0644u);
  // symlink_status looks at the link itself; plain exists would follow it and report a dangling
  // link as missing.
  EXPECT_TRUE(fs::exists(fs::symlink_status(tokenFile())));
}

// Each entry defeats a different check: a hard link is a regular file and passes a symlink test,
// and opening a FIFO for writing can block when nobody reads it.
const Planted kPlanted[] = {
    {"SymlinkToAnotherFile", [](const fs::path& token, const fs::path& other) { fs::create_symlink(other, token); }},
    {"SymlinkToAMissingFile",
     [](const fs::path& token, const fs::path& other) { fs::create_symlink(other.string() + "-new", token); }},
    {"HardLinkToAnotherFile", [](const fs::path& token, const fs::path& other) { fs::create_hard_link(other, token); }},
    {"Fifo", [](const fs::path& token, const fs::path&) { ASSERT_EQ(::mkfifo(token.c_str(), 0600), 0); }},
    {"Folder", [](const fs::path& token, const fs::path&) { fs::create_directory(token); }},
};

INSTANTIATE_TEST_SUITE_P(Names, PlantedTokenName, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.name); });

// The table checks the existing file; this one checks that no new file appears at the far end of a
// dangling link.
TEST_F(PrivateFileTokenTest, SymlinkToAMissingFileCreatesNothingThere) {
  fs::create_directories(support_);
  const fs::path target = root_ / "would-be-created";
  fs::create_symlink(target, tokenFile());
  auto tokens = store();
  EXPECT_ANY_THROW(runUntilComplete(tokens.write("secret-token")));
  EXPECT_FALSE(fs::exists(target));
}

// The preferences file holds the pending logout (and in test runs the
// token): it is private like the token file.
TEST_F(PrivateFileTokenTest, PreferencesFileHoldingAPendingLogoutIsPrivate) {
  JsonPreferencesStore::Options options;
  options.file = support_ / "preferences.json";
  auto json = runUntilComplete(JsonPreferencesStore::open(options));
  // Converted to the base pointer first, because the task returns exactly that type.
  std::shared_ptr<PreferencesStore> shared = json;
  PrivateFileSessionTokenStore tokens(support_,
                                      [shared]() -> Task<std::shared_ptr<PreferencesStore>> { co_return shared; });
  runUntilComplete(tokens.savePendingLogout("pending-token"));
  EXPECT_EQ(fileMode(options.file), 0600u);
  EXPECT_EQ(fileMode(support_), 0700u);
  EXPECT_EQ(runUntilComplete(tokens.takePendingLogout()), "pending-token");
  // Taking the pending logout also forgets it, so a second take finds nothing.
  EXPECT_EQ(runUntilComplete(tokens.takePendingLogout()), std::nullopt);
}

// In a test run the token and the pending logout live in their two
// preferences, and nothing else is touched: no keyring, no file.
TEST_F(PrivateFileTokenTest, TestRunKeepsTheTokenInTwoPreferencesAlone) {
  // The variable matters while the store is being created. It is unset right after that, and the
  // calls below must still go to the preferences.
  g_setenv(kTestRunVariable, "1", true);
  ASSERT_TRUE(isSessionTestRun());
  bool keyringMade = false;
  SessionTokenStoreServices services;
  services.makeSecretStore = [&]() -> std::shared_ptr<SecretStore> {
    // Records that a keyring was asked for; the null result is not meant to be used.
    keyringMade = true;
    return nullptr;
  };
  services.preferences = memoryPreferences();
  // The install is reported as fresh, yet the token written below must still be read back.
  services.isFreshInstall = []() -> Task<bool> { co_return true; };
  services.supportDirectory = support_;
  auto tokens = createPlatformSessionTokenStore(std::move(services));
  g_unsetenv(kTestRunVariable);

  runUntilComplete(tokens->write("test-token"));
  EXPECT_EQ(runUntilComplete(tokens->read()), "test-token");
  runUntilComplete(tokens->savePendingLogout("test-pending"));
  EXPECT_EQ(runUntilComplete(tokens->takePendingLogout()), "test-pending");
  runUntilComplete(tokens->clear());
  EXPECT_EQ(runUntilComplete(tokens->read()), std::nullopt);

  EXPECT_FALSE(keyringMade);
  // The support folder was never created, so nothing at all was written to disk there.
  EXPECT_FALSE(fs::exists(support_));
  // The log covers every write made so far, so a single access to another key is caught even if
  // its value was removed again.
  for (const auto& line : prefs_->writeLog()) {
    EXPECT_TRUE(line == "set auth.token" || line == "remove auth.token" || line == "set auth.pendingLogoutToken" ||
                line == "remove auth.pendingLogoutToken")
        << line;
  }
  EXPECT_TRUE(prefs_->keys().empty());
}

}  // namespace
}  // namespace lumarex
