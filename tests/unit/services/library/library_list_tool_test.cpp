/*
 * Runs the library tool as a separate process and checks what a caller sees: its exit code and the
 * JSON on its standard output. Each test builds a temporary album folder, passes its path to the
 * tool and parses the captured text, as one document or, for the streamed form, line by line. The
 * second test needs root, because it lists as another user so that folder permissions take effect.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "unit/repositories/albums/storage_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// The status stays -1 when the tool could not be started or was ended by a signal; a normal exit
// gives 0 to 255.
struct Outcome {
  int status = -1;
  std::string out;
};

// Runs the tool, optionally as the unprivileged user "nobody" through
// setpriv, and gathers what it prints.
Outcome runTool(std::vector<std::string> arguments, bool unprivileged = false) {
  std::vector<std::string> argv;
  if (unprivileged) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  argv.push_back(LUMAREX_LIBRARY_TOOL);
  for (auto& a : arguments) argv.push_back(std::move(a));
  std::vector<char*> raw;
  // These pointers borrow the strings in argv, so argv must be complete by now: a later push_back
  // could move the strings and leave the pointers dangling.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  Outcome outcome;
  if (!g_spawn_sync(nullptr, raw.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr, &status,
                    &error)) {
    g_clear_error(&error);
    return outcome;
  }
  outcome.out = out ? out : "";
  g_free(out);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

TEST(LibraryListToolTest, ListsAFolderWholeAndAsAStream) {
  TempFolder album;
  for (int i = 0; i < 45; ++i) writeFile(album / ("IMG_20230105_1" + std::to_string(10000 + i) + ".jpg"));
  writeFile(album / "sub/clip.mp4");
  writeFile(album / "notes.txt");

  auto whole = runTool({"list", album.path()});
  ASSERT_EQ(whole.status, 0);
  auto json = nlohmann::json::parse(whole.out);
  // 45 photos and the clip in the subfolder make 46; the text file is not counted.
  EXPECT_EQ(json["count"], 46);
  EXPECT_EQ(json["items"].size(), 46u);
  EXPECT_EQ(json["items"][0]["albumId"], "cli");

  auto streamed = runTool({"list", "--stream", album.path()});
  ASSERT_EQ(streamed.status, 0);
  auto lines = jsonLines(streamed.out);
  // The 46 items come as 40 and 6, then a closing line with the total.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["batch"], 1);
  EXPECT_EQ(lines[0]["items"].size(), 40u);
  EXPECT_EQ(lines[1]["batch"], 2);
  EXPECT_EQ(lines[1]["items"].size(), 6u);
  EXPECT_EQ(lines[2], (nlohmann::json{{"done", true}, {"count", 46}}));
}

// An album folder that exists but cannot be opened is an error, not an
// empty album; a subfolder that cannot be opened is only left out.
TEST(LibraryListToolTest, AnUnreadableAlbumFailsAndAnUnreadableSubfolderIsSkipped) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root to switch users";
  TempFolder album;
  writeFile(album / "a.jpg");
  writeFile(album / "locked/b.jpg");
  ::chmod(album.path().c_str(), 0755);
  ::chmod((album / "a.jpg").c_str(), 0644);
  ::chmod((album / "locked").c_str(), 0700);

  auto listed = runTool({"list", album.path()}, true);
  ASSERT_EQ(listed.status, 0);
  auto json = nlohmann::json::parse(listed.out);
  EXPECT_EQ(json["count"], 1);
  EXPECT_EQ(json["items"][0]["relativePath"], "a.jpg");

  // A folder that does not exist exits with 0, unlike one that exists but cannot be opened.
  EXPECT_EQ(runTool({"list", album / "missing"}, true).status, 0);

  ::chmod(album.path().c_str(), 0700);
  EXPECT_EQ(runTool({"list", album.path()}, true).status, 1);
  auto streamed = runTool({"list", "--stream", album.path()}, true);
  EXPECT_EQ(streamed.status, 1);
  // Without the closing line a reader can tell a listing that failed from a complete one.
  EXPECT_EQ(streamed.out.find("done"), std::string::npos);
}

}  // namespace
}  // namespace lumarex
