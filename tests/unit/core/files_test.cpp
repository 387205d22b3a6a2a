/*
 * Exercises atomic writes, whole-file reads and owner-only creation against real files in a
 * scratch folder under /tmp. The fixture gives each test a new folder and removes it with its
 * contents afterwards, so counting the folder's entries shows whether a write left anything beside
 * its target. Modes are read back from the file system, not inferred from the calls.
 */
#include "core/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/file_mode.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/lumarex-files-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

TEST_F(FilesTest, ReplacesTheTargetWithTheRequestedMode) {
  auto target = dir_ / "albums";
  files::writeAtomically(target, "old");
  files::writeAtomically(target, "new contents", 0600);
  EXPECT_EQ(files::readAll(target), "new contents");
  EXPECT_EQ(testing::fileMode(target), 0600u);
  EXPECT_EQ(entries(), 1u);
}

// A write cut short by the file size limit (a full disk behaves alike) keeps
// the old file and leaves no temporary file behind.
TEST_F(FilesTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  auto target = dir_ / "settings.json";
  files::writeAtomically(target, "precious");

  // Passing RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with an error code instead.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tight = saved;
  // Only the soft limit drops, so it can be raised again without privileges. The 4096 bytes below
  // cross 1024 and break off partway.
  tight.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &tight);
  bool threw = false;
  try {
    files::writeAtomically(target, std::string(4096, 'x'));
  } catch (const std::system_error&) {
    threw = true;
  }
  // Both settings belong to the whole process, so they are put back before any expectation can
  // print or another test can run.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(threw);
  EXPECT_EQ(files::readAll(target), "precious");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FilesTest, AMissingFolderIsAnErrorNotACrash) {
  EXPECT_THROW(files::writeAtomically(dir_ / "no" / "such" / "file", "x"), std::system_error);
}

TEST_F(FilesTest, PrivateFoldersAndFilesAreOwnerOnly) {
  auto support = dir_ / "data" / "app.lumarex.linux";
  files::ensurePrivateDirectory(support);
  EXPECT_EQ(testing::fileMode(support), 0700u);
  EXPECT_EQ(testing::fileMode(dir_ / "data"), 0700u);
  EXPECT_TRUE(files::ensurePrivateFile(support / "instance.lock"));
  // The result tells whether this call made the file: true the first time, false once it exists.
  EXPECT_FALSE(files::ensurePrivateFile(support / "instance.lock"));
  EXPECT_EQ(testing::fileMode(support / "instance.lock"), 0600u);
  files::ensurePrivateDirectory(support);  // already there: fine
  files::writeAtomically(dir_ / "plain", "x");
  EXPECT_THROW(files::ensurePrivateDirectory(dir_ / "plain"), std::system_error);
}

}  // namespace
}  // namespace lumarex
