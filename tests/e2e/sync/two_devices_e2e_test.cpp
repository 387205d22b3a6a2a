// One account, two homes: lumarex-sync as device A and device B against the
// test service as its own program. What A imports reaches B with the same
// bytes; B's rename, moves and deletion reach A, which keeps the deleted
// photo in its trash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

  // On B: an album renamed, three photos moved, one deleted.
  fs::rename(albums("b") / "Summer", albums("b") / "Beach");
  for (int i = 0; i < 3; ++i) {
    const std::string name = "Winter-" + std::to_string(i) + ".jpg";
    fs::rename(albums("b") / "Winter" / name, albums("b") / "Beach" / name);
  }
  const fs::path deleted = albums("b") / "Winter" / "Winter-9.jpg";
  fs::remove(deleted);
  ran = sync("b", {"run-until-idle"});
  ASSERT_EQ(ran.code, 0) << ran.output;
  ran = sync("a", {"run-until-idle"});
  ASSERT_EQ(ran.code, 0) << ran.output;

  const Json dumpA = dump("a");
  EXPECT_EQ(listing(dumpA), listing(dump("b")));
  const auto afterA = listing(dumpA);
  ASSERT_TRUE(afterA.contains("Beach"));
  EXPECT_EQ(afterA.at("Beach").size(), 13u);
  EXPECT_EQ(afterA.at("Winter").size(), 6u);
  // A keeps the photo B deleted in its trash, bytes and all.
  bool trashed = false;
  for (const auto& item : dumpA["trash"])
    trashed = trashed || (item["fileName"] == "Winter-9.jpg" && item["sha256"].is_string());
  EXPECT_TRUE(trashed) << dumpA["trash"].dump();
}

}  // namespace
}  // namespace lumarex::testing
