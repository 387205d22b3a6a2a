// The library end to end: the real runner and the real app over a private
// home whose pictures folder holds a few generated pictures.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runner_harness.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void copyFixture(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(LUMAREX_IMAGE_FIXTURES) / name, to, fs::copy_options::overwrite_existing);
}

// Polls the launch's log until `text` shows or `timeoutMs` passes.
bool waitForLog(const RunnerSandbox& sandbox, std::size_t launch, const std::string& text, int timeoutMs = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (sandbox.log(launch).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Setup completed, no session: the platform's pictures folder is the albums
// folder, and the first frame is followed by the library's load.
TEST(LibraryE2eTest, AppStartedOverAnAlbumsFolderLogsWhatItLoaded) {
  RunnerSandbox sandbox;
  writeFile(fs::path(sandbox.root()) / "data" / "app.lumarex.linux" / "preferences.json",
            R"({"lumarex.installed": true, "settings.library_setup_completed": true})");
  const fs::path albums = fs::path(sandbox.root()) / "home" / "Pictures" / "Lumarex";
  copyFixture("dated_II.jpg", albums / "Holiday" / "beach.jpg");
  copyFixture("orientation_6.jpg", albums / "Holiday" / "pier.jpg");
  copyFixture("exif.png", albums / "Garden" / "roses.png");

  Child& app = sandbox.launch({}, "", "", LUMAREX_REAL_APP);
  const std::string line = "Library loaded: 2 albums, 3 media files (albums folder: " + albums.string() + ")";
  EXPECT_TRUE(waitForLog(sandbox, 0, line)) << sandbox.log(0);
  EXPECT_EQ(sandbox.log(0).find("Start-up failed"), std::string::npos) << sandbox.log(0);
  EXPECT_TRUE(app.running());
  // The pictures are the user's: the load changed none of them.
  EXPECT_TRUE(fs::exists(albums / "Holiday" / "beach.jpg"));
  EXPECT_TRUE(fs::exists(albums / "Garden" / "roses.png"));
}

// Runs argv and waits; its standard output, or nothing when it failed.
std::optional<std::string> runProgram(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  for (const auto& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran =
      g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &error);
  std::optional<std::string> result;
  if (ran && g_spawn_check_wait_status(status, nullptr))
    result = std::string(out ? out : "");
  else
    ADD_FAILURE() << argv[0] << " failed: " << (error ? error->message : "") << (err ? err : "");
  if (error) g_error_free(error);
  g_free(out);
  g_free(err);
  return result;
}

// The count after `"key": ` in a JSON object's text, or -1.
long jsonCount(const std::string& json, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(json, match, std::regex("\"" + key + "\"\\s*:\\s*([0-9]+)"))) return -1;
  return std::stol(match[1]);
}

struct FileState {
  std::string bytes;
  timespec modified{};
  bool operator==(const FileState& other) const {
    return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileState stateOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  struct stat info {};
  ::stat(path.c_str(), &info);
  return {bytes.str(), info.st_mtim};
}

// A newcomer whose first-run setup is done: the preference file as setup
// writes it (private file in a private folder) and a generated library of
// 60 files in the pictures folder. The first start finds the library and
// says what it loaded; the command-line scan finds the same; a second start
// over the unchanged folder leaves the albums box as it was.
TEST(LibraryE2eTest, NewcomerStartFindsTheGeneratedLibraryAndRestartWritesNothing) {
  // Made once into the build tree by the generator and reused; copied with
  // its modification times, which the library keys on.
  const fs::path generated = LUMAREX_GENERATED_LIBRARY;
  ASSERT_TRUE(runProgram({LUMAREX_MAKE_LIBRARY, generated.string(), "--files", "60", "--large", "0"}));

  RunnerSandbox sandbox;
  const fs::path support = fs::path(sandbox.root()) / "data" / "app.lumarex.linux";
  const fs::path preferences = support / "preferences.json";
  writeFile(preferences, R"({"settings.library_setup_completed": true})");
  fs::permissions(support, fs::perms::owner_all);
  fs::permissions(preferences, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path albums = fs::path(sandbox.root()) / "home" / "Pictures" / "Lumarex";
  fs::create_directories(albums.parent_path());
  ASSERT_TRUE(runProgram({"cp", "-a", generated.string(), albums.string()}));

  const auto scanned = runProgram({LUMAREX_LIBRARY_TOOL, "scan", albums.string()});
  ASSERT_TRUE(scanned);
  const long albumCount = jsonCount(*scanned, "albumCount");
  const long itemCount = jsonCount(*scanned, "itemCount");
  // 25 album folders, three of them holding only subfolders.
  EXPECT_GE(albumCount, 25) << *scanned;
  EXPECT_EQ(itemCount, 60) << *scanned;
  const std::string line = "Library loaded: " + std::to_string(albumCount) + " albums, " + std::to_string(itemCount) +
                           " media files (albums folder: " + albums.string() + ")";

  // The first frame comes before the load, so the line shows both.
  Child& first = sandbox.launch({}, "", "", LUMAREX_REAL_APP);
  EXPECT_TRUE(waitForLog(sandbox, 0, line, 10000)) << line << "\n" << sandbox.log(0);
  EXPECT_EQ(sandbox.log(0).find("Start-up failed"), std::string::npos) << sandbox.log(0);
  first.stop();
  const fs::path box = support / "albums.box";
  ASSERT_TRUE(fs::exists(box));
  const FileState before = stateOf(box);

  Child& second = sandbox.launch({}, "", "", LUMAREX_REAL_APP);
  EXPECT_TRUE(waitForLog(sandbox, 1, line, 10000)) << line << "\n" << sandbox.log(1);
  second.stop();
  EXPECT_TRUE(stateOf(box) == before) << "the second start rewrote " << box;
}

}  // namespace
}  // namespace lumarex::testing
