/*
 * Checks how InstallMarker tells a first run from a later one, and how it keeps the installation
 * id, using a real JSON preferences file in a temporary folder. A Process object stands for one
 * run of the app: it opens the store when the marker first asks for it and hands out the same
 * store afterwards. Several of them in turn over the same file play successive starts. The fixture
 * counts file writes across them, while each Process counts how often its marker asked for the
 * store.
 */
#include "storage/instance/install_marker.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/async.hpp"
#include "core/files.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

class InstallMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-marker-XXXXXX";
    root_ = mkdtemp(pattern);
    file_ = root_ / "app.lumarex.linux" / "preferences.json";
  }
  void TearDown() override { fs::remove_all(root_); }

  // One process: a store opened from the file on first use, and its marker.
  struct Process {
    // The closure keeps the address of this Process and of the fixture, so a Process must stay
    // where it was built and must not outlive the test. The captures live in the closure and not
    // in the coroutine's own frame, so the closure must also last until the task has finished.
    explicit Process(InstallMarkerTest& test)
        : marker([this, &test]() -> Task<std::shared_ptr<PreferencesStore>> {
            ++opens;
            if (!store) {
              JsonPreferencesStore::Options options;
              options.file = test.file_;
              // SetUp makes only the root folder, so the parent of the file may not exist yet at
              // the first write.
              options.writeFile = [&test](const fs::path& f, const std::string& bytes) {
                ++test.writes_;
                files::ensurePrivateDirectory(f.parent_path());
                files::writeAtomically(f, bytes);
              };
              store = co_await JsonPreferencesStore::open(options);
            }
            co_return store;
          }) {}
    // Null until the marker has asked for the store, so tests look into it only after a call on
    // the marker.
    std::shared_ptr<JsonPreferencesStore> store;
    int opens = 0;
    InstallMarker marker;
  };

  void writePreferences(const std::string& json) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << json;
  }

  fs::path root_;
  fs::path file_;
  // Runs on across Process objects; a test that loops over cases has to reset it.
  int writes_ = 0;
};

TEST_F(InstallMarkerTest, AnEmptyStoreIsAFreshInstallForTheWholeProcess) {
  {
    Process first(*this);
    EXPECT_TRUE(runUntilComplete(first.marker.isFreshInstall()));
    EXPECT_EQ(first.store->getBool("lumarex.installed"), true);
    EXPECT_EQ(writes_, 1);
    // Others write preferences right after; the answer stays.
    EXPECT_TRUE(runUntilComplete(first.store->set("settings.theme", std::string("dark"))));
    EXPECT_TRUE(runUntilComplete(first.marker.isFreshInstall()));
    // The second question did not reach the opener again, so the answer comes from memory and not
    // from the file, which by now holds the marker.
    EXPECT_EQ(first.opens, 1);
  }
  Process next(*this);
  EXPECT_FALSE(runUntilComplete(next.marker.isFreshInstall()));
  EXPECT_EQ(writes_, 2);  // the marker was already there: nothing written
}

TEST_F(InstallMarkerTest, ExistingInstallations) {
  struct Case {
    const char* name;
    std::string file;
    // Writes expected from the check: 1 where the marker has to be added, 0 where the file has it
    // already.
    int writes;
  };
  const std::vector<Case> cases = {
      {"only the app-lock marker", R"({"app_lock.installed": true})", 1},
      {"any other entry", R"({"settings.theme": "dark"})", 1},
      {"the marker", R"({"lumarex.installed": true})", 0},
      // Entries of forms the store does not offer still show an earlier run.
      {"an entry of another form", R"({"x": null})", 1},
      {"a list of numbers", R"({"x": [1]})", 1},
  };
  for (const auto& c : cases) {
    writes_ = 0;
    // Opening the stream truncates the file, so nothing of the case before is left in it.
    writePreferences(c.file);
    Process process(*this);
    EXPECT_FALSE(runUntilComplete(process.marker.isFreshInstall())) << c.name;
    EXPECT_EQ(process.store->getBool("lumarex.installed"), true) << c.name;
    EXPECT_EQ(writes_, c.writes) << c.name;
  }
}

TEST_F(InstallMarkerTest, ADamagedPreferencesFileIsNotAFreshInstall) {
  // The object is never closed, so this is not valid JSON.
  writePreferences("{\"settings.theme\": \"dark\",");
  testing::LogCapture log;
  Process process(*this);
  EXPECT_FALSE(runUntilComplete(process.marker.isFreshInstall()));
  EXPECT_TRUE(log.contains("preferences file could not be read"));
}

// The id lives in the data folder: the same for every start of one
// installation, made on first use also by one older than ids, and new for
// a data folder of its own.
TEST_F(InstallMarkerTest, TheInstallationIdIsKeptInItsDataFolder) {
  std::string id;
  {
    Process first(*this);
    const InstallIdentity identity = runUntilComplete(first.marker.identity());
    EXPECT_TRUE(identity.fresh);
    EXPECT_GE(identity.id.size(), 32u);
    EXPECT_EQ(runUntilComplete(first.marker.identity()), identity);
    id = identity.id;
  }
  {
    Process next(*this);
    EXPECT_EQ(runUntilComplete(next.marker.identity()), (InstallIdentity{.id = id, .fresh = false}));
  }
  // Replaces the file that held the first id with one that has the marker but no id. The
  // installation then counts as an existing one and still gets a new id, so the two answers do not
  // depend on each other.
  writePreferences(R"({"lumarex.installed": true})");
  Process older(*this);
  const InstallIdentity made = runUntilComplete(older.marker.identity());
  EXPECT_FALSE(made.fresh);
  EXPECT_NE(made.id, id);
  EXPECT_EQ(older.store->getString("lumarex.installId"), made.id);
}

TEST_F(InstallMarkerTest, CallersThatOverlapShareOneCheck) {
  Process process(*this);
  // Both tasks are started before either is awaited, so the second call can arrive while the first
  // is still under way. With a check of its own, the second could find the marker just written by
  // the first and answer false. The lambda is a named variable because its coroutine uses the
  // captures until it ends.
  auto both = [&]() -> Task<bool> {
    auto a = process.marker.isFreshInstall();
    auto b = process.marker.isFreshInstall();
    a.start();
    b.start();
    const bool first = co_await std::move(a);
    const bool second = co_await std::move(b);
    co_return first&& second;
  };
  EXPECT_TRUE(runUntilComplete(both()));
  EXPECT_EQ(process.opens, 1);
  EXPECT_EQ(writes_, 1);
}

}  // namespace
}  // namespace lumarex
