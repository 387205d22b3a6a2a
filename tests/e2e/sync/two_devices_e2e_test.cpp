// One account, two homes: lumarex-sync as device A and device B against the
// test service as its own program. What A imports reaches B with the same
// bytes; B's rename, moves and deletion, made in B's library as the app
// makes them (lumarex-library-edits), reach A, which keeps the deleted photo
// in its trash. An album B held before its first sync takes the account's
// id and keeps its settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "peer/servers/service/raw_https.hpp"
#include "runner_harness.hpp"
#include "service_process.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kEmail = "two-devices@example.com";
constexpr const char* kPassword = "two-devices-pass-1";

struct Outcome {
  int code = -1;
  std::string output;
};

class TwoDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-two-devices-XXXXXX";
    root_ = ::mkdtemp(pattern);
    service_ = std::make_unique<ServiceProcess>(LUMAREX_TEST_SERVICE, root_ / "service");
    ASSERT_TRUE(service_->started()) << service_->output();
    const Json made =
        service_->control("POST", "/accounts", Json{{"email", kEmail}, {"password", kPassword}, {"syncEnabled", true}});
    ASSERT_TRUE(made.is_object());
  }
  void TearDown() override {
    service_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path home(const std::string& device) const { return root_ / device; }
  fs::path albums(const std::string& device) const { return home(device) / "Pictures" / "Lumarex"; }

  // One lumarex-sync command in the device's home; its output (both
  // streams) comes back with the exit status.
  Outcome sync(const std::string& device, std::vector<std::string> arguments) {
    std::vector<std::string> argv = {LUMAREX_SYNC, "--home", home(device).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const fs::path log = root_ / (device + "-" + std::to_string(++runs_) + ".log");
    Child child(argv,
                {{"PATH", g_getenv("PATH")},
                 {"LUMAREX_SERVICE_URL", service_->url()},
                 {"LUMAREX_SERVICE_CA_FILE", service_->caFile().string()},
                 {"LUMAREX_TEST_RUN", "1"}},
                root_.string(), log.string());
    Outcome outcome;
    outcome.code = child.waitExit(180000).value_or(-1);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    outcome.output = text.str();
    return outcome;
  }
  // Edits made in B's app as a person makes them, then synced by it.
  Outcome edit(const std::string& device, std::vector<std::string> steps) {
    std::vector<std::string> argv = {LUMAREX_LIBRARY_EDITS, "--home", home(device).string()};
    argv.insert(argv.end(), steps.begin(), steps.end());
    const fs::path log = root_ / (device + "-edits-" + std::to_string(++runs_) + ".log");
    Child child(argv,
                {{"PATH", g_getenv("PATH")},
                 {"LUMAREX_SERVICE_URL", service_->url()},
                 {"LUMAREX_SERVICE_CA_FILE", service_->caFile().string()},
                 {"LUMAREX_TEST_RUN", "1"}},
                root_.string(), log.string());
    Outcome outcome;
    outcome.code = child.waitExit(180000).value_or(-1);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    outcome.output = text.str();
    return outcome;
  }
  // Album title to id as the device's library found them.
  std::map<std::string, std::string> albumIds(const std::string& device) {
    const Outcome listed = edit(device, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.output;
    std::map<std::string, std::string> ids;
    std::istringstream lines(listed.output);
    std::string line;
    while (std::getline(lines, line)) {
      const auto tab = line.find('\t');
      if (tab != std::string::npos) ids[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return ids;
  }
  fs::path preferences(const std::string& device) const {
    return home(device) / ".local/share" / "app.lumarex.linux" / "preferences.json";
  }
  Json readPreferences(const std::string& device) const {
    std::ifstream in(preferences(device));
    return Json::parse(in, nullptr, false);
  }
  // The dump's JSON, which starts at the first "{" of the output.
  Json dump(const std::string& device) {
    const Outcome outcome = sync(device, {"dump"});
    EXPECT_EQ(outcome.code, 0) << outcome.output;
    const auto start = outcome.output.find('{');
    if (start == std::string::npos) return nullptr;
    return Json::parse(outcome.output.substr(start), nullptr, false);
  }
  // Album title to the set of (file, SHA-256).
  static std::map<std::string, std::set<std::pair<std::string, std::string>>> listing(const Json& dumped) {
    std::map<std::string, std::set<std::pair<std::string, std::string>>> out;
    if (!dumped.is_object()) return out;
    for (const auto& album : dumped["albums"]) {
      auto& files = out[album["title"].get<std::string>()];
      for (const auto& file : album["files"])
        files.emplace(file["path"].get<std::string>(),
                      file["sha256"].is_string() ? file["sha256"].get<std::string>() : "");
    }
    return out;
  }
  // What the service holds for the account, in the same form: every album
  // that is not deleted with its live items by file name and checksum, read
  // page by page from its manifest as a third client would.
  std::map<std::string, std::set<std::pair<std::string, std::string>>> serviceListing() {
    const int port = std::stoi(service_->url().substr(service_->url().rfind(':') + 1));
    const test_service::RawAnswer login =
        test_service::rawHttps(port, service_->caFile(), "POST", "/api/auth/login",
                               Json{{"email", kEmail}, {"password", kPassword}, {"deviceName", "checker"}}.dump());
    const Json session = Json::parse(login.body, nullptr, false);
    EXPECT_EQ(login.status, 200) << login.body;
    if (login.status != 200 || !session.is_object()) return {};
    const std::string token = session["data"]["token"].get<std::string>();
    std::map<std::string, std::string> titles;  // client album id -> title
    std::vector<Json> media;
    std::string query;
    for (int page = 0; page < 100; ++page) {
      const test_service::RawAnswer answer =
          test_service::rawHttps(port, service_->caFile(), "GET", "/api/sync/manifest" + query, "", token);
      const Json data = Json::parse(answer.body, nullptr, false);
      EXPECT_EQ(answer.status, 200) << answer.body;
      if (answer.status != 200 || !data.is_object()) return {};
      for (const auto& album : data["data"]["albums"]) {
        if (album.contains("deletedAt")) {
          titles.erase(album["clientAlbumId"].get<std::string>());
        } else {
          titles[album["clientAlbumId"].get<std::string>()] = album["title"].get<std::string>();
        }
      }
      for (const auto& row : data["data"]["media"]) media.push_back(row);
      if (!data["data"]["hasMore"].get<bool>()) break;
      query = "?afterUpdatedAt=" + data["data"]["nextAfterUpdatedAt"].get<std::string>() +
              "&afterId=" + data["data"]["nextAfterId"].get<std::string>();
    }
    std::map<std::string, std::set<std::pair<std::string, std::string>>> out;
    for (const auto& [id, title] : titles) out[title];
    for (const auto& row : media) {
      if (!row["deletedAt"].is_null() || !row["clientAlbumId"].is_string()) continue;
      const auto title = titles.find(row["clientAlbumId"].get<std::string>());
      if (title == titles.end()) continue;
      out[title->second].emplace(row["originalFilename"].get<std::string>(),
                                 row["checksumSha256"].is_string() ? row["checksumSha256"].get<std::string>() : "");
    }
    return out;
  }
  void writePhotos(const std::string& device, const std::string& album, int count) {
    const fs::path folder = albums(device) / album;
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
      std::ofstream(folder / (album + "-" + std::to_string(i) + ".jpg"), std::ios::binary)
          << "photo " << album << " " << i << " of device " << device;
    }
  }

  fs::path root_;
  std::unique_ptr<ServiceProcess> service_;
  int runs_ = 0;
};

TEST_F(TwoDevicesTest, WhatOneDeviceChangesTheOtherFollows) {
  ASSERT_EQ(sync("a", {"sign-in", kEmail, kPassword, "laptop"}).code, 0);
  writePhotos("a", "Summer", 10);
  writePhotos("a", "Winter", 10);
  Outcome ran = sync("a", {"run-until-idle"});
  ASSERT_EQ(ran.code, 0) << ran.output;

  ASSERT_EQ(sync("b", {"sign-in", kEmail, kPassword, "desktop"}).code, 0);
  ran = sync("b", {"run-until-idle"});
  ASSERT_EQ(ran.code, 0) << ran.output;
  const auto fromA = listing(dump("a"));
  ASSERT_EQ(fromA.size(), 2u);
  ASSERT_EQ(listing(dump("b")), fromA) << "B holds A's albums with the same bytes";

  EXPECT_EQ(serviceListing(), fromA) << "the service holds what A imported";

  // On B, in the app: an album renamed, three photos moved to it, one
  // deleted.
  std::vector<std::string> steps = {"rename", "Summer", "Beach"};
  for (int i = 0; i < 3; ++i) {
    for (const std::string& word : {std::string("move"), std::string("Winter"), std::string("Beach")})
      steps.push_back(word);
    steps.push_back("Winter-" + std::to_string(i) + ".jpg");
  }
  for (const char* word : {"delete", "Winter", "Winter-9.jpg"}) steps.emplace_back(word);
  ran = edit("b", steps);
  ASSERT_EQ(ran.code, 0) << ran.output;
  ASSERT_TRUE(fs::is_directory(albums("b") / "Beach"));
  EXPECT_FALSE(fs::exists(albums("b") / "Summer"));
  ran = sync("b", {"run-until-idle"});
  ASSERT_EQ(ran.code, 0) << ran.output;
  ran = sync("a", {"run-until-idle"});
  ASSERT_EQ(ran.code, 0) << ran.output;

  const Json dumpA = dump("a");
  const auto afterA = listing(dumpA);
  EXPECT_EQ(afterA, listing(dump("b")));
  EXPECT_EQ(afterA, serviceListing());
  EXPECT_FALSE(afterA.contains("Summer")) << "the renamed album is not kept beside its new name";
  ASSERT_TRUE(afterA.contains("Beach"));
  EXPECT_EQ(afterA.at("Beach").size(), 13u);
  EXPECT_EQ(afterA.at("Winter").size(), 6u);
  // A keeps the photo B deleted in its trash, bytes and all.
  std::string deletedSha;
  for (const auto& [name, sha] : fromA.at("Winter"))
    if (name == "Winter-9.jpg") deletedSha = sha;
  ASSERT_FALSE(deletedSha.empty());
  int trashed = 0;
  for (const auto& item : dumpA["trash"])
    trashed += item["fileName"] == "Winter-9.jpg" && item["sha256"] == deletedSha ? 1 : 0;
  EXPECT_EQ(trashed, 1) << dumpA["trash"].dump();
}

// B already holds an album of the same title before its first sync: the
// engine gives it the account's id, and what B's settings kept under the
// old id (hidden, its own sort, the camera album) follows to the new one.
TEST_F(TwoDevicesTest, AnAlbumReKeyedToTheAccountsIdKeepsItsSettings) {
  ASSERT_EQ(sync("a", {"sign-in", kEmail, kPassword, "laptop"}).code, 0);
  writePhotos("a", "Summer", 3);
  Outcome ran = sync("a", {"run-until-idle"});
  ASSERT_EQ(ran.code, 0) << ran.output;
  const std::string accountId = albumIds("a")["Summer"];
  ASSERT_FALSE(accountId.empty());

  writePhotos("b", "Summer", 3);
  ASSERT_EQ(sync("b", {"sign-in", kEmail, kPassword, "desktop"}).code, 0);
  const std::string localId = albumIds("b")["Summer"];
  ASSERT_FALSE(localId.empty());
  ASSERT_NE(localId, accountId);
  const std::string sortKey = "albums.desktop.sort_override." + localId + ".field";
  Json prefs = readPreferences("b");
  ASSERT_TRUE(prefs.is_object());
  prefs["settings.hidden_album_ids"] = Json::array({localId});
  prefs[sortKey] = "name";
  prefs["settings.camera_album_id"] = localId;
  std::ofstream(preferences("b"), std::ios::trunc) << prefs.dump();

  ran = sync("b", {"run-until-idle"});
  ASSERT_EQ(ran.code, 0) << ran.output;
  const Json after = readPreferences("b");
  EXPECT_EQ(albumIds("b")["Summer"], accountId) << ran.output;
  EXPECT_EQ(after["settings.hidden_album_ids"], Json::array({accountId})) << after.dump();
  EXPECT_FALSE(after.contains(sortKey)) << after.dump();
  EXPECT_EQ(after.value("albums.desktop.sort_override." + accountId + ".field", ""), "name") << after.dump();
  EXPECT_EQ(after["settings.camera_album_id"], accountId) << after.dump();
}

}  // namespace
}  // namespace lumarex::testing
