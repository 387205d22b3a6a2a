/*
 * Checks the file work under albums: fitting names into the length limit, importing, copying,
 * moving and deleting without replacing anything, and the checked copy that serves moves between
 * file systems. Most tests go through the repository, and a few call the storage functions
 * directly. Tests that change their whole process, by mounting, by limiting file sizes or by
 * running as another user, come in pairs: an outer test starts this binary again for one inner
 * test, and the inner test skips itself unless an environment variable says that it is such a
 * child.
 */
#include <glib.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "core/async.hpp"
#include "core/main_context.hpp"
#include "media/library/file_name_fitting.hpp"
#include "repositories/albums/album_storage_file_ops.hpp"
#include "repositories/albums/stale_staging_files.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"
#include "unit/repositories/albums/child_test_run.hpp"

namespace lumarex {
namespace {

using testing::AlbumStoreTest;
using testing::readFile;
using testing::repeat;
using testing::TempFolder;
using testing::writeFile;
namespace fs = std::filesystem;

bool validUtf8(const std::string& text) {
  // The length is passed explicitly, so the check covers the whole string; a NUL byte inside it
  // makes the text invalid and does not end it early.
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

struct FittingCase {
  std::string base;
  std::string extension;
  std::string suffix;
  // The bytes of the base that survive: 255 less the suffix and the extension, then down to a
  // whole character. For 300 letters with ".jpeg" and " (2)" this is 255 - 5 - 4 = 246. With
  // ".jpg" 251 bytes are left, but "é" takes two, so only 250 are used.
  std::size_t expectedBaseBytes;
};

TEST(FileNameFitting, CutsOnlyTheBaseAndOnlyAtCodePointBoundaries) {
  const FittingCase cases[] = {
      {repeat("a", 300), ".jpeg", "", 250},
      {repeat("a", 300), ".jpeg", " (2)", 246},
      {repeat("a", 251), ".jpg", "", 251},                // exactly 255 bytes stays whole
      {repeat("\xC3\xA9", 200), ".jpg", "", 250},         // two-byte "é": 125 whole ones
      {repeat("\xE6\x97\xA5", 100), ".jpg", "", 249},     // three-byte: 83 whole ones
      {repeat("\xF0\x9F\x93\xB7", 80), ".png", "", 248},  // four-byte: 62 whole ones
      {"short", ".jpg", " (12)", 5},
  };
  for (const auto& c : cases) {
    const std::string name = fittedFileName(c.base, c.extension, c.suffix);
    SCOPED_TRACE(name.size());
    EXPECT_LE(name.size(), kMaxFileNameBytes);
    EXPECT_TRUE(validUtf8(name));
    // Suffix and extension must come through whole: a cut number could make two names equal, and a
    // cut extension would change the file type.
    EXPECT_TRUE(name.ends_with(c.suffix + c.extension));
    EXPECT_EQ(name.size() - c.suffix.size() - c.extension.size(), c.expectedBaseBytes);
  }
}

TEST(FileNameFitting, SplitsAtTheLastDotUnlessItLeads) {
  // Only the last dot splits, and the extension keeps its dot and its case. A leading dot is part
  // of the name, so ".nomedia" has no extension at all.
  EXPECT_EQ(splitFileName("a.b.JPG"), (SplitFileName{"a.b", ".JPG"}));
  EXPECT_EQ(splitFileName(".nomedia"), (SplitFileName{".nomedia", ""}));
  EXPECT_EQ(splitFileName("noext"), (SplitFileName{"noext", ""}));
  EXPECT_TRUE(isImageAsset("x.HEIC"));
  EXPECT_FALSE(isImageAsset("x.mp4"));
  EXPECT_FALSE(isImageAsset("x.cr2"));
}

class AlbumFilesTest : public AlbumStoreTest {
 protected:
  // Fills in only the owner, the path and the name, and does not look at the disk, so tests can
  // pass items whose file does not exist.
  AlbumMediaItem itemAt(const Album& owner, const std::string& path) {
    AlbumMediaItem item;
    item.albumId = owner.id;
    item.path = path;
    item.fileName = fs::path(path).filename().string();
    return item;
  }

  // The path a small copy named `name` gets in `folder` (removed again).
  std::string unique(const std::string& folder, const std::string& name) {
    // The free name is chosen inside the copy itself, so the only way to learn it is to make a
    // copy. Removing it again leaves the folder as it was for the next case.
    const std::string path = run(repository_->copyIntoFolder(folder, name, std::nullopt, std::string("x")));
    fs::remove(path);
    return path;
  }
};

TEST_F(AlbumFilesTest, UniqueNamesStayInTheFolderAndTakeTheNextFreeNumber) {
  const std::string folder = album("Trip");
  writeFile(folder + "/photo.jpg");
  writeFile(folder + "/photo (2).jpg");
  writeFile(folder + "/asset");
  // Names that leave nothing usable become "asset", which is taken here, hence "asset (2)".
  // Slashes turn into underscores, so "../../etc/passwd" stays one name inside the folder. The
  // name with a NUL is built with its length of nine, because a plain literal would end at "evil".
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"photo.jpg", "photo (3).jpg"},
      {"new.jpg", "new.jpg"},
      {"..", "asset (2)"},
      {".", "asset (2)"},
      {"", "asset (2)"},
      {"   ", "asset (2)"},
      {"a/b", "a_b"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {std::string("evil\0.jpg", 9), "asset (2)"},
      {"a:b*c?.jpg", "a_b_c_.jpg"},
  };
  for (const auto& c : cases) {
    const std::string path = unique(folder, c.name);
    EXPECT_EQ(path, folder + "/" + c.expected) << c.name;
    EXPECT_EQ(fs::path(path).parent_path().string(), folder);
  }
  // A long name that is taken gets its suffix inside the 255 bytes.
  const std::string longName = repeat("\xC3\xA9", 200) + ".jpg";
  const std::string first = unique(folder, longName);
  // unique() has removed its copy, so the name must be occupied again. The first name holds 125
  // characters and ".jpg", 254 bytes; with " (2)" added only 247 bytes remain for the base, so it
  // drops to 123 characters.
  writeFile(first);
  const std::string second = unique(folder, longName);
  EXPECT_LE(fs::path(second).filename().string().size(), kMaxFileNameBytes);
  EXPECT_TRUE(second.ends_with(" (2).jpg"));
  EXPECT_TRUE(validUtf8(second));
}

TEST_F(AlbumFilesTest, ImportsFromPathsAndBytesIntoFreeNames) {
  const Album trip = makeAlbum("Trip");
  writeFile(home_ / "outside/photo.jpg", "from path");
  // The name of the asset decides, not that of its source: "photo.jpg" arrives as "seed.jpg", and
  // since makeAlbum() has already put a "seed.jpg" there, it becomes "seed (2).jpg".
  std::vector<ImportedAsset> assets{
      {"seed.jpg", home_ / "outside/photo.jpg", std::nullopt},
      {"notes.png", std::nullopt, std::string("from bytes")},
      {"../escape.jpg", std::nullopt, std::string("climbing")},
  };
  auto result = run(repository_->importFiles(assets, trip.id));
  EXPECT_EQ(result.album.id, trip.id);
  EXPECT_EQ(readFile(album("Trip") + "/seed.jpg"), "seed");
  EXPECT_EQ(readFile(album("Trip") + "/seed (2).jpg"), "from path");
  EXPECT_EQ(readFile(album("Trip") + "/notes.png"), "from bytes");
  EXPECT_EQ(readFile(album("Trip") + "/.._escape.jpg"), "climbing");
  EXPECT_FALSE(fs::exists(albumsFolder() + "/escape.jpg"));
  EXPECT_EQ(readFile(home_ / "outside/photo.jpg"), "from path");
  // ".._escape.jpg" starts with a dot: kept, but hidden from the listing.
  EXPECT_EQ(result.album.itemCount, 3);

  // Three requests that cannot be met: nothing to import, an unknown album, and an asset with
  // neither a path nor bytes.
  EXPECT_THROW(run(repository_->importFiles({}, trip.id)), StorageArgumentError);
  EXPECT_THROW(run(repository_->importFiles(assets, "no such album")), StorageStateError);
  EXPECT_THROW(run(repository_->importFiles({{"x.jpg", std::nullopt, std::nullopt}}, trip.id)), StorageArgumentError);
}

TEST_F(AlbumFilesTest, ConcurrentImportsIntoOneFolderNeverShareAName) {
  const Album trip = makeAlbum("Trip");
  // Returns a task that has not been started. The tag and the index give each file its own
  // content, "a0" to "a14" and "b0" to "b14", while the requested name is always the same.
  auto importMany = [&](char tag) {
    std::vector<ImportedAsset> assets;
    for (int i = 0; i < 15; ++i) assets.push_back({"same.jpg", std::nullopt, std::string(1, tag) + std::to_string(i)});
    return repository_->importFiles(std::move(assets), trip.id, std::nullopt, false);
  };
  auto first = importMany('a');
  auto second = importMany('b');
  // Both are started before the loop below turns the main context, so the two imports overlap.
  // Running one to its end first would never put them in competition for a name.
  first.start();
  second.start();
  while (!first.done() || !second.done()) iterateCurrentContext(true);
  first.result();
  second.result();
  std::set<std::string> contents;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(album("Trip"))) {
    if (entry.path().filename() == "seed.jpg") continue;
    ++files;
    contents.insert(readFile(entry.path()));
  }
  // Two times 15 files. Fewer files would mean that one import overwrote the other's, and fewer
  // distinct contents that some bytes were stored twice.
  EXPECT_EQ(files, 30u);
  EXPECT_EQ(contents.size(), 30u);
}

TEST_F(AlbumFilesTest, HoldsSameFileComparesNameAndLength) {
  const Album trip = makeAlbum("Trip");
  writeFile(home_ / "in/seed.jpg", "four");
  writeFile(home_ / "in/other.jpg", "seed");
  // "four" and "abcd" are as long as "seed", so they match although the bytes differ. "other.jpg"
  // has the right content under another name, and an asset without path and bytes has no length to
  // compare. The name with "../" would lead to the existing file if it were simply joined to the
  // folder, so it must not match.
  const std::pair<ImportedAsset, bool> cases[] = {
      {{"seed.jpg", home_ / "in/seed.jpg", std::nullopt}, true},
      {{"seed.jpg", std::nullopt, std::string("abcd")}, true},
      {{"seed.jpg", std::nullopt, std::string("abc")}, false},
      {{"seed.jpg", std::nullopt, std::nullopt}, false},
      {{"other.jpg", home_ / "in/other.jpg", std::nullopt}, false},
      {{"../Trip/seed.jpg", std::nullopt, std::string("abcd")}, false},
  };
  for (const auto& [asset, expected] : cases) {
    EXPECT_EQ(run(repository_->holdsSameFile(trip, asset)), expected) << asset.name;
  }
}

TEST_F(AlbumFilesTest, MovesOnOneFileSystemRenameAndReportInInputOrder) {
  const Album from = makeAlbum("From");
  const Album to = makeAlbum("To");
  writeFile(album("From") + "/a.jpg", "a");
  writeFile(album("From") + "/b.jpg", "b");
  writeFile(album("To") + "/a.jpg", "taken");
  // A rename keeps the inode and a copy gets a new one, so comparing inodes shows that the bytes
  // were not copied.
  const auto inodeOf = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{};
  };
  const ino_t inodeA = inodeOf(album("From") + "/a.jpg");
  // The missing file comes first, to show that a failure does not stop the files after it and
  // still counts as one step of the progress.
  std::vector<AlbumMediaItem> items{itemAt(from, album("From") + "/gone.jpg"), itemAt(from, album("From") + "/a.jpg"),
                                    itemAt(from, album("From") + "/b.jpg")};
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  auto outcome = run(repository_->moveLocalFilesToAlbum(
      items, [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); }, to.id));
  ASSERT_EQ(outcome.failed.size(), 1u);
  EXPECT_EQ(outcome.failed[0].fileName, "gone.jpg");
  ASSERT_EQ(outcome.succeeded.size(), 2u);
  EXPECT_EQ(outcome.succeeded[0].fileName, "a.jpg");
  EXPECT_EQ(outcome.succeeded[1].fileName, "b.jpg");
  // The name changed on the way, because "a.jpg" was taken in the target. The map is how a caller
  // learns where each source went.
  EXPECT_EQ(outcome.destinationsBySourcePath.at(album("From") + "/a.jpg"), album("To") + "/a (2).jpg");
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(readFile(album("To") + "/a.jpg"), "taken");
  EXPECT_EQ(readFile(album("To") + "/a (2).jpg"), "a");
  EXPECT_EQ(inodeOf(album("To") + "/a (2).jpg"), inodeA);
  EXPECT_FALSE(fs::exists(album("From") + "/a.jpg"));

  // The way back needs no number, since "a.jpg" left that folder in the move above.
  const std::string single = run(repository_->moveLocalFileToAlbum(itemAt(to, album("To") + "/a.jpg"), from.id));
  EXPECT_EQ(single, album("From") + "/a.jpg");
  EXPECT_EQ(readFile(single), "taken");
}

TEST_F(AlbumFilesTest, ACopyNeverReplacesAFileMadeAtItsNameMeanwhile) {
  // Another program writes "c.jpg" into the target album while each copy
  // is being made: its file stays, the copy takes the next free name.
  const Album from = makeAlbum("From");
  const Album to = makeAlbum("To");
  writeFile(album("From") + "/c.jpg", "ours");
  struct Case {
    const char* name;
    std::function<void()> copy;
  };
  const Case cases[] = {
      {"import",
       [&] {
         run(repository_->importFiles({{"c.jpg", album("From") + "/c.jpg", std::nullopt}}, to.id));
       }},
      {"import of bytes",
       [&] {
         run(repository_->importFiles({{"c.jpg", std::nullopt, std::string("ours")}}, to.id));
       }},
      {"copy of one file",
       [&] { run(repository_->copyLocalFileToAlbum(itemAt(from, album("From") + "/c.jpg"), to.id)); }},
      {"copy of several",
       [&] { run(repository_->copyLocalFilesToAlbum({itemAt(from, album("From") + "/c.jpg")}, {}, to.id)); }},
      {"camera capture",
       [&] {
         run(repository_->addCameraCapture({"c.jpg", std::nullopt, std::string("ours")}, to.id));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the results of the row before; removing a file that does not exist is no error, so
    // the first row passes through as well.
    fs::remove(album("To") + "/c.jpg");
    fs::remove(album("To") + "/c (2).jpg");
    bool raced = false;
    backend_->beforeCopy = [&](const std::string& destination) {
      // The hook runs before each attempt. Only the first is disturbed, otherwise "c (2).jpg"
      // would be taken too and the expected name would move on.
      if (raced) return;
      raced = true;
      writeFile(destination, "theirs");
    };
    c.copy();
    // The hook refers to `raced`, which ends with this round of the loop, so it must not stay
    // installed.
    backend_->beforeCopy = nullptr;
    // Shows that the copy passed through the hook at all, so the result below really comes from a
    // race.
    EXPECT_TRUE(raced);
    EXPECT_EQ(readFile(album("To") + "/c.jpg"), "theirs");
    EXPECT_EQ(readFile(album("To") + "/c (2).jpg"), "ours");
  }
}

TEST_F(AlbumFilesTest, NothingIsWrittenIntoALinkedFolderThatIsGone) {
  // A folder linked from a drive that is not mounted now: every way in
  // fails as unavailable and makes no folder where it was.
  writeFile(home_ / "drive/Trip/seed.jpg");
  const Album trip = run(repository_->addLinkedFolder(home_ / "drive/Trip")).album;
  const Album from = makeAlbum("From");
  // The link needed the folder to exist, so it is removed only now, together with its parent, as
  // when a drive is unmounted.
  fs::remove_all(home_ / "drive");
  writeFile(album("From") + "/c.jpg", "c");
  const auto item = [&] { return itemAt(from, album("From") + "/c.jpg"); };
  struct Case {
    const char* name;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"import",
       [&] {
         run(repository_->importFiles({{"n.jpg", std::nullopt, std::string("n")}}, trip.id));
       }},
      {"copy of one file", [&] { run(repository_->copyLocalFileToAlbum(item(), trip.id)); }},
      {"copy of several", [&] { run(repository_->copyLocalFilesToAlbum({item()}, {}, trip.id)); }},
      {"move of one file", [&] { run(repository_->moveLocalFileToAlbum(item(), trip.id)); }},
      {"move of several", [&] { run(repository_->moveLocalFilesToAlbum({item()}, {}, trip.id)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.write(), AlbumDirectoryUnavailableException);
    // Even the parent must not come back: files written there would land on the wrong file system
    // and be hidden once the drive returns.
    EXPECT_FALSE(fs::exists(home_ / "drive"));
    // The source must survive in the move rows too, so the target has to be checked before the
    // source is touched.
    EXPECT_EQ(readFile(album("From") + "/c.jpg"), "c");
  }
}

TEST_F(AlbumFilesTest, CopiesKeepTheSourceAndDeletionsReportEachFile) {
  const Album from = makeAlbum("From");
  const Album to = makeAlbum("To");
  writeFile(album("From") + "/c.jpg", "c");
  const std::string copy = run(repository_->copyLocalFileToAlbum(itemAt(from, album("From") + "/c.jpg"), to.id));
  EXPECT_EQ(copy, album("To") + "/c.jpg");
  EXPECT_EQ(readFile(album("From") + "/c.jpg"), "c");
  EXPECT_THROW(run(repository_->copyLocalFileToAlbum(itemAt(from, album("From") + "/none.jpg"), to.id)),
               std::system_error);

  // A folder with the name of a photo cannot be deleted as a file, which gives one certain
  // failure, also for root.
  fs::create_directories(album("From") + "/folder.jpg");
  std::vector<AlbumMediaItem> items{itemAt(from, album("From") + "/folder.jpg"), itemAt(from, album("From") + "/c.jpg"),
                                    itemAt(from, album("From") + "/never.jpg")};
  std::size_t calls = 0;
  auto outcome = run(repository_->deleteLocalFiles(items, [&](std::size_t, std::size_t) { ++calls; }));
  EXPECT_EQ(calls, 3u);
  ASSERT_EQ(outcome.failed.size(), 1u);
  EXPECT_EQ(outcome.failed[0].fileName, "folder.jpg");
  // "never.jpg" does not exist and still counts as deleted, because what was asked for already
  // holds. Only the folder is a failure.
  EXPECT_EQ(outcome.succeeded.size(), 2u);
  EXPECT_FALSE(fs::exists(album("From") + "/c.jpg"));
}

TEST_F(AlbumFilesTest, AlbumFoldersAndExistingFiles) {
  Album trip = makeAlbum("Trip");
  EXPECT_EQ(run(repository_->existingFilePathInAlbum(trip.id, "seed.jpg")), album("Trip") + "/seed.jpg");
  EXPECT_EQ(run(repository_->existingFilePathInAlbum(trip.id, "other.jpg")), std::nullopt);
  EXPECT_EQ(run(repository_->existingFilePathInAlbum("unknown", "seed.jpg")), std::nullopt);

  fs::remove_all(album("Trip"));
  // These checks come before resolveAlbumDirectory(), which creates the missing folder again;
  // afterwards nothing would be unavailable. The search for a file answers with nothing where
  // existingAlbumDirectory() throws.
  EXPECT_THROW(run(repository_->existingAlbumDirectory(trip)), AlbumDirectoryUnavailableException);
  EXPECT_EQ(run(repository_->existingFilePathInAlbum(trip.id, "seed.jpg")), std::nullopt);
  EXPECT_EQ(run(repository_->resolveAlbumDirectory(trip)), album("Trip"));
  EXPECT_TRUE(fs::is_directory(album("Trip")));

  Album linked = trip;
  // A linked album is defined by its folder, so without a path there is nothing to derive one
  // from, and the call fails.
  linked.directoryPath = std::nullopt;
  try {
    run(repository_->resolveAlbumDirectory(linked));
    ADD_FAILURE();
  } catch (const StorageStateError& e) {
    EXPECT_STREQ(e.what(), "The selected album does not have a directory path.");
  }
  Album managed = linked;
  managed.storageType = AlbumStorageType::managed;
  managed.id = "m1";
  // A managed album without a path gets a folder named after its id under the albums folder, here
  // "m1", and the folder is created.
  EXPECT_EQ(run(repository_->resolveAlbumDirectory(managed)), albumsFolder() + "/m1");
  EXPECT_TRUE(fs::is_directory(albumsFolder() + "/m1"));
}

// --- Moves that must copy: run in a child process of this test binary. ---

const char* const kChildVariable = "LUMAREX_MOVE_CHILD_FOLDER";

// Runs the test named `childTest` in a new process, through `wrapper` (for
// example a private mount namespace); true when it passed.
bool runChild(const std::string& childTest, const std::string& folder, std::vector<std::string> wrapper = {}) {
  // The variable does two things at once: it tells the child that it is one, and it carries the
  // folder to work in.
  return testing::runTestInChild(childTest, kChildVariable, folder, std::move(wrapper));
}

const char* childFolder() {
  // Null in an ordinary run of the tests, which is how the inner tests know that they must skip.
  return std::getenv(kChildVariable);
}

TEST(CheckedMoveChild, AcrossTmpfs) {
  if (!childFolder()) GTEST_SKIP() << "runs inside MovesAcrossFileSystems";
  const std::string folder = childFolder();
  const std::string mountPoint = folder + "/tmpfs";
  fs::create_directories(mountPoint);
  // A new mount is a file system of its own, so a rename into it fails and the move has to copy
  // and then delete. Mounting needs root and would change the whole process, hence the child.
  ASSERT_EQ(::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=8m"), 0) << strerror(errno);
  writeFile(folder + "/a.jpg", std::string(100000, 'a'));
  writeFile(mountPoint + "/a.jpg", "taken");
  storage_files::moveFileWithoutReplacing(folder + "/a.jpg", mountPoint + "/b.jpg");
  EXPECT_EQ(readFile(mountPoint + "/b.jpg"), std::string(100000, 'a'));
  EXPECT_FALSE(fs::exists(folder + "/a.jpg"));
  writeFile(folder + "/c.jpg", "c");
  // The target name is taken. The move must fail with both files unchanged, even though the rename
  // could not have noticed on its own.
  EXPECT_THROW(storage_files::moveFileWithoutReplacing(folder + "/c.jpg", mountPoint + "/a.jpg"), std::system_error);
  EXPECT_EQ(readFile(mountPoint + "/a.jpg"), "taken");
  EXPECT_EQ(readFile(folder + "/c.jpg"), "c");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(mountPoint)) ++entries;
  // Just "a.jpg" and "b.jpg": a third entry would be a staging file left by one of the two moves.
  EXPECT_EQ(entries, 2u);
}

TEST(CheckedMoveChild, CopyCutShortBySizeLimit) {
  if (!childFolder()) GTEST_SKIP() << "runs inside CheckedMove.CopyThatCannotFinishKeepsTheSource";
  const std::string folder = childFolder();
  ::signal(SIGXFSZ, SIG_IGN);
  // The copy of 65536 bytes hits this limit after 4096. The signal has to be ignored first, since
  // by default it ends the process; ignored, it turns into a failing write. The hard limit is
  // lowered as well, so the process is of no use for other tests afterwards.
  struct rlimit limit {
    4096, 4096
  };
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  EXPECT_THROW(storage_files::moveByCheckedCopy(folder + "/big.jpg", folder + "/out/big.jpg"), std::exception);
}

TEST(CheckedMove, MovesAcrossFileSystems) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a private mount namespace (root)";
  TempFolder folder;
  // The child gets its own mount namespace with private propagation, so the tmpfs is not seen
  // outside and disappears with the process.
  EXPECT_TRUE(runChild("CheckedMoveChild.AcrossTmpfs", folder.path(), {"unshare", "-m", "--propagation", "private"}));
}

TEST(CheckedMove, CopyThatCannotFinishKeepsTheSource) {
  TempFolder folder;
  const std::string big(65536, 'b');
  writeFile(folder / "big.jpg", big);
  fs::create_directories(folder / "out");
  EXPECT_TRUE(runChild("CheckedMoveChild.CopyCutShortBySizeLimit", folder.path()));
  // Checked by the parent once the child has ended: the source is whole, and no partial copy or
  // staging file is left in the target folder.
  EXPECT_EQ(readFile(folder / "big.jpg"), big);
  EXPECT_TRUE(fs::is_empty(folder / "out"));
}

TEST(CheckedMove, SourceChangedDuringTheCopyIsKept) {
  TempFolder folder;
  // Each change can be seen in a different way: appending alters the size, the replacement has the
  // same ten bytes of length but is another file, and touching alters only the time. A check of
  // the size alone would miss the last two.
  const std::pair<const char*, void (*)(const std::string&)> changes[] = {
      {"appended", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }},
      {"replaced by a file of the same size",
       [](const std::string& p) {
         writeFile(p + ".new", "0123456789");
         fs::rename(p + ".new", p);
       }},
      {"touched", [](const std::string& p) { testing::setModifiedAt(p, 1000); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    const std::string source = folder / "src.jpg";
    writeFile(source, "abcdefghij");
    fs::create_directories(folder / "out");
    // The step "copied" is reported when the copy is done and the source is not yet removed. A
    // change at this point would be lost if the source were deleted without another look.
    EXPECT_ANY_THROW(storage_files::moveByCheckedCopy(source, folder / "out/dst.jpg", [&](std::string_view step) {
      if (step == "copied") change(source);
    }));
    EXPECT_TRUE(fs::exists(source));
    EXPECT_TRUE(fs::is_empty(folder / "out"));
  }
  const std::string source = folder / "src.jpg";
  writeFile(source, "abcdefghij");
  // The same move without interference must succeed, which shows that the failures above come from
  // the changes and not from the setup.
  storage_files::moveByCheckedCopy(source, folder / "out/dst.jpg");
  EXPECT_EQ(readFile(folder / "out/dst.jpg"), "abcdefghij");
  EXPECT_FALSE(fs::exists(source));
}

// --- Folders the user may not write: as an unprivileged user, since root
// writes everywhere. ---

bool denied(const std::function<void()>& action) {
  // True only for a permission error. An action that succeeds gives false, as does another system
  // error, and exceptions of other types pass through and fail the test.
  try {
    action();
  } catch (const std::system_error& e) {
    return e.code() == std::errc::permission_denied;
  }
  return false;
}

class UnprivilegedChild : public AlbumFilesTest {};

TEST_F(UnprivilegedChild, ReadOnlyFoldersRefuseEveryWriteAndLoseNothing) {
  if (!childFolder()) GTEST_SKIP() << "runs inside Permissions.ReadOnlyFoldersAsAnUnprivilegedUser";
  ASSERT_NE(::geteuid(), 0u);
  const Album locked = makeAlbum("Locked");
  const Album open = makeAlbum("Open");
  writeFile(album("Locked") + "/.x.lumarex-copy-tmp.jpg");
  writeFile(album("Open") + "/b.jpg", "b");
  writeFile(home_ / "in/new.jpg", "new");
  // Without write permission on the folder, no entry can be added, renamed or removed in it. The
  // set-up files above therefore have to be written before this line.
  fs::permissions(album("Locked"), fs::perms::owner_write, fs::perm_options::remove);
  const std::set<std::string> lockedNames{"seed.jpg", ".x.lumarex-copy-tmp.jpg"};
  const auto namesIn = [](const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  };

  EXPECT_TRUE(denied([&] {
    run(repository_->importFiles({{"new.jpg", std::nullopt, std::string("x")}}, locked.id, std::nullopt, false));
  }));
  EXPECT_TRUE(denied([&] {
    run(repository_->copyFileIntoAlbum(localtime::Moment{}, locked.id, false, "new.jpg", home_ / "in/new.jpg"));
  }));
  EXPECT_TRUE(
      denied([&] { run(repository_->moveLocalFileToAlbum(itemAt(open, album("Open") + "/b.jpg"), locked.id)); }));
  // Moving out needs to remove the entry from the locked folder. It must not leave a copy behind
  // in "Open", which the list of names further down confirms.
  EXPECT_TRUE(
      denied([&] { run(repository_->moveLocalFileToAlbum(itemAt(locked, album("Locked") + "/seed.jpg"), open.id)); }));
  EXPECT_TRUE(denied([&] { run(repository_->replaceLocalFile(home_ / "in/new.jpg", album("Locked") + "/seed.jpg")); }));
  EXPECT_TRUE(denied([&] { run(repository_->deleteLocalFile(album("Locked") + "/seed.jpg")); }));
  // Not wrapped in denied(): the sweep has to pass over a file it cannot delete without throwing,
  // and the staging file is still expected below.
  run(sweepPlatformStaleCopyFiles({album("Locked")}));

  EXPECT_EQ(namesIn(album("Locked")), lockedNames);
  EXPECT_EQ(readFile(album("Locked") + "/seed.jpg"), "seed");
  EXPECT_EQ(namesIn(album("Open")), (std::set<std::string>{"seed.jpg", "b.jpg"}));
  EXPECT_EQ(readFile(home_ / "in/new.jpg"), "new");
  // Gives the permission back so that the folder's contents can be removed when the test cleans
  // up.
  fs::permissions(album("Locked"), fs::perms::owner_write, fs::perm_options::add);
}

TEST(Permissions, ReadOnlyFoldersAsAnUnprivilegedUser) {
  std::vector<std::string> wrapper;
  // Root gives up its user, group and supplementary groups for the child; a run that is already
  // unprivileged needs no wrapper.
  if (::geteuid() == 0) wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  // The folder argument is only a mark here: the inner test checks that it is set and works in the
  // fixture's own folders.
  EXPECT_TRUE(runChild("UnprivilegedChild.ReadOnlyFoldersRefuseEveryWriteAndLoseNothing", "unprivileged", wrapper));
}

}  // namespace
}  // namespace lumarex
