// The real runner over hostile shapes at its window-state file: it reaches
// its window at the default size with one warning, leaves every file outside
// its folder as it was, and replaces what was there when it saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "runner_harness.hpp"
#include "support/file_mode.hpp"
#include "support/hostile/hostile_fixture.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WindowStateHostileTest : public ::testing::TestWithParam<HostileShape> {};

TEST_P(WindowStateHostileTest, DefaultSizeOneWarningAndReplacedAtTheNextSave) {
  const HostileShape shape = GetParam();
  RunnerSandbox sandbox;
  HostileFolder folder;
  folder.make(shape, sandbox.statePath());
  const auto before = folder.elsewhereContents();

  Child& runner = sandbox.launch({}, "waitframe; call app.lumarex/window_chrome close");
  ASSERT_EQ(runner.waitExit(20000), std::optional<int>(0)) << sandbox.log(0);
  EXPECT_EQ(sandbox.waitForPrefix("size", 0), std::optional<std::string>("size 1280 720")) << sandbox.log(0);
  const std::string log = sandbox.log(0);
  EXPECT_EQ(occurrences(log, "Ignoring the window state in " + sandbox.statePath()), 1u) << log;

  EXPECT_EQ(folder.elsewhereContents(), before);
  EXPECT_FALSE(fs::exists(folder.absentTarget()));
  if (shape == HostileShape::folder) {
    // A folder is not removed to make room: the save is refused and said so.
    EXPECT_EQ(entryType(sandbox.statePath()), "folder");
    EXPECT_NE(log.find("Could not save the window state to " + sandbox.statePath()), std::string::npos) << log;
  } else {
    EXPECT_EQ(entryType(sandbox.statePath()), "file");
    EXPECT_EQ(readFile(sandbox.statePath()),
              "[Window]\nVersion=1\nWidth=1280\nHeight=720\nX=0\nY=0\nMaximized=false\n");
    EXPECT_EQ(fileMode(sandbox.statePath()), 0600u);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowStateHostileTest,
                         ::testing::Values(HostileShape::fifo, HostileShape::folder, HostileShape::linkElsewhere,
                                           HostileShape::danglingLink, HostileShape::socket, HostileShape::empty,
                                           HostileShape::huge, HostileShape::deepNesting, HostileShape::middleNesting,
                                           HostileShape::invalidUtf8, HostileShape::nulThenGarbage),
                         [](const auto& info) { return std::string(shapeName(info.param)); });

// A missing file is the first start: the defaults without a warning. The
// file it writes is the user's alone, whatever the usual mask lets others
// read.
TEST(WindowStateHostile, AMissingFileIsNoWarning) {
  RunnerSandbox sandbox;
  const mode_t mask = ::umask(022);
  Child& runner = sandbox.launch({}, "waitframe; call app.lumarex/window_chrome close");
  ::umask(mask);
  ASSERT_EQ(runner.waitExit(20000), std::optional<int>(0)) << sandbox.log(0);
  EXPECT_EQ(sandbox.log(0).find("Ignoring the window state"), std::string::npos) << sandbox.log(0);
  EXPECT_EQ(entryType(sandbox.statePath()), "file");
  EXPECT_EQ(fileMode(sandbox.statePath()), 0600u);
}

}  // namespace
}  // namespace lumarex::testing
