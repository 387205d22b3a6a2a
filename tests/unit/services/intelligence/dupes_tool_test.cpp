/*
 * Runs the dupes program as a child process on generated pictures and reads what it prints. Both
 * helpers put a program name in front of the arguments and call programs::run with a deadline, so
 * a hanging child cannot hold the test forever. The output comes back as text: one JSON object a
 * line for similar, one word a file for dhash.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/programs.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

programs::Result run(std::vector<std::string> argv) {
  // The program's own path must be the first argument, so callers pass only the subcommand and
  // what follows it.
  argv.insert(argv.begin(), LUMAREX_DUPES_TOOL);
  return programs::run({.argv = std::move(argv), .deadline = std::chrono::seconds(120)});
}

void magick(std::vector<std::string> argv) {
  argv.insert(argv.begin(), "convert");
  const auto result = programs::run({.argv = argv, .deadline = std::chrono::seconds(60)});
  // ASSERT_TRUE returns from the function it stands in, which must therefore be void. It ends only
  // this helper; the calling test runs on.
  ASSERT_TRUE(result.succeeded()) << result.err;
}

// lumarex-dupes run as a real program over a folder made by ImageMagick.
class DupesToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/lumarex-dupes-tool-XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::create_directories(dir_ / "library" / "trip");
    fs::create_directories(dir_ / "library" / "home");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(DupesToolTest, SimilarPrintsCopiesThenLookAlikes) {
  const auto trip = dir_ / "library" / "trip";
  // The seed stands before plasma: because it has to be set when the random picture is drawn.
  magick({"-seed", "11", "-size", "800x600", "plasma:", (trip / "beach.jpg").string()});
  // Half the width and height at lower quality gives other bytes for the same view, hence a
  // look-alike and not a copy.
  magick({(trip / "beach.jpg").string(), "-resize", "400x300", "-quality", "60", (trip / "beach-small.jpg").string()});
  magick({"-seed", "12", "-size", "800x600", "plasma:fractal", (trip / "other.jpg").string()});
  fs::copy_file(trip / "other.jpg", dir_ / "library" / "home" / "other-copy.jpg");

  const auto result = run({"similar", (dir_ / "library").string(), "--support", (dir_ / "support").string()});
  ASSERT_TRUE(result.succeeded()) << result.describe() << result.err;
  std::vector<nlohmann::json> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) lines.push_back(nlohmann::json::parse(line));
  // Four pictures make two pairs and so two lines. The indexing below needs both, which is why
  // this check stops the test.
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[0]["kind"], "identical");
  // The shorter path stays.
  EXPECT_EQ(lines[0]["keeper"], (trip / "other.jpg").string());
  // One of the two copies goes, so the gain is the size of one file.
  EXPECT_EQ(lines[0]["reclaimableBytes"], fs::file_size(trip / "other.jpg"));
  EXPECT_EQ(lines[1]["kind"], "nearIdentical");
  // The larger file stays.
  EXPECT_EQ(lines[1]["items"], (nlohmann::json{(trip / "beach.jpg").string(), (trip / "beach-small.jpg").string()}));

  // The thumbnails' hashes one per line: a hash, a failure for good, a miss.
  std::ofstream(dir_ / "not-a.jpg") << "text";
  const auto dhash =
      run({"dhash", (trip / "beach.jpg").string(), (dir_ / "not-a.jpg").string(), (dir_ / "missing.jpg").string()});
  // The run counts as a success although two of the three files give no hash; only the printed
  // marks tell.
  ASSERT_TRUE(dhash.succeeded()) << dhash.err;
  std::istringstream hashes(dhash.out);
  std::string first, second, third;
  hashes >> first >> second >> third;
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(second, "-");
  EXPECT_EQ(third, "?");
}

}  // namespace
}  // namespace lumarex
