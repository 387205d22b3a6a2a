// The real app killed in the middle of a transfer, as a crash or a power
// cut would end it: the runner and the app over a private home signed in to
// the test service as its own program. The service holds an upload or a
// download at half its bytes, the app is killed there, and the next start
// finishes the work: the service completes the photo with the local bytes
// and nothing else, and the album never shows a partial file. A second
// device (lumarex-sync) then finds the same bytes.
#include <glib.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "probe_dump.hpp"
#include "runner_harness.hpp"
#include "service_process.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kEmail = "interrupted@example.com";
constexpr const char* kPassword = "interrupted-pass-1";
constexpr const char* kAlbum = "Harbour";
constexpr const char* kPhoto = "boat.jpg";
constexpr std::size_t kPhotoBytes = 512 * 1024;

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char* kDigits = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string randomBytes(std::size_t size) {
  std::mt19937 random(20261218);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

// Polls `done` every 50 ms until it holds or `limit` passed.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The regular files of an album folder, by name; hidden ones included.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files[it->path().filename().string()] = readWholeFile(it->path());
  }
  return files;
}

class SyncInterruptedE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.startOpenbox());
    service_ = std::make_unique<ServiceProcess>(LUMAREX_TEST_SERVICE, root() / "service");
    ASSERT_TRUE(service_->started()) << service_->output();
    ASSERT_TRUE(
        service_->control("POST", "/accounts", Json{{"email", kEmail}, {"password", kPassword}, {"syncEnabled", true}})
            .is_object());
    fs::create_directories(appAlbums());
  }

  fs::path root() const { return sandbox_.root(); }
  fs::path appAlbums() const { return root() / "home" / "Pictures" / "Lumarex"; }
  std::map<std::string, std::string> serviceEnv() const {
    return {{"LUMAREX_SERVICE_URL", service_->url()},
            {"LUMAREX_SERVICE_CA_FILE", service_->caFile().string()},
            {"LUMAREX_TEST_RUN", "1"}};
  }

  // The app's home signed in by lumarex-sync, which keeps the session in
  // the preferences as the app does in a test run, and set up.
  void signInTheAppsHome() {
    std::map<std::string, std::string> env = serviceEnv();
    env.insert({{"PATH", g_getenv("PATH")},
                {"HOME", (root() / "home").string()},
                {"XDG_DATA_HOME", (root() / "data").string()},
                {"XDG_CONFIG_HOME", (root() / "config").string()},
                {"XDG_STATE_HOME", (root() / "state").string()},
                {"XDG_CACHE_HOME", (root() / "cache").string()}});
    Child signIn({LUMAREX_SYNC, "sign-in", kEmail, kPassword, "desktop"}, env, root().string(),
                 (root() / "sign-in.log").string());
    ASSERT_EQ(signIn.waitExit(60000), 0) << readWholeFile(root() / "sign-in.log");
    const fs::path preferences = root() / "data" / "app.lumarex.linux" / "preferences.json";
    Json prefs = Json::parse(readWholeFile(preferences), nullptr, false);
    ASSERT_TRUE(prefs.is_object()) << readWholeFile(preferences);
    prefs["lumarex.installed"] = true;
    prefs["settings.library_setup_completed"] = true;
    std::ofstream(preferences, std::ios::trunc) << prefs.dump();
  }

  Child& startApp() { return sandbox_.launch({}, "", "", LUMAREX_REAL_APP, serviceEnv()); }

  // One lumarex-sync command in a home of its own ("device-<name>").
  int tool(const std::string& device, std::vector<std::string> arguments) {
    std::vector<std::string> argv = {LUMAREX_SYNC, "--home", (root() / ("device-" + device)).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const fs::path log = root() / (device + "-" + std::to_string(++runs_) + ".log");
    std::map<std::string, std::string> env = serviceEnv();
    env["PATH"] = g_getenv("PATH");
    Child child(argv, env, root().string(), log.string());
    const int code = child.waitExit(180000).value_or(-1);
    EXPECT_EQ(code, 0) << readWholeFile(log);
    return code;
  }
  fs::path deviceAlbum(const std::string& device) const {
    return root() / ("device-" + device) / "Pictures" / "Lumarex" / kAlbum;
  }

  // The service's rows named like the photo that hold bytes, by checksum.
  std::vector<std::string> storedChecksums() {
    std::vector<std::string> sums;
    const Json library = service_->control("GET", std::string("/sync/library?email=") + kEmail);
    if (!library.is_object()) return sums;
    for (const Json& row : library["media"]) {
      if (row.value("originalFilename", "") == kPhoto && row["blobSha256"].is_string())
        sums.push_back(row["blobSha256"].get<std::string>());
    }
    return sums;
  }

  // Holds the first transfer of this method at half the photo's bytes.
  void holdHalfWay(const std::string& method) {
    const Json fault = {{"method", method},
                        {"path", "/blob/*"},
                        {"kind", "park_after_bytes"},
                        {"afterBytes", kPhotoBytes / 2},
                        {"times", 1}};
    ASSERT_TRUE(service_->control("POST", "/faults", fault).is_object());
  }
  // Waits for the app to reach the held transfer and kills it there.
  void waitParkedThenKill(Child& app) {
    ASSERT_TRUE(service_->control("POST", "/wait", Json{{"parked", 1}, {"path", "*"}, {"limitMs", 120000}}).is_object())
        << "the app never reached the held transfer: " << sandbox_.log(0);
    app.kill();
    service_->control("DELETE", "/faults");
    service_->control("POST", "/release", Json::object());
  }

  RunnerSandbox sandbox_;
  std::unique_ptr<ServiceProcess> service_;
  int runs_ = 0;
};

TEST_F(SyncInterruptedE2eTest, KilledMidUploadTheNextStartUploadsTheSameBytesOnce) {
  const std::string photo = randomBytes(kPhotoBytes);
  const std::string sum = sha256Hex(photo);
  fs::create_directories(appAlbums() / kAlbum);
  std::ofstream(appAlbums() / kAlbum / kPhoto, std::ios::binary) << photo;
  signInTheAppsHome();

  holdHalfWay("PUT");
  waitParkedThenKill(startApp());
  for (const std::string& stored : storedChecksums()) EXPECT_EQ(stored, sum) << "other bytes were completed";
  EXPECT_EQ(filesIn(appAlbums() / kAlbum), (std::map<std::string, std::string>{{kPhoto, photo}}));

  Child& again = startApp();
  EXPECT_TRUE(eventually([&] { return storedChecksums() == std::vector<std::string>{sum}; }, std::chrono::seconds(120)))
      << "the service holds " << storedChecksums().size() << " copies";
  again.stop();

  ASSERT_EQ(tool("b", {"sign-in", kEmail, kPassword, "second"}), 0);
  ASSERT_EQ(tool("b", {"run-until-idle"}), 0);
  EXPECT_EQ(filesIn(deviceAlbum("b")), (std::map<std::string, std::string>{{kPhoto, photo}}));
}

TEST_F(SyncInterruptedE2eTest, KilledMidDownloadTheAlbumNeverShowsAPartialFile) {
  const std::string photo = randomBytes(kPhotoBytes);
  fs::create_directories(deviceAlbum("a"));
  std::ofstream(deviceAlbum("a") / kPhoto, std::ios::binary) << photo;
  ASSERT_EQ(tool("a", {"sign-in", kEmail, kPassword, "first"}), 0);
  ASSERT_EQ(tool("a", {"run-until-idle"}), 0);
  ASSERT_EQ(storedChecksums(), std::vector<std::string>{sha256Hex(photo)});
  signInTheAppsHome();

  holdHalfWay("GET");
  waitParkedThenKill(startApp());
  // Whatever the download left is hidden and never the photo's name.
  for (const auto& [name, bytes] : filesIn(appAlbums() / kAlbum)) {
    EXPECT_TRUE(name.starts_with(".") || bytes == photo) << name << " holds " << bytes.size() << " bytes";
  }

  Child& again = startApp();
  // The next start places the photo whole, and sweeps what the cut left.
  EXPECT_TRUE(eventually(
      [&] {
        return filesIn(appAlbums() / kAlbum) == std::map<std::string, std::string>{{kPhoto, photo}};
      },
      std::chrono::seconds(120)))
      << filesIn(appAlbums() / kAlbum).size() << " files in the album";
  again.stop();
  EXPECT_EQ(storedChecksums().size(), 1u);
}

}  // namespace
}  // namespace lumarex::testing
