// The library end to end: the real runner and the real app over a private
// home whose pictures folder holds a few generated pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace lumarex::testing
