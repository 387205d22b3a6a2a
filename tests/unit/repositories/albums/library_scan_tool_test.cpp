/*
 * Starts the library tool as a separate process and checks what a caller sees of it: exit status,
 * JSON on standard output and text on standard error. The scanned folders are generated in
 * temporary directories, and a support folder handed to two runs shows that album ids persist
 * between them.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "unit/repositories/albums/storage_test_support.hpp"

namespace lumarex {
namespace {

using testing::TempFolder;
using testing::writeFile;

// A status of -1 means that the tool could not be started or did not exit by itself.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome runTool(std::vector<std::string> arguments) {
  std::vector<std::string> argv{LUMAREX_LIBRARY_TOOL};
  for (auto& a : arguments) argv.push_back(std::move(a));
  // Pointers are taken once argv has its final size, since a later push_back could move the
  // strings they point into.
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  Outcome outcome;
  if (!g_spawn_sync(nullptr, raw.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, nullptr))
    return outcome;
  outcome.out = out ? out : "";
  outcome.err = err ? err : "";
  g_free(out);
  g_free(err);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(LibraryScanToolTest, PrintsTheAlbumsOfAGeneratedFolder) {
  TempFolder albums;
  TempFolder support;
  for (int i = 0; i < 3; ++i) writeFile(albums / ("Trip/IMG_2023010" + std::to_string(i + 1) + "_101010.jpg"), "abc");
  writeFile(albums / "Trip/clip.mp4", "abcd");
  // Set after the files are written, because creating an entry changes the folder's own time. Trip
  // is newer than Older and is expected first.
  testing::setModifiedAt(albums / "Trip", 1'600'000'000);
  writeFile(albums / "Older/a.jpg", "x");
  testing::setModifiedAt(albums / "Older/a.jpg", 1'500'000'000);
  testing::setModifiedAt(albums / "Older", 1'500'000'000);
  writeFile(albums / ".hidden/a.jpg");

  auto outcome = runTool({"scan", albums.path(), "--support", support.path()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  auto json = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(json["albumsFolder"], albums.path());
  EXPECT_EQ(json["albumCount"], 2);
  // Three images and a clip in Trip plus one image in Older; the file in .hidden is left out.
  EXPECT_EQ(json["itemCount"], 5);
  ASSERT_EQ(json["albums"].size(), 2u);
  const auto& trip = json["albums"][0];
  EXPECT_EQ(trip["title"], "Trip");
  EXPECT_EQ(trip["storageType"], "linked");
  EXPECT_EQ(trip["imageCount"], 3);
  EXPECT_EQ(trip["videoCount"], 1);
  // Three images of 3 bytes and a clip of 4 make 13.
  EXPECT_EQ(trip["storageBytes"], 13);
  // Of the three images, the one with the latest date in its name is the preview.
  EXPECT_EQ(trip["previewPath"], albums / "Trip/IMG_20230103_101010.jpg");
  EXPECT_EQ(json["albums"][1]["title"], "Older");
  // The store lives in the support folder: a second run keeps the ids.
  auto again = nlohmann::json::parse(runTool({"scan", albums.path(), "--support", support.path()}).out);
  EXPECT_EQ(again["albums"][0]["id"], trip["id"]);
}

TEST(LibraryScanToolTest, RefusesWhatIsNotAReadableFolder) {
  TempFolder folder;
  writeFile(folder / "file.jpg");
  for (const std::string& target : {folder / "missing", folder / "file.jpg"}) {
    auto outcome = runTool({"scan", target});
    EXPECT_EQ(outcome.status, 2);
    // A refusal is a single line of error text, with nothing on standard output that could be
    // taken for a result.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_TRUE(outcome.out.empty());
  }
}

}  // namespace
}  // namespace lumarex
