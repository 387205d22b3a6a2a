#include "services/sync/io_local_sync_media_scanner.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "models/sync/syncable_file_name.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

Album albumAt(std::string id, std::optional<std::string> folder) {
  Album album;
  album.id = std::move(id);
  album.directoryPath = std::move(folder);
  return album;
}

std::vector<std::string> relativePaths(const LocalSyncScanResult& result, std::string_view albumId) {
  std::vector<std::string> paths;
  for (const auto& file : result.files) {
    if (file.albumId == albumId) paths.push_back(file.relativePath);
  }
  return paths;
}

class SyncScan : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/lumarex-sync-scan-XXXXXX";
    root_ = mkdtemp(dir);
    // Readable by the unprivileged user of the child-process case.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
        fs::permissions(entry.path(), fs::perms::all, ignored);
    }
    fs::remove_all(root_, ignored);
  }

  fs::path file(const fs::path& relative, std::string_view bytes = "pixels") {
    const auto path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path root_;
};

// What the walk lists and passes over, one album folder with one case each.
TEST_F(SyncScan, ListsPlainMediaFilesOnly) {
  struct Case {
    const char* what;
    fs::path relative;
    bool listed;
  };
  const std::vector<Case> cases{
      {"picture at the top", "a/IMG_1.jpg", true},
      {"upper-case extension", "a/IMG_2.JPG", true},
      {"RAW picture", "a/raw/DSC_3.NEF", true},
      {"video in a sub-folder", "a/clips/deep/v.mp4", true},
      {"hidden file", "a/.hidden.jpg", false},
      {"file in a hidden folder", "a/.thumbs/t.jpg", false},
      {"file below a hidden folder", "a/.cache/x/t.jpg", false},
      {"not media", "a/notes.txt", false},
      {"unknown extension", "a/IMG.xyz", false},
      {"no extension", "a/README", false},
  };
  for (const auto& c : cases) file(c.relative);
  // Links are not followed: neither a linked picture nor a linked folder.
  file("elsewhere/linked.jpg");
  fs::create_symlink(root_ / "elsewhere/linked.jpg", root_ / "a/link.jpg");
  fs::create_symlink(root_ / "elsewhere", root_ / "a/linked-folder");
  // A FIFO and a socket named like pictures are not read (the walk would
  // block on a FIFO it opened).
  ASSERT_EQ(::mkfifo((root_ / "a/pipe.jpg").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto socketPath = (root_ / "a/socket.jpg").string();
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // A name that is not UTF-8 is left out without failing the album.
  file("a/bad\xff\xfe.jpg");

  const auto result =
      runUntilComplete(IoLocalSyncMediaScanner().scanAlbums({albumAt("A", (root_ / "a").string())}, {}));
  ::close(sock);
  EXPECT_EQ(result.scannedAlbumIds, (std::set<std::string, std::less<>>{"A"}));
  const auto listed = relativePaths(result, "A");
  for (const auto& c : cases) {
    const bool found = std::find(listed.begin(), listed.end(), c.relative.lexically_relative("a")) != listed.end();
    EXPECT_EQ(found, c.listed) << c.what;
  }
  EXPECT_EQ(listed.size(), 4u) << ::testing::PrintToString(listed);
}

TEST_F(SyncScan, DescribesEachFileWithItsFingerprint) {
  const auto path = file("a/sub/DSC_1.CR2", std::string(4321, 'r'));
  file("a/clip.MOV", "v");
  struct TimeCase {
    timespec set;
    std::string millis;
  };
  // Whole milliseconds, floored: before 1970 towards the past.
  for (const auto& c : {TimeCase{{1700000000, 987654321}, "1700000000987"}, TimeCase{{-2, 999500000}, "-1001"},
                        TimeCase{{-1, 0}, "-1000"}}) {
    const timespec times[2] = {c.set, c.set};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto result = scanAlbumFoldersNow({albumAt("A", (root_ / "a").string() + "/")});
    ASSERT_EQ(result.files.size(), 2u);
    const auto& raw = result.files[1];
    EXPECT_EQ(raw.path, path.string());
    EXPECT_EQ(raw.relativePath, "sub/DSC_1.CR2");
    EXPECT_EQ(raw.fileName, "DSC_1.CR2");
    EXPECT_EQ(raw.albumId, "A");
    EXPECT_EQ(raw.mediaKind, "image");
    EXPECT_EQ(raw.mimeType, "image/x-canon-cr2");
    EXPECT_EQ(raw.sizeBytes, 4321);
    EXPECT_EQ(raw.fingerprint, "sub/DSC_1.CR2|4321|" + c.millis);
    EXPECT_EQ(result.files[0].mediaKind, "video");
    EXPECT_EQ(result.files[0].mimeType, "video/quicktime");
  }
}

TEST_F(SyncScan, SortsByAlbumThenRelativePathInCodeUnitOrder) {
  // Equal relative paths in two albums stay apart; U+1F600 sorts before
  // U+FF21 by UTF-16 code units although its UTF-8 bytes sort after.
  for (const char* name : {"b.jpg", "a/z.jpg", "B.jpg", "\xEF\xBC\xA1.jpg", "\xF0\x9F\x98\x80.jpg"}) {
    file(fs::path("one") / name);
  }
  file("two/b.jpg");
  const auto result =
      scanAlbumFoldersNow({albumAt("z-album", (root_ / "one").string()), albumAt("a-album", (root_ / "two").string())});
  EXPECT_EQ(relativePaths(result, "a-album"), (std::vector<std::string>{"b.jpg"}));
  EXPECT_EQ(relativePaths(result, "z-album"),
            (std::vector<std::string>{"B.jpg", "a/z.jpg", "b.jpg", "\xF0\x9F\x98\x80.jpg", "\xEF\xBC\xA1.jpg"}));
  ASSERT_EQ(result.files.size(), 6u);
  EXPECT_EQ(result.files.front().albumId, "a-album");
}

TEST_F(SyncScan, AlbumsWithoutAReadableFolderAreNotScanned) {
  file("ok/a.jpg");
  file("plain-file.jpg");
  const auto result = scanAlbumFoldersNow(
      {albumAt("none", std::nullopt), albumAt("empty", ""), albumAt("missing", (root_ / "missing").string()),
       albumAt("file", (root_ / "plain-file.jpg").string()), albumAt("ok", (root_ / "ok").string())});
  EXPECT_EQ(result.scannedAlbumIds, (std::set<std::string, std::less<>>{"ok"}));
  EXPECT_EQ(result.files.size(), 1u);
}

// An unreadable sub-folder hides files: the album is left out whole, not
// reported with fewer files. Run as an unprivileged user in a child process
// (root reads every folder).
TEST_F(SyncScan, AnUnreadableSubFolderLeavesItsAlbumOutWhole) {
  file("locked/a.jpg");
  file("locked/closed/b.jpg");
  file("open/c.jpg");
  // An unreadable hidden folder is never entered, so it does not count.
  file("open/.private/d.jpg");
  for (const auto& dir : {root_ / "locked", root_ / "open"}) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  }
  fs::permissions(root_ / "locked/closed", fs::perms::none);
  fs::permissions(root_ / "open/.private", fs::perms::none);
  const std::vector<Album> albums{albumAt("locked", (root_ / "locked").string()),
                                  albumAt("open", (root_ / "open").string())};

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    const auto result = scanAlbumFoldersNow(albums);
    if (result.scannedAlbumIds != std::set<std::string, std::less<>>{"open"}) ::_exit(11);
    if (result.files.size() != 1 || result.files[0].fileName != "c.jpg") ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not drop privileges, 11: wrong albums, 12: wrong files";
}

// Files created and deleted while the walk runs: a file gone between its
// listing and its stat is not listed, and the album still counts as scanned
// with every file that stayed. The churn runs until the walk saw it.
TEST_F(SyncScan, FilesVanishingDuringTheWalkAreSkipped) {
  for (int i = 0; i < 200; ++i) file("a/stay-" + std::to_string(i) + ".jpg");
  std::atomic<int> churned{0};
  // Stopped and joined when the test leaves, also on a failed assertion.
  std::jthread churn([&](std::stop_token stop) {
    for (int i = 0; !stop.stop_requested(); ++i) {
      const auto path = root_ / "a" / ("flicker-" + std::to_string(i % 50) + ".jpg");
      std::ofstream(path) << "x";
      fs::remove(path);
      ++churned;
    }
  });
  int scans = 0;
  int sawFlicker = 0;
  while (scans < 50 || churned < 1000) {
    const auto result = scanAlbumFoldersNow({albumAt("A", (root_ / "a").string())});
    ++scans;
    ASSERT_EQ(result.scannedAlbumIds.size(), 1u);
    int stayed = 0;
    for (const auto& f : result.files) {
      if (f.fileName.starts_with("stay-"))
        ++stayed;
      else
        ++sawFlicker;
    }
    ASSERT_EQ(stayed, 200);
  }
  RecordProperty("flicker_files_listed", sawFlicker);
}

TEST_F(SyncScan, AStoppedScanListsNoAlbum) {
  file("a/x.jpg");
  std::stop_source stop;
  stop.request_stop();
  const auto result =
      runUntilComplete(IoLocalSyncMediaScanner().scanAlbums({albumAt("A", (root_ / "a").string())}, stop.get_token()));
  EXPECT_TRUE(result.scannedAlbumIds.empty());
  EXPECT_TRUE(result.files.empty());
}

TEST(ScanWouldList, TheScansOwnNameRule) {
  struct Case {
    std::string name;
    bool listed;
  };
  const std::vector<Case> cases{
      {"", false},
      {".", false},
      {"..", false},
      {".x.jpg", false},
      {"notes.txt", false},
      {"IMG.xyz", false},
      {"IMG", false},
      {"IMG.JPG", true},
      {"IMG.jpeg", true},
      {"clip.MTS", true},
      {"DSC_1.nef", true},
      {"caf\xC3\xA9.png", true},
      {"bad\xff.jpg", false},
      {"a/b.jpg", false},
      {std::string(251, 'n') + ".jpg", true},
      {std::string(296, 'n') + ".jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scanWouldList(c.name), c.listed) << c.name.size() << " " << c.name;
}

// The rule and the walk agree: every name the rule accepts is listed, every
// other name is not.
TEST_F(SyncScan, TheWalkListsExactlyWhatTheRuleAccepts) {
  const std::vector<std::string> names{"IMG.JPG", "x.HEIC", "notes.txt", "IMG.xyz", "v.webm", "a.dng", "bad\xff.jpg"};
  for (const auto& name : names) file(fs::path("a") / name);
  const auto listed = relativePaths(scanAlbumFoldersNow({albumAt("A", (root_ / "a").string())}), "A");
  for (const auto& name : names) {
    EXPECT_EQ(std::find(listed.begin(), listed.end(), name) != listed.end(), scanWouldList(name)) << name;
  }
}

}  // namespace
}  // namespace lumarex
