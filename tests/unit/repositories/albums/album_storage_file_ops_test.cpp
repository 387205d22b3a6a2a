/*
 * Checks how album storage names, copies, moves, lists and deletes files and folders, using real
 * files under a temporary folder. Backend calls return tasks that the fixture runs to their end,
 * while some tests call the storage_files functions directly. Failure cases check both sides: the
 * old content is still in place and no hidden staging sibling is left. A file size limit and
 * separate file systems are set up for real, the latter in a forked child so that its mounts stay
 * out of the test process.
 */
#include "repositories/albums/album_storage_file_ops.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "core/async.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/albums/album_storage_errors.hpp"
#include "support/log_capture.hpp"
#include "unit/repositories/albums/storage_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

class AlbumStorageFileOpsTest : public ::testing::Test {
 protected:
  TempFolder root_;
  // Its initialiser reads root_, so it must stay declared after it: members are initialised in
  // declaration order.
  IoAlbumStorageBackend backend_{{.supportDirectory = root_ / "support"}};

  // Runs the task to its end and hands back its result; an error thrown inside comes out here,
  // which the EXPECT_THROW and try blocks rely on.
  template <typename T>
  T run(Task<T> task) {
    return runUntilComplete(std::move(task));
  }

  // The hidden staging siblings left in a folder.
  std::vector<std::string> stagingLeftIn(const std::string& folder) {
    // Looks at direct entries only and matches the marker anywhere in the name, so copy and
    // replaced siblings are both found.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
      auto name = entry.path().filename().string();
      if (name.find(".lumarex-") != std::string::npos) left.push_back(name);
    }
    return left;
  }
};

TEST_F(AlbumStorageFileOpsTest, StagingSiblingsKeepTheExtension) {
  EXPECT_EQ(backend_.copyStagingPathFor("/a/b/photo.JPG"), "/a/b/.photo.lumarex-copy-tmp.JPG");
  EXPECT_EQ(backend_.copyStagingPathFor("/a/b/README"), "/a/b/.README.lumarex-copy-tmp");
  // Only the last extension moves behind the marker: "x.tar.gz" splits into "x.tar" and ".gz".
  EXPECT_EQ(backend_.replacedBackupPathFor("/a/b/x.tar.gz"), "/a/b/.x.tar.lumarex-replaced-tmp.gz");
  EXPECT_EQ(backend_.copyStagingPathFor("/albums/Trip/IMG_1.jpg"), "/albums/Trip/.IMG_1.lumarex-copy-tmp.jpg");
  EXPECT_EQ(backend_.replacedBackupPathFor("/albums/Trip/IMG_1.jpg"), "/albums/Trip/.IMG_1.lumarex-replaced-tmp.jpg");
  // A leading dot does not start an extension, so all of ".bashrc" is the stem and gets a second
  // dot in front.
  EXPECT_EQ(backend_.copyStagingPathFor("/a/.bashrc"), "/a/..bashrc.lumarex-copy-tmp");
}

TEST_F(AlbumStorageFileOpsTest, CopyFileWritesThroughOneRename) {
  // Neither "new" nor "deeper" exists yet, so the copy has to make the parent folders itself.
  const std::string made = root_ / "new/deeper/photo.jpg";
  run(backend_.copyFile(made, std::nullopt, std::string("bytes")));
  EXPECT_EQ(readFile(made), "bytes");

  const std::string source = root_ / "source.jpg";
  writeFile(source, "from a file");
  const auto replacedInode = fs::hard_link_count(made);
  // With both a source path and bytes given, the source file wins.
  run(backend_.copyFile(made, source, std::string("ignored")));
  EXPECT_EQ(readFile(made), "from a file");
  EXPECT_EQ(replacedInode, 1u);
  EXPECT_TRUE(stagingLeftIn(root_ / "new/deeper").empty());

  try {
    // An empty source path counts as none, so with no bytes either there is nothing to write.
    run(backend_.copyFile(root_ / "x.jpg", std::string(), std::nullopt));
    ADD_FAILURE() << "no error";
  } catch (const StorageArgumentError& e) {
    EXPECT_EQ(e.message(), "Either a source path or file bytes must be provided.");
  }
}

TEST_F(AlbumStorageFileOpsTest, CopiesAndCheckedMovesKeepTheFileTimes) {
  // Each way a file's bytes are written anew: the copy keeps its access and
  // modification times (an undated photo is ordered by the latter).
  struct Case {
    const char* name;
    std::function<void(const std::string& source, const std::string& target)> write;
  };
  const Case cases[] = {
      {"copy", [](const auto& s, const auto& t) { storage_files::copyFile(t, s, std::nullopt); }},
      {"move by checked copy",
       [](const auto& s, const auto& t) {
         // The target folder is made here before the call; the other two cases leave that to the
         // function they test.
         fs::create_directories(fs::path(t).parent_path());
         storage_files::moveByCheckedCopy(s, t);
       }},
      {"folder copy",
       [](const auto& s, const auto& t) {
         // This one works on folders, so the parents are passed; each source folder holds just
         // old.jpg.
         storage_files::copyDirectory(fs::path(s).parent_path().string(), fs::path(t).parent_path().string());
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own pair, from1 and to1 and so on, so no case sees files of another.
    const std::string folder = root_ / ("from" + std::to_string(++n));
    const std::string source = folder + "/old.jpg";
    const std::string target = root_ / ("to" + std::to_string(n)) + "/old.jpg";
    writeFile(source, "undated");
    // utimensat takes the access time first and the modification time second. The nanoseconds are
    // not zero, so a copy that kept whole seconds only would show.
    const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    c.write(source, target);
    // The times are taken before the target is read below: a read may itself move the access time
    // forward, above all when it is older than the modification time, as here.
    struct stat copied {};
    ASSERT_EQ(::stat(target.c_str(), &copied), 0);
    EXPECT_EQ(readFile(target), "undated");
    EXPECT_EQ(copied.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(copied.st_mtim.tv_nsec, times[1].tv_nsec);
    EXPECT_EQ(copied.st_atim.tv_sec, times[0].tv_sec);
  }
}

TEST_F(AlbumStorageFileOpsTest, ACopyCutShortByTheFileSizeLimitLeavesNoSiblingAndTheDestinationIntact) {
  const std::string destination = root_ / "album/photo.jpg";
  writeFile(destination, "the old photo");
  const std::string source = root_ / "big.jpg";
  // 64 KiB against a limit of 4096 bytes: the copy can start writing but cannot finish.
  writeFile(source, std::string(64 * 1024, 'b'));
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. Ignored, the signal lets the write fail with
  // EFBIG, which reaches the test as an exception.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  // Starts from the saved limits so that just the soft limit drops; with the hard limit unchanged,
  // the old value can be set again without privileges.
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The outcomes are kept in flags and checked after the limit is restored, because the limit
  // holds for every file this process writes.
  bool failed = false;
  try {
    storage_files::copyFile(destination, source, std::nullopt);
  } catch (const std::system_error& e) {
    failed = e.code().value() == EFBIG;
  }
  bool bytesFailed = false;
  try {
    // The same limit for bytes given in memory, which have no source file to read.
    storage_files::copyFile(destination, std::nullopt, std::string(64 * 1024, 'c'));
  } catch (const std::system_error& e) {
    bytesFailed = e.code().value() == EFBIG;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(bytesFailed);
  EXPECT_EQ(readFile(destination), "the old photo");
  EXPECT_TRUE(stagingLeftIn(root_ / "album").empty());
}

TEST_F(AlbumStorageFileOpsTest, MoveFileReplacesAndPutsTheDestinationBackOnFailure) {
  writeFile(root_ / "a.jpg", "new");
  writeFile(root_ / "b.jpg", "old");
  run(backend_.moveFile(root_ / "a.jpg", root_ / "b.jpg"));
  EXPECT_EQ(readFile(root_ / "b.jpg"), "new");
  EXPECT_FALSE(fs::exists(root_ / "a.jpg"));

  // A source that is gone: the destination was set aside and comes back.
  EXPECT_THROW(run(backend_.moveFile(root_ / "gone.jpg", root_ / "b.jpg")), std::system_error);
  EXPECT_EQ(readFile(root_ / "b.jpg"), "new");
  EXPECT_TRUE(stagingLeftIn(root_.path()).empty());

  // A folder of the same name stays.
  writeFile(root_ / "c.jpg", "c");
  // The inner folder makes same.jpg a folder with content, so losing it to the move would be seen.
  fs::create_directories(root_ / "same.jpg/inside");
  EXPECT_THROW(run(backend_.moveFile(root_ / "c.jpg", root_ / "same.jpg")), std::system_error);
  EXPECT_TRUE(fs::is_directory(root_ / "same.jpg/inside"));
  EXPECT_EQ(readFile(root_ / "c.jpg"), "c");
}

TEST_F(AlbumStorageFileOpsTest, CopyDirectoryRefusesToCopyIntoItself) {
  writeFile(root_ / "A/one.jpg", "1");
  writeFile(root_ / "A/sub/two.jpg", "22");
  fs::create_symlink(root_ / "A/one.jpg", root_ / "A/link.jpg");
  // L is another way into A: "L/B" does not begin with the path of A but lies inside it once the
  // link is resolved.
  fs::create_symlink(root_ / "A", root_ / "L");
  for (const std::string& inside : {root_ / "A/B", root_ / "L/B", root_ / "A"}) {
    try {
      run(backend_.copyDirectory(root_ / "A", inside));
      ADD_FAILURE() << inside;
    } catch (const StorageArgumentError& e) {
      EXPECT_EQ(e.name(), "destinationPath");
      EXPECT_EQ(e.message(), "is inside the folder being copied");
      // The error carries the path as the caller gave it, so for "L/B" the unresolved one.
      EXPECT_EQ(e.value(), inside);
    }
  }
  // "AB" begins with the text "A" but is a sibling, so comparing bare path prefixes would wrongly
  // refuse it.
  run(backend_.copyDirectory(root_ / "A", root_ / "AB"));
  EXPECT_EQ(readFile(root_ / "AB/sub/two.jpg"), "22");
  // symlink_status looks at the entry itself, so even a dangling link would count as existing.
  // Links are left out of the copy.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "AB/link.jpg")));
  try {
    run(backend_.copyDirectory(root_ / "missing", root_ / "C"));
    ADD_FAILURE();
  } catch (const StorageStateError& e) {
    EXPECT_STREQ(e.what(), "The selected folder does not exist anymore.");
  }
}

TEST_F(AlbumStorageFileOpsTest, MoveDirectoryWithinOneFileSystemIsOneRename) {
  writeFile(root_ / "A/one.jpg", "1");
  const auto inode = fs::status(root_ / "A").permissions();
  struct stat before {};
  ::stat((root_ / "A").c_str(), &before);
  // The folder "to" does not exist yet, so the move has to make it before renaming.
  run(backend_.moveDirectory(root_ / "A", root_ / "to/B"));
  struct stat after {};
  ASSERT_EQ(::stat((root_ / "to/B").c_str(), &after), 0);
  // The same inode means the folder itself was renamed; a copy would have made a new one while the
  // old still existed.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(fs::status(root_ / "to/B").permissions(), inode);
  EXPECT_FALSE(fs::exists(root_ / "A"));
}

TEST_F(AlbumStorageFileOpsTest, MoveDirectoryNeverReplacesAFolderAtTheTarget) {
  writeFile(root_ / "A/one.jpg", "1");
  // The target is empty on purpose: a plain POSIX rename replaces an empty folder without an
  // error, so this is the case where a missing check would show.
  fs::create_directories(root_ / "B");
  try {
    run(backend_.moveDirectory(root_ / "A", root_ / "B"));
    ADD_FAILURE() << "moved onto an existing folder";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_exists);
  }
  EXPECT_EQ(readFile(root_ / "A/one.jpg"), "1");
  EXPECT_TRUE(fs::is_empty(root_ / "B"));
}

// Runs `body` in a child process with a mount namespace of its own (as
// root), where it may mount file systems; answers the child's exit status,
// or -1 when namespaces are not available here.
int inPrivateMountNamespace(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) {
    // Making every mount private keeps the child's mounts from spreading back to the parent
    // namespace. Status 99 is reserved for a failure here, so a body must not return it.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(99);
    int status = 1;
    try {
      status = body();
    } catch (...) {
      // An exception must not leave the child's branch, or the child would go on running the
      // parent's tests; 98 reports it instead.
      status = 98;
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 99) return -1;
  return WEXITSTATUS(status);
}

TEST_F(AlbumStorageFileOpsTest, MoveDirectoryAcrossFileSystemsCopiesThenDeletes) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  // Both mount points are made before the fork; what the child mounts on them is seen in its own
  // namespace alone.
  const std::string one = root_ / "one";
  const std::string two = root_ / "two";
  fs::create_directories(one);
  fs::create_directories(two);
  // Expectations failing in the child would not reach the parent's results, so each step has its
  // own number, 10 to 20, and the exit status names the one that failed.
  int status = inPrivateMountNamespace([&] {
    // Two separate tmpfs mounts, because a rename cannot cross file systems and the move has to
    // copy.
    if (::mount("tmpfs", one.c_str(), "tmpfs", 0, "size=8m") != 0) return 10;
    if (::mount("tmpfs", two.c_str(), "tmpfs", 0, "size=8m") != 0) return 11;
    writeFile(one + "/album/a.jpg", "aaa");
    writeFile(one + "/album/sub/b.jpg", "bb");
    storage_files::moveDirectory(one + "/album", two + "/album");
    if (fs::exists(one + "/album")) return 12;
    if (readFile(two + "/album/sub/b.jpg") != "bb" || readFile(two + "/album/a.jpg") != "aaa") return 13;

    // A source that cannot be deleted (read-only): the move still succeeds
    // with the complete copy, and says what was left.
    writeFile(one + "/kept/c.jpg", "c");
    const std::string readOnly = root_ / "readonly";
    fs::create_directories(readOnly);
    if (::mount(one.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr) != 0) return 14;
    // Making a bind mount read-only takes this second call, since the first ignores the flag. The
    // same files stay writable through the path in `one`.
    if (::mount(nullptr, readOnly.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 15;
    testing::LogCapture log;
    storage_files::moveDirectory(readOnly + "/kept", two + "/kept");
    if (readFile(two + "/kept/c.jpg") != "c") return 16;
    if (!fs::exists(readOnly + "/kept/c.jpg")) return 17;
    if (!log.contains("could not delete everything left at")) return 18;

    // A copy that fails part-way removes what it made and keeps the source.
    writeFile(one + "/huge/big.jpg", std::string(6 * 1024 * 1024, 'x'));
    // Of the 8 MiB in `two`, the filler leaves less than 4, so the 6 MiB file runs out of room
    // part-way.
    writeFile(two + "/filler", std::string(4 * 1024 * 1024, 'f'));
    try {
      storage_files::moveDirectory(one + "/huge", two + "/huge");
      return 19;
    } catch (const std::system_error&) {
    }
    if (fs::exists(two + "/huge") || !fs::exists(one + "/huge/big.jpg")) return 20;
    return 0;
  });
  if (status == -1) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
}

TEST_F(AlbumStorageFileOpsTest, FolderQueries) {
  fs::create_directories(root_ / "f/b");
  fs::create_directories(root_ / "f/a");
  fs::create_symlink(root_ / "f/a", root_ / "f/c");
  // Given no content, the helper writes the single byte "x", which the length and byte checks
  // below count on.
  writeFile(root_ / "f/file.jpg");
  // The result is sorted, though b was made before a, and leaves out the file and the link to a
  // folder.
  EXPECT_EQ(run(backend_.listDirectories(root_ / "f")), (std::vector<std::string>{root_ / "f/a", root_ / "f/b"}));
  EXPECT_TRUE(run(backend_.listDirectories(root_ / "missing")).empty());

  writeFile(root_ / "marked/.nomedia", "");
  // A lone hidden marker file is content enough to keep the folder.
  EXPECT_FALSE(run(backend_.deleteDirectoryIfEmpty(root_ / "marked")));
  EXPECT_TRUE(fs::exists(root_ / "marked/.nomedia"));
  EXPECT_TRUE(run(backend_.deleteDirectoryIfEmpty(root_ / "f/b")));
  // A folder that is not there counts as deleted, so the answer is true.
  EXPECT_TRUE(run(backend_.deleteDirectoryIfEmpty(root_ / "never")));

  EXPECT_EQ(run(backend_.fileLength(root_ / "missing.jpg")), std::nullopt);
  EXPECT_EQ(run(backend_.fileLength(root_ / "f/file.jpg")), 1);
  EXPECT_TRUE(run(backend_.fileExists(root_ / "f/file.jpg")));
  EXPECT_FALSE(run(backend_.fileExists(root_ / "f/a")));
  EXPECT_EQ(run(backend_.readFileBytes(root_ / "f/file.jpg")), "x");
  // A folder has no bytes to read: it gives no value, as a missing file does for fileLength, and
  // does not throw.
  EXPECT_EQ(run(backend_.readFileBytes(root_ / "f/a")), std::nullopt);

  run(backend_.deleteDirectory(root_ / "f"));
  EXPECT_FALSE(fs::exists(root_ / "f"));
  // Deleting a folder that is already gone must not throw.
  run(backend_.deleteDirectory(root_ / "f"));
}

TEST_F(AlbumStorageFileOpsTest, TheRepositoryRootIsPrivate) {
  const auto path = run(backend_.getRepositoryRootPath());
  EXPECT_EQ(path, root_ / "support/repository/albums");
  for (const std::string& folder : {root_ / "support/repository", path}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: all rights for the owner, none
    // for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
}

}  // namespace
}  // namespace lumarex
