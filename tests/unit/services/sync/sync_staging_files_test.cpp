// The staging folder of downloads on a real file system: its mode, its
// names, links planted where it or the legacy folder belong, and the
// clean-up of stale files.
#include "services/sync/sync_staging_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "core/testing/manual_time.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own tree: cache and tmp are handed to the code under test, while elsewhere
// stands for a folder outside its reach and serves as the target of planted links. The staging
// folder itself is not created here, so a test can put something else in its place first.
class StagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("lumarex-staging-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a tree under the same process id and test
    // name.
    fs::remove_all(root_);
    fs::create_directories(root_ / "cache");
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "elsewhere");
  }
  void TearDown() override { fs::remove_all(root_); }

  SyncStagingFiles staging() { return SyncStagingFiles(root_ / "cache", root_ / "tmp", time_); }

  // The temporary stream closes at the end of its statement, before utime runs; a later flush
  // would set the modification time back to the present.
  static void touch(const fs::path& path, std::time_t mtime) {
    std::ofstream(path) << "x";
    const struct utimbuf times { mtime, mtime };
    ::utime(path.c_str(), &times);
  }

  // lstat reads a link itself, not its target. When the path is missing the struct stays zero, so
  // the result is 0 and a comparison with 0700 fails as it should.
  static unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
  }

  // The message of the failure of `call`; empty when it succeeds.
  template <typename F>
  static std::string failureOf(F call) {
    try {
      call();
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }

  fs::path root_;
  ManualTime time_{Clock::WallTime(std::chrono::seconds(1'700'000'000))};
};

TEST_F(StagingTest, TheFolderIsMadePrivateAndNamesFollowTheRule) {
  SyncStagingFiles files = staging();
  const fs::path first = files.createTempFilePathNow("a photo.JPG");
  EXPECT_EQ(modeOf(files.folder()), 0700u);
  // The name is the wall time in microseconds, a running number and the extension: 1'700'000'000 s
  // gives 1700000000000000.
  EXPECT_EQ(first, files.folder() / "1700000000000000-1.JPG");
  time_.advance(1ms);
  // One millisecond adds 1000 to the time part. The extension is longer than the limit, so it is
  // dropped whole, not cut.
  EXPECT_EQ(files.createTempFilePathNow("clip.some long extension").filename(), "1700000000001000-2");
  EXPECT_FALSE(fs::exists(first)) << "only a path is made, not the file";
}

TEST_F(StagingTest, AnExistingOpenFolderIsClosedToOthers) {
  // The umask can narrow the mode given by create_directories, so the chmod after it fixes the
  // starting point at 0755.
  fs::create_directories(root_ / "cache" / "sync_downloads");
  ::chmod((root_ / "cache" / "sync_downloads").c_str(), 0755);
  SyncStagingFiles files = staging();
  files.createTempFilePathNow("x.jpg");
  EXPECT_EQ(modeOf(files.folder()), 0700u);
}

TEST_F(StagingTest, ExtensionsAreMadeSafeOrLeftOut) {
  struct Case {
    const char* name;
    const char* extension;
  };
  // The text after the last dot counts, up to 16 characters with the dot: 15 hex digits pass and
  // 16 do not. A run of blanks becomes one underscore, and a name that merely starts with a dot
  // has no extension.
  const std::vector<Case> cases = {
      {"IMG_1.heic", ".heic"},
      {"a photo.JPG", ".JPG"},
      {"clip.some long extension", ""},
      {"odd.j:p*g", ".j_p_g"},
      {"no extension", ""},
      {".hidden", ""},
      {"x.a  b\tc", ".a_b_c"},
      {"x.0123456789abcde", ".0123456789abcde"},
      {"x.0123456789abcdef", ""},
      {"archive.tar.gz", ".gz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SyncStagingFiles::stagingExtension(c.name), c.extension) << c.name;
  }
}

TEST_F(StagingTest, APlantedLinkOrFileIsNeitherUsedNorFollowed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& where, const fs::path& elsewhere)> plant;
  };
  const std::vector<Case> cases = {
      {"link to a folder",
       [](const fs::path& where, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, where); }},
      {"plain file", [](const fs::path& where, const fs::path&) { std::ofstream(where) << "not a folder"; }},
      {"dangling link", [](const fs::path& where,
                           const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere / "gone", where); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path where = root_ / "cache" / "sync_downloads";
    // remove_all deletes a link without touching its target, so elsewhere survives from one case
    // to the next.
    fs::remove_all(where);
    ::chmod((root_ / "elsewhere").c_str(), 0755);
    c.plant(where, root_ / "elsewhere");
    SyncStagingFiles files = staging();
    // failureOf gives an empty text on success, in which find returns npos, so a call that does
    // not throw fails here too.
    EXPECT_NE(failureOf([&] {
                files.createTempFilePathNow("x.jpg");
              }).find("The download staging folder is not a directory."),
              std::string::npos);
    EXPECT_EQ(modeOf(root_ / "elsewhere"), 0755u) << "the link's target keeps its mode";
    // Creating the folder through the dangling link would have made this one.
    EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "gone"));
  }
}

TEST_F(StagingTest, CleanupRemovesOnlyOldPlainFilesAndTheOwnLegacyFolder) {
  const fs::path folder = root_ / "cache" / "sync_downloads";
  fs::create_directories(folder / "sub");
  // The clock stands at 1'700'000'000, so this file is 100 million seconds old, and new.jpg lies
  // in the future.
  touch(folder / "old.jpg", 1'600'000'000);
  touch(folder / "new.jpg", 1'800'000'000);
  touch(folder / "sub" / "old-inside.jpg", 1'600'000'000);
  touch(root_ / "elsewhere" / "outside.jpg", 1'600'000'000);
  // The link leads to an old file, so judging age through it would make it look stale.
  fs::create_symlink(root_ / "elsewhere" / "outside.jpg", folder / "link.jpg");
  fs::create_directories(root_ / "tmp" / "lumarex_sync_downloads");
  touch(root_ / "tmp" / "lumarex_sync_downloads" / "left.jpg", 1'600'000'000);

  staging().cleanupStaleTempFilesNow();
  EXPECT_FALSE(fs::exists(folder / "old.jpg"));
  EXPECT_TRUE(fs::exists(folder / "new.jpg"));
  EXPECT_TRUE(fs::exists(folder / "sub" / "old-inside.jpg")) << "not descended into";
  EXPECT_TRUE(fs::is_symlink(folder / "link.jpg"));
  EXPECT_TRUE(fs::exists(root_ / "elsewhere" / "outside.jpg"));
  EXPECT_FALSE(fs::exists(root_ / "tmp" / "lumarex_sync_downloads"));
}

TEST_F(StagingTest, CleanupLeavesLinksInPlaceOfEitherFolderAlone) {
  touch(root_ / "elsewhere" / "kept.jpg", 1'600'000'000);
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "tmp" / "lumarex_sync_downloads");
  // Both links lead to the same old file, so following either one during clean-up would delete it.
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "cache" / "sync_downloads");
  staging().cleanupStaleTempFilesNow();
  EXPECT_TRUE(fs::exists(root_ / "elsewhere" / "kept.jpg"));
  EXPECT_TRUE(fs::is_symlink(root_ / "tmp" / "lumarex_sync_downloads"));
}

}  // namespace
}  // namespace lumarex
