/*
 * Checks path handling on two levels. The first tests compare text results only: normalising,
 * finding hidden parts, making names fit for Windows and folding Android storage spellings. The
 * LocalFilesTest cases then use real files and links in a temporary folder to check identity keys,
 * file versions and resolved paths. Identity keys use a FolderResolutionCache that the caller
 * passes in, so its size limit and its use by several threads are tested as well.
 */
#include "media/library/media_paths.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "media/library/local_files.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

TEST(MediaPathsTest, HiddenPlacesBelowTheRoot) {
  struct Case {
    std::string path;
    std::string root;
    bool hidden;
  };
  // Only parts below the root count, so a hidden root does not hide its contents. Both paths are
  // normalised first, which removes ".hidden/.." before the check. For "/a/.other/x.jpg" under
  // "/a/album" the relative path is "../.other/x.jpg": ".." is ignored and ".other" is what hides
  // it.
  const Case cases[] = {
      {"/a/album/sub/.cache/x.jpg", "/a/album", true},
      {"/a/album/x.jpg", "/a/album", false},
      {"/a/.album/x.jpg", "/a/.album", false},
      {"/a/album/x.jpg", "/a/album/", false},
      {"/a/album/.x.jpg", "/a/album//", true},
      {"/a/album/.x.jpg.lumarex-copy-tmp.jpg", "/a/album", true},
      {"/a/album/./sub/../x.jpg", "/a/album", false},
      {"/a/album/sub/./.hidden/../x.jpg", "/a/album", false},
      {"/a/album/x.jpg", "/a/album/../album", false},
      {"/a/.other/x.jpg", "/a/album", true},  // outside the root: the steps up never count
      {"/b/x.jpg", "/a/album", false},
      {"/a/album", "/a/album", false},
      {"x/.y/z.jpg", ".", true},
      {"x/y/z.jpg", ".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isHiddenMediaPath(c.path, c.root), c.hidden) << c.path << " in " << c.root;
}

TEST(MediaPathsTest, OddInputNeverThrows) {
  // The list mixes empty and root-only paths, steps above the root, bytes that are not UTF-8, an
  // embedded NUL and a name far longer than usual file systems accept.
  const std::vector<std::string> odd{"",
                                     "/",
                                     "//",
                                     "///",
                                     ".",
                                     "..",
                                     "../..",
                                     "/..",
                                     "/../..",
                                     ".../x",
                                     "a/\xFF\xFE/b.jpg",
                                     "\xC3",
                                     std::string("a\0b", 3),
                                     " ",
                                     "/tmp/" + std::string(5000, 'x')};
  FolderResolutionCache cache;
  for (const auto& a : odd) {
    EXPECT_NO_THROW(normalizePath(a)) << a;
    EXPECT_NO_THROW(windowsSafeName(a)) << a;
    EXPECT_NO_THROW(foldAndroidStorageSpelling(a)) << a;
    EXPECT_NO_THROW(localFileIdentityKey(a, cache)) << a;
    EXPECT_NO_THROW(platformReadLocalFileVersion(a)) << a;
    EXPECT_NO_THROW(resolveRealPathNow(a)) << a;
    // Each input also serves as root for each other one, since the relative path depends on both.
    for (const auto& b : odd) EXPECT_NO_THROW(isHiddenMediaPath(a, b)) << a << " in " << b;
  }
  EXPECT_FALSE(isHiddenMediaPath("", ""));
  EXPECT_FALSE(isHiddenMediaPath("/", "/a/b"));
  // The leading dot decides even when the rest of the name is not valid UTF-8.
  EXPECT_TRUE(isHiddenMediaPath("/a/album/.\xFF", "/a/album"));
}

TEST(MediaPathsTest, Normalisation) {
  // Steps above an absolute root vanish, but a relative path has to keep them: in "a/../../b" the
  // first ".." cancels "a" and the second stays, giving "../b". An empty result is written as ".".
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"/a/./b/../c", "/a/c"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"a/..", "."},
      {"../a", "../a"},
      {"a/../../b", "../b"},
      {"../../", "../.."},
      {"a/b/", "a/b"},
      {"/a/b/..", "/a"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizePath(in), out) << in;
}

TEST(MediaPathsTest, WindowsSafeNames) {
  // Forbidden characters become "_", and trailing dots and spaces are dropped: "a:b?." loses its
  // dot and becomes "a_b_". The device name is compared up to the first dot, ignoring case and
  // trailing spaces, so "Lpt3.backup.jpg" and "con .txt" get a prefix but "console" does not. The
  // result can be empty, which callers must expect.
  const std::pair<std::string, std::string> cases[] = {
      {"a:b?.", "a_b_"},
      {"nul", "_nul"},
      {"NUL", "_NUL"},
      {"Lpt3.backup.jpg", "_Lpt3.backup.jpg"},
      {"...", ""},
      {"", ""},
      {"  name. . ", "name"},
      {"con .txt", "_con .txt"},
      {"console", "console"},
      {"com0", "com0"},
      {"com9", "_com9"},
      {"<a>|b\\c/d*e\"f", "_a__b_c_d_e_f"},
      {std::string("tab\there\x01") + "x", "tab_here_x"},
      {"\xC2\xA0Sommer\xE3\x80\x80", "Sommer"},  // Unicode spaces trimmed
      {"\xFF.jpg", "\xFF.jpg"},
      {"Ferien 2024", "Ferien 2024"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(windowsSafeName(in), out) << in;
}

TEST(MediaPathsTest, SharedStorageSpellingsFoldOntoOne) {
  // The prefix must match whole path parts from the root, so "/sdcardX" and the relative
  // "sdcard/a" stay as they are. Other paths are still normalised.
  const std::pair<std::string, std::string> cases[] = {
      {"/sdcard/DCIM/", "/storage/emulated/0/DCIM"},
      {"/sdcard", "/storage/emulated/0"},
      {"/storage/self/primary/a", "/storage/emulated/0/a"},
      {"/mnt/sdcard/x/../y", "/storage/emulated/0/y"},
      {"/sdcardX", "/sdcardX"},
      {"//sdcard//a/", "/storage/emulated/0/a"},
      {"/home/u/Pictures/", "/home/u/Pictures"},
      {"sdcard/a", "sdcard/a"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(foldAndroidStorageSpelling(in), out) << in;
}

class LocalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-local-files-XXXXXX";
    dir_ = fs::path(mkdtemp(pattern));
    // The temporary folder itself may sit behind a link (/tmp on some systems).
    dir_ = fs::canonical(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream is closed at the end of the statement, so the bytes and the size are in
  // place when the test looks.
  static void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  static void setModified(const fs::path& file, std::int64_t seconds, long nanos) {
    // UTIME_OMIT leaves the access time alone. Setting the modification time directly spares the
    // tests from waiting for the clock to move.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  fs::path dir_;
};

TEST_F(LocalFilesTest, IdentityKeyIsTheSameThroughAFolderLinkAndAnotherSpelling) {
  fs::create_directories(dir_ / "real" / "sub");
  write(dir_ / "real" / "sub" / "a.jpg", "x");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");
  fs::create_symlink(dir_ / "real" / "sub" / "a.jpg", dir_ / "real" / "sub" / "alias.jpg");
  FolderResolutionCache cache;
  // The key is the folder with its links resolved, plus the file's own name. The same cache serves
  // the different spellings that follow, so an entry stored for one must not spoil another.
  const std::string key = localFileIdentityKey((dir_ / "real/sub/a.jpg").string(), cache);
  EXPECT_EQ(key, (dir_ / "real/sub/a.jpg").string());
  EXPECT_EQ(localFileIdentityKey((dir_ / "link/sub/a.jpg").string(), cache), key);
  EXPECT_EQ(localFileIdentityKey(dir_.string() + "//link/./sub/../sub/a.jpg", cache), key);
  // A file that is itself a link keeps its own name.
  EXPECT_EQ(localFileIdentityKey((dir_ / "link/sub/alias.jpg").string(), cache),
            (dir_ / "real/sub/alias.jpg").string());
  // A missing folder gives the normalised absolute path.
  EXPECT_EQ(localFileIdentityKey(dir_.string() + "/gone/./x/../y.jpg", cache), (dir_ / "gone/y.jpg").string());
  // Relative paths are taken from the current folder.
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process and is restored below. The check between is an
  // EXPECT, so a failure does not skip the restore.
  fs::current_path(dir_ / "link");
  EXPECT_EQ(localFileIdentityKey("sub/a.jpg", cache), key);
  fs::current_path(before);
}

TEST_F(LocalFilesTest, TheFolderCacheIsBoundedAndEmptiedWhole) {
  FolderResolutionCache cache;
  // Each index names a different folder, so the loop fills the cache. Folders that do not exist
  // are remembered too.
  for (std::size_t i = 0; i < FolderResolutionCache::kCapacity; ++i) {
    localFileIdentityKey("/nonexistent-lumarex/" + std::to_string(i) + "/a.jpg", cache);
  }
  EXPECT_EQ(cache.size(), 4095u);
  localFileIdentityKey("/nonexistent-lumarex/0/b.jpg", cache);  // a folder it holds
  EXPECT_EQ(cache.size(), 4095u);
  localFileIdentityKey("/nonexistent-lumarex/new/a.jpg", cache);
  // A new folder meeting a full cache clears all entries and then stores its own, rather than
  // pushing out a single old one.
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(LocalFilesTest, TheFolderCacheServesManyThreads) {
  fs::create_directory_symlink(dir_, dir_ / "self");
  FolderResolutionCache cache;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is shared by reference
    // until the join.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        // 7 and 5000 have no common factor, so a thread's 3000 steps hit 3000 different folders,
        // and the four threads together cover all 5000. That is more than the cache holds, so it
        // is emptied while other threads use it.
        const std::string folder = "/nonexistent-lumarex/" + std::to_string((i * 7 + t) % 5000);
        if (localFileIdentityKey(folder + "/a.jpg", cache) != folder + "/a.jpg") ++wrong;
        // The link gives a key that differs from its input, so a mixed-up or lost entry shows as a
        // wrong result.
        if (localFileIdentityKey((dir_ / "self" / "a.jpg").string(), cache) != (dir_ / "a.jpg").string()) ++wrong;
      }
    });
  }
  // The threads use the cache and the counter by reference, so they must end before either is read
  // or destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.size(), FolderResolutionCache::kCapacity);
}

TEST_F(LocalFilesTest, FileVersionFollowsModificationTimeAndSize) {
  const fs::path file = dir_ / "a.jpg";
  EXPECT_FALSE(runUntilComplete(readLocalFileVersion(file.string())));
  write(file, "12345");
  // Has to follow the write, which sets the modification time itself.
  setModified(file, 1700000000, 123456789);
  auto first = runUntilComplete(readLocalFileVersion(file.string()));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sizeBytes, 5);
  // Times are kept in microseconds: 123456789 ns is cut to 123456 µs, not rounded up to 123457.
  EXPECT_EQ(first->modifiedAt, localtime::Moment(std::chrono::microseconds(1700000000123456)));
  EXPECT_EQ(runUntilComplete(readLocalFileVersion(file.string())), first);
  EXPECT_EQ(std::hash<LocalFileVersion>{}(*first), std::hash<LocalFileVersion>{}(*first));

  write(file, "54321");  // same size, new bytes, new time
  setModified(file, 1700000001, 0);
  auto second = runUntilComplete(readLocalFileVersion(file.string()));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->sizeBytes, first->sizeBytes);
  // Both contents are 5 bytes long, so only the time tells the versions apart.
  EXPECT_NE(second, first);

  // Through a link the target's version; a dangling link has none.
  fs::create_symlink(file, dir_ / "link.jpg");
  EXPECT_EQ(platformReadLocalFileVersion((dir_ / "link.jpg").string()), second);
  fs::create_symlink(dir_ / "gone", dir_ / "dangling.jpg");
  EXPECT_FALSE(platformReadLocalFileVersion((dir_ / "dangling.jpg").string()));
}

TEST_F(LocalFilesTest, RealPathsResolveEveryLink) {
  fs::create_directory(dir_ / "real");
  write(dir_ / "real" / "a.jpg", "x");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");
  EXPECT_EQ(runUntilComplete(resolveRealPath((dir_ / "link/./a.jpg").string())), (dir_ / "real/a.jpg").string());
  EXPECT_FALSE(runUntilComplete(resolveRealPath("")));
  // A missing file gives no result here, whereas the identity key falls back to the normalised
  // path.
  EXPECT_FALSE(runUntilComplete(resolveRealPath((dir_ / "link/missing.jpg").string())));
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  EXPECT_FALSE(resolveRealPathNow((dir_ / "dangling").string()));
}

}  // namespace
}  // namespace lumarex
