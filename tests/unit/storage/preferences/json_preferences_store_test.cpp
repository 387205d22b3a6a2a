/*
 * Runs the preferences store against a real file in a fresh temporary directory and checks what
 * reaches the disk, what stays in memory and what the caller is told. The fixture gives the store
 * a permission callback and a writing callback that read the fixture's flags, so a test can forbid
 * writes or make them fail between two calls on one store. Opening a second store on the same path
 * shows whether a value was persisted and not merely remembered. Asynchronous calls are driven to
 * their end one at a time, so the order of statements is the order of effects.
 */
#include "storage/preferences/json_preferences_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/own_json.hpp"
#include "support/file_mode.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

class PreferencesTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and not
  // a pointer to a literal. The "support" directory is not created here: a first open() finds
  // neither it nor the file.
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-prefs-XXXXXX";
    root_ = mkdtemp(pattern);
    file_ = root_ / "support" / "preferences.json";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Each call builds a separate store with its own copy in memory over the same path. The
  // callbacks capture the fixture and read its flags when they run, so changing a flag later
  // affects stores that are already open.
  std::shared_ptr<JsonPreferencesStore> open() {
    JsonPreferencesStore::Options options;
    options.file = file_;
    options.mayWrite = [this] { return mayWrite_; };
    options.writeFile = [this](const fs::path& f, const std::string& bytes) {
      // Counted before the failure flag is looked at, so a failed attempt counts as well.
      ++writes_;
      if (failWrites_) throw std::system_error(ENOSPC, std::generic_category(), "cannot write");
      // The atomic write needs its directory to exist, and the round-trip test expects mode 0700
      // on it afterwards.
      files::ensurePrivateDirectory(f.parent_path());
      files::writeAtomically(f, bytes);
    };
    return runUntilComplete(JsonPreferencesStore::open(options));
  }
  // Goes round the store's callback, so writes_ does not move. The temporary stream closes at the
  // end of its statement, which puts the text on disk before the next open() reads it.
  void writeFile(const std::string& text) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
  }

  fs::path root_;
  fs::path file_;
  int writes_ = 0;
  bool mayWrite_ = true;
  bool failWrites_ = false;
};

TEST_F(PreferencesTest, KindsRoundTripExactly) {
  // The values are chosen to be confused easily: 200.0, the integer 200 and the text "200" must
  // return as three kinds. 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour
  // through one would return a number ending in 992.
  const std::vector<std::pair<std::string, PreferenceValue>> values = {
      {"real.whole", 200.0},
      {"real.fraction", 0.1},
      {"real.large", 1e300},
      {"int", std::int64_t{200}},
      {"int.big", std::int64_t{9007199254740993}},
      {"int.negative", std::int64_t{-5}},
      {"flag", false},
      {"text", std::string("caf\xC3\xA9 \xF0\x9F\x98\x80")},
      {"text.empty", std::string()},
      {"text.digits", std::string("200")},
      {"list", std::vector<std::string>{"a", "", "b"}},
      {"list.empty", std::vector<std::string>{}},
  };
  auto store = open();
  EXPECT_TRUE(runUntilComplete(store->setMany(values)));
  auto reopened = open();
  EXPECT_EQ(reopened->keys().size(), values.size());
  for (const auto& [key, value] : values) {
    auto read = reopened->get(key);
    ASSERT_TRUE(read.has_value()) << key;
    EXPECT_EQ(read->index(), value.index()) << key;
    EXPECT_EQ(*read, value) << key;
  }
  EXPECT_EQ(reopened->getDouble("real.whole"), 200.0);
  // The typed getters do not convert: a whole-numbered double is no integer here, and the integer
  // 200 below is no double.
  EXPECT_FALSE(reopened->getInt("real.whole").has_value());
  EXPECT_EQ(reopened->getInt("int"), 200);
  EXPECT_FALSE(reopened->getDouble("int").has_value());
  EXPECT_EQ(testing::fileMode(file_), 0600u);
  EXPECT_EQ(testing::fileMode(file_.parent_path()), 0700u);
}

TEST_F(PreferencesTest, ManyKeysAreOneFileWrite) {
  auto store = open();
  std::vector<std::pair<std::string, PreferenceValue>> batch;
  for (int i = 0; i < 23; ++i) batch.emplace_back("albums.desktop.key" + std::to_string(i), std::int64_t{i});
  EXPECT_TRUE(runUntilComplete(store->setMany(batch)));
  // The whole batch must reach the callback as one call; saving key by key would count 23.
  EXPECT_EQ(writes_, 1);
  EXPECT_EQ(open()->keys().size(), 23u);
}

TEST_F(PreferencesTest, RemovingAnAbsentKeyWritesNothing) {
  auto store = open();
  // True although nothing was removed: the answer means that the key is gone, not that it had been
  // there.
  EXPECT_TRUE(runUntilComplete(store->remove("missing")));
  EXPECT_EQ(writes_, 0);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(runUntilComplete(store->set("k", true)));
  EXPECT_TRUE(runUntilComplete(store->remove("k")));
  // One write for the set and one for the remove; the absent key added none.
  EXPECT_EQ(writes_, 2);
  EXPECT_TRUE(open()->keys().empty());
}

TEST_F(PreferencesTest, AProcessWithoutTheLockNeverWrites) {
  writeFile(R"({"settings.theme": "dark"})");
  mayWrite_ = false;
  auto store = open();
  EXPECT_FALSE(runUntilComplete(store->set("settings.theme", std::string("light"))));
  EXPECT_FALSE(runUntilComplete(store->remove("settings.theme")));
  // Succeeds without permission because there is nothing to write, unlike the two refusals above.
  EXPECT_TRUE(runUntilComplete(store->remove("absent")));
  EXPECT_EQ(writes_, 0);
  EXPECT_EQ(store->getString("settings.theme"), "dark");
  // Compared byte for byte, including the space after the colon, so even rewriting the same
  // content in another layout would show.
  EXPECT_EQ(files::readAll(file_), R"({"settings.theme": "dark"})");
}

TEST_F(PreferencesTest, AFailedWriteAnswersFalseAndChangesNothing) {
  auto store = open();
  EXPECT_TRUE(runUntilComplete(store->set("a", std::int64_t{1})));
  failWrites_ = true;
  // Mixes a changed key with a new one, so undoing the batch needs both an old value restored and
  // an entry dropped.
  EXPECT_FALSE(runUntilComplete(store->setMany({{"a", std::int64_t{2}}, {"b", true}})));
  EXPECT_EQ(store->getInt("a"), 1);
  EXPECT_FALSE(store->contains("b"));
  EXPECT_EQ(open()->getInt("a"), 1);
}

TEST_F(PreferencesTest, BadValuesAreRefusedBeforeAnythingChanges) {
  auto store = open();
  // A value that cannot be stored throws, while a failed write answers false. JSON has no form for
  // NaN or infinity, and the byte FF never occurs in UTF-8.
  EXPECT_THROW(runUntilComplete(store->set("nan", std::nan(""))), std::invalid_argument);
  EXPECT_THROW(runUntilComplete(store->set("inf", HUGE_VAL)), std::invalid_argument);
  EXPECT_THROW(runUntilComplete(store->set("bad", std::string("\xFF"))), std::invalid_argument);
  EXPECT_TRUE(store->keys().empty());
  EXPECT_EQ(writes_, 0);
}

TEST_F(PreferencesTest, AnUnreadableFileIsMovedAsideAndLogged) {
  const std::string damaged = "{\"settings.theme\": \"dark\", trailing";
  writeFile(damaged);
  testing::LogCapture log;
  auto store = open();
  EXPECT_TRUE(store->keys().empty());
  EXPECT_TRUE(store->replacedDamagedFile());
  ASSERT_FALSE(store->damagedCopy().empty());
  EXPECT_EQ(store->damagedCopy().parent_path(), file_.parent_path());
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the name open.
  EXPECT_EQ(store->damagedCopy().filename().string().rfind("preferences.json.damaged-", 0), 0u);
  EXPECT_EQ(files::readAll(store->damagedCopy()), damaged);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(log.contains("preferences file could not be read"));

  // Not a JSON object either; and a process without the lock leaves it alone.
  writeFile("[1, 2]");
  mayWrite_ = false;
  auto second = open();
  // The flag is set even though the file stayed in place: it tells that the store did not load the
  // contents, not that a copy was made.
  EXPECT_TRUE(second->replacedDamagedFile());
  EXPECT_EQ(files::readAll(file_), "[1, 2]");
}

TEST_F(PreferencesTest, EntriesOfOtherFormsAreKeptButNotOffered) {
  writeFile(R"({"odd": {"nested": 1}, "mixed": ["a", 1], "plain": 3})");
  auto store = open();
  // An object is none of the stored kinds, and one number among the strings rules out the whole
  // list.
  EXPECT_EQ(store->keys(), std::vector<std::string>{"plain"});
  EXPECT_TRUE(runUntilComplete(store->set("plain", std::int64_t{4})));
  // Parsed directly because keys() does not list the kept entries.
  const auto json = nlohmann::json::parse(files::readAll(file_));
  EXPECT_EQ(json["odd"]["nested"], 1);
  EXPECT_EQ(json["mixed"].size(), 2u);
  EXPECT_EQ(json["plain"], 4);
}

TEST_F(PreferencesTest, NestingPastTheLimitIsDamagedAndSetAside) {
  // The file of a start that ended on its stack: a kept entry 100,000 levels deep.
  const std::string deep =
      R"({"lumarex.installed": true, "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  writeFile(deep);
  testing::LogCapture log;
  auto store = open();
  EXPECT_TRUE(store->replacedDamagedFile());
  EXPECT_TRUE(store->keys().empty());
  EXPECT_TRUE(store->holdsNoEntries());
  ASSERT_FALSE(store->damagedCopy().empty());
  EXPECT_EQ(files::readAll(store->damagedCopy()), deep);
  EXPECT_TRUE(log.contains("preferences file could not be read"));
  // A new file can be written at the old path once the damaged one has been moved away.
  EXPECT_TRUE(runUntilComplete(store->set("a", true)));
  EXPECT_EQ(open()->getBool("a"), true);
}

TEST_F(PreferencesTest, AKeptEntryAtTheLimitIsWrittenBackAtItsOwnSize) {
  // The enclosing object uses up one level, so this many brackets lands exactly on the limit.
  const int depth = kOwnJsonMaxDepth - 1;  // inside the top-level object
  const std::string nested = std::string(depth, '[') + "\"leaf\"" + std::string(depth, ']');
  const std::string text = R"({"kept": )" + nested + R"(, "plain": 1})";
  writeFile(text);
  auto store = open();
  EXPECT_FALSE(store->replacedDamagedFile());
  EXPECT_TRUE(runUntilComplete(store->set("plain", std::int64_t{2})));
  const auto written = files::readAll(file_);
  // Indenting by depth would add thousands of bytes here.
  EXPECT_LE(written.size(), text.size() + 16) << written;
  const auto json = nlohmann::json::parse(written);
  EXPECT_EQ(json["kept"], nlohmann::json::parse(nested));
  EXPECT_EQ(json["plain"], 2);
}

TEST_F(PreferencesTest, AFailedWriteGivesBackAReplacedKeptEntry) {
  writeFile(R"({"odd": {"nested": [1, 2]}, "plain": 3})");
  auto store = open();
  failWrites_ = true;
  EXPECT_FALSE(runUntilComplete(store->set("odd", std::string("plain now"))));
  EXPECT_FALSE(store->contains("odd"));
  EXPECT_FALSE(store->holdsNoEntries());
  failWrites_ = false;
  // Writing a different key shows whether the entry came back: had the failed set lost it, "odd"
  // would be missing from the file written here.
  EXPECT_TRUE(runUntilComplete(store->set("plain", std::int64_t{4})));
  const auto json = nlohmann::json::parse(files::readAll(file_));
  EXPECT_EQ(json["odd"], nlohmann::json::parse(R"({"nested": [1, 2]})"));
  EXPECT_EQ(json["plain"], 4);
}

TEST_F(PreferencesTest, ReloadSeesAnotherWriterAndKeepsItsCopyOfABadFile) {
  auto store = open();
  EXPECT_TRUE(runUntilComplete(store->set("a", std::int64_t{1})));
  auto other = open();
  EXPECT_TRUE(runUntilComplete(other->set("b", std::string("from another process"))));
  // The stores share no memory, so the other one's write stays unseen until reload().
  EXPECT_FALSE(store->contains("b"));

  runUntilComplete(store->reload());
  EXPECT_EQ(store->getString("b"), "from another process");
  EXPECT_EQ(store->getInt("a"), 1);

  // A damaged or missing file leaves the copy in memory, and the file, alone.
  for (const std::string text : {"{\"a\": 2, trailing", "[1]"}) {
    writeFile(text);
    runUntilComplete(store->reload());
    // The first text holds a readable "a" of 2 before it breaks off, so a 1 here shows that
    // nothing was taken from a partial parse.
    EXPECT_EQ(store->getInt("a"), 1);
    EXPECT_EQ(files::readAll(file_), text);
  }
  fs::remove(file_);
  runUntilComplete(store->reload());
  EXPECT_EQ(store->getString("b"), "from another process");
}

}  // namespace
}  // namespace lumarex
