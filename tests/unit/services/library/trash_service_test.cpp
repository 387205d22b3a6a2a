#include "services/library/trash_service.hpp"

#include <glib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "media/library/album_names.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"
#include "unit/repositories/albums/child_test_run.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

constexpr const char* kChildVariable = "LUMAREX_TRASH_CHILD_FOLDER";

class TrashServiceTest : public testing::AlbumStoreTest {
 protected:
  void SetUp() override {
    AlbumStoreTest::SetUp();
    trash_ = run(TrashService::open(*backend_, opener_, time_, supportFolder()));
    ASSERT_TRUE(trash_);
  }

  AlbumMediaItem itemAt(const std::string& albumId, const std::string& path, std::vector<std::string> tags = {},
                        bool favorite = false) {
    AlbumMediaItem item;
    item.albumId = albumId;
    item.path = path;
    item.relativePath = fs::path(path).filename().string();
    item.fileName = item.relativePath;
    item.id = albumMediaItemId(albumId, item.relativePath);
    item.sizeBytes = static_cast<std::int64_t>(fs::exists(path) ? fs::file_size(path) : 0);
    item.tags = std::move(tags);
    item.isFavorite = favorite;
    return item;
  }

  std::vector<std::string> trashFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(trash_->folder())) names.push_back(entry.path().string());
    return names;
  }

  std::unique_ptr<TrashService> trash_;
};

TEST_F(TrashServiceTest, FolderIsPrivateAndMissingWhenItCannotBeMade) {
  EXPECT_EQ(trash_->folder(), supportFolder() + "/trash");
  EXPECT_EQ(fs::status(trash_->folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  writeFile(home_ / "file-not-folder", "x");
  EXPECT_EQ(run(TrashService::open(*backend_, opener_, time_, home_ / "file-not-folder")), nullptr);
}

TEST_F(TrashServiceTest, TrashKeepsMarksUnderAUuidNameAndRestorePutsTheFileBack) {
  writeFile(album("A") + "/Beach.JPG", "beach");
  const auto item = itemAt("a", album("A") + "/Beach.JPG", {"sea"}, true);
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  const auto outcome = run(
      trash_->trashAll({item}, {}, [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); }));
  ASSERT_EQ(outcome.trashed.size(), 1u);
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}}));
  EXPECT_FALSE(fs::exists(item.path));

  const auto records = run(trash_->list());
  ASSERT_EQ(records.size(), 1u);
  const TrashedItem& record = records[0];
  EXPECT_EQ(record.id, item.id);
  EXPECT_EQ(record.itemId, item.id);
  EXPECT_EQ(record.albumId, "a");
  EXPECT_EQ(record.originalPath, item.path);
  EXPECT_EQ(record.fileName, "Beach.JPG");
  EXPECT_EQ(record.sizeBytes, 5);
  EXPECT_EQ(record.tags, (std::vector<std::string>{"sea"}));
  EXPECT_TRUE(record.isFavorite);
  EXPECT_EQ(record.deletedAt, localtime::fromClock(time_.now()));
  const std::string name = fs::path(record.trashedPath).filename().string();
  ASSERT_TRUE(name.ends_with(".jpg"));
  EXPECT_TRUE(isCanonicalUuid(name.substr(0, name.size() - 4))) << name;
  EXPECT_EQ(readFile(record.trashedPath), "beach");

  // The album folder went meanwhile: the restore makes it again.
  fs::remove_all(album("A"));
  EXPECT_TRUE(run(trash_->restore(record)));
  EXPECT_EQ(readFile(item.path), "beach");
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_TRUE(run(trash_->list()).empty());
}

TEST_F(TrashServiceTest, SameItemTrashedTwiceGetsASecondRecord) {
  writeFile(album("A") + "/x.jpg", "one");
  const auto first = itemAt("a", album("A") + "/x.jpg");
  EXPECT_EQ(run(trash_->trash(first)), TrashOutcome::trashed);
  time_.advance(1500ms);
  writeFile(album("A") + "/x.jpg", "two");
  EXPECT_EQ(run(trash_->trash(first)), TrashOutcome::trashed);
  const auto records = run(trash_->list());
  ASSERT_EQ(records.size(), 2u);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time_.now().time_since_epoch()).count();
  EXPECT_EQ(records[0].id, first.id + "#" + std::to_string(ms));
  EXPECT_EQ(records[0].itemId, first.id);
  EXPECT_EQ(readFile(records[0].trashedPath), "two");
  EXPECT_EQ(records[1].id, first.id);
  EXPECT_EQ(readFile(records[1].trashedPath), "one");
}

TEST_F(TrashServiceTest, MissingFilesAreMissingAndAFailedMoveFallsBackToACheckedCopy) {
  writeFile(album("A") + "/a.jpg", "aaa");
  const auto gone = itemAt("a", album("A") + "/gone.jpg");
  const auto present = itemAt("a", album("A") + "/a.jpg");
  backend_->refuseMove = [&](const std::string& source) { return source == present.path; };
  const auto outcome = run(trash_->trashAll({gone, present}));
  ASSERT_EQ(outcome.missing.size(), 1u);
  EXPECT_EQ(outcome.missing[0].path, gone.path);
  ASSERT_EQ(outcome.trashed.size(), 1u);
  EXPECT_EQ(backend_->refusedMoves, 1u);
  EXPECT_FALSE(fs::exists(present.path));
  const auto records = run(trash_->list());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(readFile(records[0].trashedPath), "aaa");
}

TEST_F(TrashServiceTest, RestoreNeverOverwritesATakenPath) {
  writeFile(album("A") + "/x.jpg", "old");
  const auto item = itemAt("a", album("A") + "/x.jpg");
  ASSERT_EQ(run(trash_->trash(item)), TrashOutcome::trashed);
  const auto record = run(trash_->list()).at(0);
  writeFile(item.path, "newer");

  // Also when the move has to fall back to a copy.
  for (const bool refuseMoves : {false, true}) {
    SCOPED_TRACE(refuseMoves);
    backend_->refuseMove = [=](const std::string& source) { return refuseMoves && source == record.trashedPath; };
    EXPECT_FALSE(run(trash_->restore(record)));
    EXPECT_EQ(readFile(item.path), "newer");
    EXPECT_EQ(readFile(record.trashedPath), "old");
    EXPECT_EQ(run(trash_->list()).size(), 1u);
  }

  // A move that fails puts a whole copy in place before the trash copy goes.
  fs::remove(item.path);
  EXPECT_TRUE(run(trash_->restore(record)));
  EXPECT_EQ(readFile(item.path), "old");
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(album("A")), fs::directory_iterator()), 1);
}

TEST_F(TrashServiceTest, RestoreOfAVanishedCopyForgetsTheRecord) {
  writeFile(album("A") + "/x.jpg", "x");
  ASSERT_EQ(run(trash_->trash(itemAt("a", album("A") + "/x.jpg"))), TrashOutcome::trashed);
  const auto record = run(trash_->list()).at(0);
  fs::remove(record.trashedPath);
  EXPECT_FALSE(run(trash_->restore(record)));
  EXPECT_FALSE(fs::exists(record.originalPath));
  EXPECT_TRUE(run(trash_->list()).empty());
}

// A restore that put the file back and ended before it forgot the record:
// the next start lists nothing for it.
TEST_F(TrashServiceTest, ARestoreCutShortLeavesNoRecordAfterTheNextStart) {
  writeFile(album("A") + "/x.jpg", "x");
  ASSERT_EQ(run(trash_->trash(itemAt("a", album("A") + "/x.jpg"))), TrashOutcome::trashed);
  const auto record = run(trash_->list()).at(0);
  fs::rename(record.trashedPath, record.originalPath);
  run(trash_->purgeExpired());
  EXPECT_TRUE(run(trash_->list()).empty());
  EXPECT_EQ(readFile(record.originalPath), "x");
}

TEST_F(TrashServiceTest, PurgeAndEmptyEraseFilesAndRecords) {
  for (const char* name : {"a.jpg", "b.mp4", "c.png"}) writeFile(album("A") + "/" + name, name);
  const auto outcome = run(trash_->trashAll(
      {itemAt("a", album("A") + "/a.jpg"), itemAt("a", album("A") + "/b.mp4"), itemAt("a", album("A") + "/c.png")}));
  ASSERT_EQ(outcome.trashed.size(), 3u);
  auto records = run(trash_->list());
  EXPECT_TRUE(run(trash_->purge(records[0])));
  EXPECT_FALSE(fs::exists(records[0].trashedPath));
  // A record whose file vanished is purged too.
  fs::remove(records[1].trashedPath);
  EXPECT_EQ(run(trash_->empty()), 2);
  EXPECT_TRUE(run(trash_->list()).empty());
  EXPECT_TRUE(trashFiles().empty());
}

TEST_F(TrashServiceTest, ExpiryErasesOldRecordsAndKeepsFilesFoundWithoutARecord) {
  writeFile(album("A") + "/old.jpg", "old");
  ASSERT_EQ(run(trash_->trash(itemAt("a", album("A") + "/old.jpg"))), TrashOutcome::trashed);
  const auto oldRecord = run(trash_->list()).at(0);
  time_.advance(std::chrono::days(29) + 23h);
  writeFile(album("A") + "/new.jpg", "new");
  ASSERT_EQ(run(trash_->trash(itemAt("a", album("A") + "/new.jpg"))), TrashOutcome::trashed);

  // A photo in the trash without a record (left by an older version), last
  // modified long ago: kept, and listed from now on.
  const std::string stranded = trash_->folder() + "/stranded.jpg";
  writeFile(stranded, "s");
  const auto nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(time_.now().time_since_epoch()).count();
  for (const auto& r : run(trash_->list())) testing::setModifiedAt(r.trashedPath, nowSeconds - 48 * 3600);
  testing::setModifiedAt(stranded, nowSeconds - 400 * 24 * 3600);

  EXPECT_EQ(run(trash_->purgeExpired()), 0);
  EXPECT_EQ(readFile(stranded), "s");
  auto records = run(trash_->list());
  ASSERT_EQ(records.size(), 3u);
  const auto found =
      std::find_if(records.begin(), records.end(), [&](const TrashedItem& r) { return r.trashedPath == stranded; });
  ASSERT_NE(found, records.end());
  EXPECT_EQ(found->fileName, "stranded.jpg");
  EXPECT_EQ(found->originalPath, "");
  EXPECT_EQ(found->deletedAt, localtime::fromClock(time_.now()));
  // Nowhere to put it back: the restore changes nothing.
  EXPECT_FALSE(run(trash_->restore(*found)));
  EXPECT_EQ(readFile(stranded), "s");

  // An hour on, the old record has had its 30 days; the found one has 30
  // days from when it was found.
  time_.advance(1h);
  EXPECT_EQ(run(trash_->purgeExpired()), 1);
  EXPECT_FALSE(fs::exists(oldRecord.trashedPath));
  EXPECT_EQ(run(trash_->list()).size(), 2u);
  time_.advance(std::chrono::days(30));
  EXPECT_EQ(run(trash_->purgeExpired()), 2);
  EXPECT_TRUE(trashFiles().empty());
}

TEST_F(TrashServiceTest, StagingFilesLeftInTheTrashByAnEarlierRunAreSwept) {
  const auto secondsNow =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string left = trash_->folder() + "/.x.lumarex-copy-tmp.jpg";
  const std::string current = trash_->folder() + "/.y.lumarex-copy-tmp.jpg";
  writeFile(left, "old");
  testing::setModifiedAt(left, secondsNow - 3600);
  writeFile(current, "now");
  testing::setModifiedAt(current, secondsNow + 1);
  run(trash_->reconcile());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(current));
  EXPECT_TRUE(run(trash_->list()).empty());
}

TEST_F(TrashServiceTest, ADeleteCutShortIsSettledByWhereTheFileIs) {
  // Each case: where the photo's bytes lie when the delete was cut short
  // after writing its pending record.
  struct Case {
    const char* name;
    const char* inAlbum;  // nullptr: no file at the former path
    const char* inTrash;
    bool listed;  // the record is kept as an ordinary one
    bool trashCopyKept;
  };
  const Case cases[] = {
      {"before the move", "photo", nullptr, false, false},
      {"after the move", nullptr, "photo", true, true},
      {"after a copy, before the source went", "photo", "photo", false, false},
      {"another file took the former path", "other", "photo", true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = album("A") + "/p" + std::to_string(++n) + ".jpg";
    const std::string trashed = trash_->folder() + "/" + std::to_string(n) + ".jpg";
    if (c.inAlbum) writeFile(original, c.inAlbum);
    if (c.inTrash) writeFile(trashed, c.inTrash);
    TrashedItem pending;
    pending.id = "a/p" + std::to_string(n);
    pending.originalPath = original;
    pending.trashedPath = trashed;
    pending.fileName = fs::path(original).filename().string();
    pending.pending = true;
    run(trash_->records().record(pending));
    EXPECT_TRUE(run(trash_->list()).empty()) << "a pending record is not listed";

    run(trash_->reconcile());
    const auto records = run(trash_->list());
    EXPECT_EQ(records.size(), c.listed ? 1u : 0u);
    EXPECT_EQ(run(trash_->records().all()).size(), c.listed ? 1u : 0u) << "no pending record is left";
    if (c.listed) {
      EXPECT_FALSE(records.at(0).pending);
      EXPECT_EQ(records.at(0).originalPath, original);
    }
    EXPECT_EQ(fs::exists(trashed), c.trashCopyKept);
    if (c.inAlbum) EXPECT_EQ(readFile(original), c.inAlbum);
    if (c.trashCopyKept) EXPECT_EQ(readFile(trashed), c.inTrash);
    for (const auto& r : records) run(trash_->purge(r));
  }
}

// --- Across file systems and in folders the user may not write: in a
// child process with its own mount namespace or user id. ---

bool runChild(const std::string& childTest, const std::string& folder, std::vector<std::string> wrapper = {}) {
  return testing::runTestInChild(childTest, kChildVariable, folder, std::move(wrapper));
}

const char* childFolder() {
  return std::getenv(kChildVariable);
}

class TrashChild : public TrashServiceTest {};

TEST_F(TrashChild, AlbumOnTmpfs) {
  if (!childFolder()) GTEST_SKIP() << "runs inside TrashAcrossFileSystems.MovesAndRestoresByCheckedCopy";
  fs::create_directories(album("T"));
  ASSERT_EQ(::mount("tmpfs", album("T").c_str(), "tmpfs", 0, "size=8m"), 0) << strerror(errno);
  const std::string bytes(200000, 'p');
  writeFile(album("T") + "/p.jpg", bytes);
  const auto item = itemAt("t", album("T") + "/p.jpg", {"far"});
  ASSERT_EQ(run(trash_->trash(item)), TrashOutcome::trashed);
  EXPECT_FALSE(fs::exists(item.path));
  const auto record = run(trash_->list()).at(0);
  EXPECT_EQ(readFile(record.trashedPath), bytes);
  EXPECT_EQ(record.tags, (std::vector<std::string>{"far"}));

  EXPECT_TRUE(run(trash_->restore(record)));
  EXPECT_EQ(readFile(item.path), bytes);
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(album("T")), fs::directory_iterator()), 1);
  ::umount(album("T").c_str());
}

TEST(TrashAcrossFileSystems, MovesAndRestoresByCheckedCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a private mount namespace (root)";
  EXPECT_TRUE(runChild("TrashChild.AlbumOnTmpfs", "tmpfs", {"unshare", "-m", "--propagation", "private"}));
}

TEST_F(TrashChild, ReadOnlyAlbumKeepsItsFile) {
  if (!childFolder()) GTEST_SKIP() << "runs inside TrashPermissions.FileThatCannotLeaveItsAlbumFails";
  ASSERT_NE(::geteuid(), 0u);
  writeFile(album("L") + "/x.jpg", "x");
  fs::permissions(album("L"), fs::perms::owner_write, fs::perm_options::remove);
  const auto item = itemAt("l", album("L") + "/x.jpg");
  std::vector<std::string> asked;
  const auto consent = [&](std::vector<std::string> paths) -> Task<std::set<std::string>> {
    asked = paths;
    co_return std::set<std::string>{};
  };
  EXPECT_EQ(run(trash_->trash(item, consent)), TrashOutcome::failed);
  EXPECT_EQ(asked, (std::vector<std::string>{item.path}));
  EXPECT_EQ(readFile(item.path), "x");
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_TRUE(run(trash_->list()).empty());
  fs::permissions(album("L"), fs::perms::owner_write, fs::perm_options::add);
}

TEST(TrashPermissions, FileThatCannotLeaveItsAlbumFails) {
  std::vector<std::string> wrapper;
  if (::geteuid() == 0) wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  EXPECT_TRUE(runChild("TrashChild.ReadOnlyAlbumKeepsItsFile", "unprivileged", wrapper));
}

// No file may grow in this process from here on: the trash record's append
// fails as on a full disk, after the file already went into the trash.
TEST_F(TrashChild, FileWhoseRecordCannotBeWrittenGoesBack) {
  if (!childFolder()) GTEST_SKIP() << "runs inside TrashRecords.FileWhoseRecordCannotBeWrittenGoesBack";
  writeFile(album("A") + "/p.jpg", "photo");
  const auto item = itemAt("a", album("A") + "/p.jpg", {"kept"});
  ASSERT_NE(std::signal(SIGXFSZ, SIG_IGN), SIG_ERR);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  limit.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

  EXPECT_EQ(run(trash_->trash(item)), TrashOutcome::failed);
  EXPECT_EQ(readFile(item.path), "photo");
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_TRUE(run(trash_->list()).empty());
}

TEST(TrashRecords, FileWhoseRecordCannotBeWrittenGoesBack) {
  EXPECT_TRUE(runChild("TrashChild.FileWhoseRecordCannotBeWrittenGoesBack", "no-growth"));
}

// Confirming the record fails (the disk fills after the move) and so does
// the move back: the delete is reported as failed, the photo stays in the
// trash, and the next start lists it there with where it came from.
TEST_F(TrashChild, FileThatCanNeitherBeRecordedNorGoBackStaysListed) {
  if (!childFolder()) GTEST_SKIP() << "runs inside TrashRecords.FileThatCanNeitherBeRecordedNorGoBackStaysListed";
  writeFile(album("A") + "/p.jpg", "photo");
  const auto item = itemAt("a", album("A") + "/p.jpg");
  ASSERT_NE(std::signal(SIGXFSZ, SIG_IGN), SIG_ERR);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit unlimited = limit;
  backend_->onFileStep = [&](std::string_view step) {
    if (step != "moved") return;
    limit.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  };
  backend_->refuseMove = [&](const std::string& source) { return source.starts_with(trash_->folder()); };

  EXPECT_EQ(run(trash_->trash(item)), TrashOutcome::failed);
  EXPECT_FALSE(fs::exists(item.path));
  ASSERT_EQ(trashFiles().size(), 1u);
  EXPECT_EQ(readFile(trashFiles()[0]), "photo");

  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  backend_->onFileStep = nullptr;
  auto restarted = run(TrashService::open(*backend_, opener_, time_, supportFolder()));
  run(restarted->purgeExpired());
  const auto records = run(restarted->list());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].originalPath, item.path);
  EXPECT_EQ(readFile(records[0].trashedPath), "photo");
}

TEST(TrashRecords, FileThatCanNeitherBeRecordedNorGoBackStaysListed) {
  EXPECT_TRUE(runChild("TrashChild.FileThatCanNeitherBeRecordedNorGoBackStaysListed", "no-growth"));
}

// The same with real failures in one run: once the file lies in the trash no
// file may grow (the record cannot be confirmed) and its album folder takes
// nothing back (made read-only). The delete answers failed, and the copy,
// known to its record, outlives the next day's expiry and can be restored.
TEST_F(TrashChild, StrandedCopyOutlivesTheNextDaysExpiry) {
  if (!childFolder()) GTEST_SKIP() << "runs inside TrashRecords.StrandedCopyOutlivesTheNextDaysExpiry";
  ASSERT_NE(::geteuid(), 0u);
  writeFile(album("A") + "/p.jpg", "photo");
  const auto item = itemAt("a", album("A") + "/p.jpg");
  ASSERT_NE(std::signal(SIGXFSZ, SIG_IGN), SIG_ERR);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit unlimited = limit;
  backend_->onFileStep = [&](std::string_view step) {
    if (step != "moved") return;
    fs::permissions(album("A"), fs::perms::owner_write, fs::perm_options::remove);
    limit.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  };

  EXPECT_EQ(run(trash_->trash(item)), TrashOutcome::failed);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  backend_->onFileStep = nullptr;
  fs::permissions(album("A"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(fs::exists(item.path));
  ASSERT_EQ(trashFiles().size(), 1u);
  const std::string copy = trashFiles()[0];

  time_.advance(std::chrono::days(1) + 1h);
  EXPECT_EQ(run(trash_->purgeExpired()), 0);
  EXPECT_EQ(readFile(copy), "photo");
  const auto records = run(trash_->list());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].trashedPath, copy);
  EXPECT_EQ(records[0].originalPath, item.path);
  EXPECT_TRUE(run(trash_->restore(records[0])));
  EXPECT_EQ(readFile(item.path), "photo");
}

TEST(TrashRecords, StrandedCopyOutlivesTheNextDaysExpiry) {
  std::vector<std::string> wrapper;
  if (::geteuid() == 0) wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  EXPECT_TRUE(runChild("TrashChild.StrandedCopyOutlivesTheNextDaysExpiry", "stranded", wrapper));
}

// --- Killed part way: a child process deletes photos and is killed at its
// k-th file step; the next start must find each photo in exactly one
// place, whole: in its album, or in the trash with a listed record. ---

constexpr const char* kKillVariable = "LUMAREX_TRASH_KILL";
constexpr const char* kKillTableVariable = "LUMAREX_TRASH_KILL_TABLE";

std::string photoBytes(int i) {
  return "photo " + std::to_string(i) + std::string(4096 * i, static_cast<char>('a' + i % 26));
}

// The trash of a library in `root` ("albums", "support") as one run of the
// app makes it.
struct TrashRun {
  explicit TrashRun(const fs::path& root, storage_files::DiskStepHook onDiskStep = {}) {
    opener.rootAt((root / "support").string());
    IoAlbumStorageBackend::Options options;
    options.supportDirectory = (root / "support").string();
    options.onDiskStep = std::move(onDiskStep);
    backend = std::make_unique<testing::CountingBackend>(options);
    trash = runUntilComplete(TrashService::open(*backend, opener, time, root / "support"));
  }

  AppInstanceLock lock;
  AppBoxOpener opener{lock};
  ManualTime time;
  std::unique_ptr<testing::CountingBackend> backend;
  std::unique_ptr<TrashService> trash;
};

using testing::ChildEnd;

ChildEnd runKilledChild(const std::string& value) {
  return testing::runKillableTestInChild("TrashKillChild.DeletesUntilKilled", kKillVariable, value);
}

// "<root>|<move or copy>|<photos>|<k>"
TEST(TrashKillChild, DeletesUntilKilled) {
  const char* value = std::getenv(kKillVariable);
  if (!value) GTEST_SKIP() << "runs inside the TrashKills tables";
  std::vector<std::string> fields;
  for (std::string text = value;;) {
    const auto bar = text.find('|');
    fields.push_back(text.substr(0, bar));
    if (bar == std::string::npos) break;
    text = text.substr(bar + 1);
  }
  ASSERT_EQ(fields.size(), 4u);
  const fs::path root = fields[0];
  const bool copies = fields[1] == "copy";
  const int photos = std::stoi(fields[2]);
  const int killAt = std::stoi(fields[3]);
  std::atomic<int> steps = 0;
  const auto step = [&](std::string_view) {
    if (++steps == killAt) ::kill(::getpid(), SIGKILL);
  };
  TrashRun app(root, step);
  ASSERT_TRUE(app.trash);
  app.backend->onFileStep = step;
  // Moves refused: each photo goes by the copy the trash falls back on.
  if (copies) app.backend->refuseMove = [](const std::string&) { return true; };
  std::vector<AlbumMediaItem> items;
  for (int i = 1; i <= photos; ++i) {
    AlbumMediaItem item;
    item.albumId = "a";
    item.fileName = std::to_string(i) + ".jpg";
    item.relativePath = item.fileName;
    item.path = (root / "albums/A" / item.fileName).string();
    item.id = albumMediaItemId("a", item.relativePath);
    items.push_back(item);
  }
  const auto outcome = runUntilComplete(app.trash->trashAll(items));
  EXPECT_EQ(outcome.trashed.size(), static_cast<std::size_t>(photos));
}

struct KillTable {
  // "move": renames (or, with album A on a file system of its own, moves
  // by checked copy); "copy": moves refused, so the trash's copy fallback.
  std::string mode;
  bool acrossFileSystems;
  // Enough photos for at least 20 steps to be killed at.
  int photos;
};

// Kills a delete of the table's photos at its 1st, 2nd, … step until a run
// gets through; the next start must find each photo exactly once, whole,
// in its album or listed in the trash.
void runKillTable(const fs::path& scratch, const KillTable& table) {
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE(table.mode + (table.acrossFileSystems ? " across file systems" : "") + ", killed at step " +
                 std::to_string(k));
    const fs::path root = scratch / (table.mode + std::to_string(k));
    fs::create_directories(root / "albums/A");
    if (table.acrossFileSystems)
      ASSERT_EQ(::mount("tmpfs", (root / "albums/A").c_str(), "tmpfs", 0, "size=16m"), 0) << strerror(errno);
    // Photos last changed two days ago: an unrecorded copy of one in the
    // trash would be old enough to count as stale.
    const auto twoDaysAgo =
        std::chrono::duration_cast<std::chrono::seconds>(ManualTime().now().time_since_epoch()).count() - 48 * 3600;
    for (int i = 1; i <= table.photos; ++i) {
      const std::string path = (root / "albums/A" / (std::to_string(i) + ".jpg")).string();
      writeFile(path, photoBytes(i));
      testing::setModifiedAt(path, twoDaysAgo);
    }
    fs::create_directories(root / "support");
    const auto end =
        runKilledChild(root.string() + "|" + table.mode + "|" + std::to_string(table.photos) + "|" + std::to_string(k));
    ASSERT_NE(end, ChildEnd::failed);

    // The next start, a day later, as the albums' first load runs it.
    TrashRun next(root);
    next.time.advance(25h);
    runUntilComplete(next.trash->purgeExpired());
    const auto records = runUntilComplete(next.trash->list());
    EXPECT_EQ(runUntilComplete(next.trash->records().all()).size(), records.size()) << "pending records left";
    std::size_t trashFiles = 0;
    for (const auto& entry : fs::directory_iterator(next.trash->folder())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
      ++trashFiles;
    }
    EXPECT_EQ(trashFiles, records.size()) << "every file in the trash is listed";
    for (const auto& entry : fs::directory_iterator(root / "albums/A"))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
    for (int i = 1; i <= table.photos; ++i) {
      const std::string path = (root / "albums/A" / (std::to_string(i) + ".jpg")).string();
      int places = fs::exists(path) && readFile(path) == photoBytes(i) ? 1 : 0;
      for (const auto& r : records) {
        if (fs::exists(r.trashedPath) && readFile(r.trashedPath) == photoBytes(i)) {
          ++places;
          EXPECT_EQ(r.originalPath, path);
        }
      }
      EXPECT_EQ(places, 1) << "photo " << i;
    }
    if (table.acrossFileSystems) ::umount((root / "albums/A").c_str());
    if (end == ChildEnd::finished) break;
    ++kills;
  }
  EXPECT_GE(kills, 20) << "too few steps to kill at";
}

TEST(TrashKills, EveryPhotoEndsInExactlyOnePlace) {
  TempFolder scratch;
  // Two steps a photo by move (before, after), three by copy (the refused
  // move, the copy, the delete).
  runKillTable(scratch.path(), {"move", false, 10});
  runKillTable(scratch.path(), {"copy", false, 7});
}

// Run in a child with a mount namespace of its own, where album A is a
// tmpfs: each photo goes by checked copy (six steps).
TEST(TrashKillTable, AcrossFileSystems) {
  if (!std::getenv(kKillTableVariable)) GTEST_SKIP() << "runs inside TrashKills.AcrossFileSystemsToo";
  TempFolder scratch;
  runKillTable(scratch.path(), {"move", true, 4});
}

TEST(TrashKills, AcrossFileSystemsToo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a private mount namespace (root)";
  EXPECT_TRUE(testing::runTestInChild("TrashKillTable.AcrossFileSystems", kKillTableVariable, "1",
                                      {"unshare", "-m", "--propagation", "private"}));
}

}  // namespace
}  // namespace lumarex
