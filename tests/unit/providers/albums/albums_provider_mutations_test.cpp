/*
 * Runs the changes the albums state makes to albums and media files, and checks what each one
 * leaves behind: files on disk, marks in tags_, the trash, notifications and the calls recorded by
 * the hooks. Items are read straight from the repository through itemOf, so fetching them does not
 * go through the provider under test. Tests take notifications_ or the length of the scan log
 * first, run a task to its end and look at the difference. A mutation that runs notifies at its
 * start and its end, also when it fails, while one refused for a read-only album notifies nobody.
 */
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "core/task_scope.hpp"
#include "repositories/media_location_repository.hpp"
#include "unit/providers/albums/albums_provider_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumsProviderTest;
using testing::waitFor;
using testing::writeFile;
namespace fs = std::filesystem;

class AlbumsProviderMutationTest : public AlbumsProviderTest {
 protected:
  // Each album starts with one seed.jpg. Shared is made read-only in the store, by being shared
  // without the right to edit media, and the load afterwards lets the provider see that.
  void SetUp() override {
    AlbumsProviderTest::SetUp();
    trip_ = makeAlbum("Trip");
    party_ = makeAlbum("Party");
    shared_ = makeAlbum("Shared");
    run(repository_->updateAlbumById(shared_.id, [](const Album& album) {
      Album changed = album;
      changed.shared = true;
      changed.canEditMedia = false;
      return changed;
    }));
    run(provider_->load());
  }

  // Answers a copy of the item, which keeps its path and id after the file is moved or deleted.
  // When no file has that name the test is marked as failed but goes on with an empty item.
  AlbumMediaItem itemOf(const Album& album, const std::string& fileName) {
    for (auto& item : run(repository_->loadAlbumMedia(album.id))) {
      if (item.fileName == fileName) return item;
    }
    ADD_FAILURE() << "no " << fileName;
    return {};
  }

  // Copies from when the albums were made: shared_ lacks the flags set in SetUp, and trip_ keeps
  // its first name after a rename. Ask the provider by id for the present state.
  Album trip_, party_, shared_;
};

// A change to one album scans that album's folder again and no other
// album's, and the listeners learn which album it was.
TEST_F(AlbumsProviderMutationTest, AMutationOfOneAlbumRescansOnlyThatAlbum) {
  // The scan log grows at its end, so its length before a change marks where that change's scans
  // begin. An index is kept because an iterator could become invalid as the log grows.
  const auto scannedSince = [&](std::size_t from) {
    return std::vector<std::string>(backend_->scannedFolders.begin() + static_cast<std::ptrdiff_t>(from),
                                    backend_->scannedFolders.end());
  };
  std::size_t from = backend_->scannedFolders.size();
  run(provider_->toggleFavorite(party_.id));
  // This sets no lower limit: a change that scans nothing passes, a scan of another album's folder
  // does not.
  for (const auto& folder : scannedSince(from)) EXPECT_EQ(folder, album("Party"));
  EXPECT_EQ(provider_->changedAlbumIds(), std::optional(std::set<std::string>{party_.id}));

  from = backend_->scannedFolders.size();
  run(provider_->renameAlbum(trip_.id, "Journey"));
  const auto renamed = scannedSince(from);
  EXPECT_FALSE(renamed.empty());
  // A rename may scan the folder under both its old and its new name, and both belong to the same
  // album.
  for (const auto& folder : renamed) EXPECT_TRUE(folder == album("Trip") || folder == album("Journey")) << folder;
  // The id stays the same although name and folder changed, so listeners can still match the
  // album.
  EXPECT_EQ(provider_->changedAlbumIds(), std::optional(std::set<std::string>{trip_.id}));

  from = backend_->scannedFolders.size();
  run(provider_->deleteAlbum(trip_.id));
  // The rename above moved the folder, so the delete has to work on Journey and no longer on Trip.
  for (const auto& folder : scannedSince(from)) EXPECT_EQ(folder, album("Journey"));
  EXPECT_EQ(provider_->changedAlbumIds(), std::optional(std::set<std::string>{trip_.id}));
  EXPECT_FALSE(provider_->albumById(trip_.id));
  EXPECT_EQ(provider_->albums().size(), 2u);

  // A full reload still reads every folder, and says so.
  from = backend_->scannedFolders.size();
  run(provider_->reload());
  // Party and Shared are left of the three albums, and each is scanned once.
  EXPECT_EQ(scannedSince(from).size(), 2u);
  // No value means that the whole list may have changed; a set of ids names the albums to refresh.
  EXPECT_EQ(provider_->changedAlbumIds(), std::nullopt);
}

// Each other change of one album, as the albums state makes it: only the
// folders of the albums it names are scanned again, and the listeners
// learn those ids. A purge changes the whole list and says so.
struct OneAlbumChange {
  const char* name;
  // Runs the change; answers the albums it is about.
  std::function<std::set<std::string>()> run;
};

TEST_F(AlbumsProviderMutationTest, EveryChangeOfOneAlbumRefreshesOnlyThatAlbum) {
  const ImportedAsset asset{"new.jpg", std::nullopt, std::string("new")};
  // The changes run in this order on the same provider, each on the state the one before left.
  // Those that make an album learn its id from the result, which is why the callbacks answer the
  // ids instead of listing them up front.
  const OneAlbumChange changes[] = {
      {"pin", [&] { return std::set{run(provider_->togglePinned(party_.id)).id}; }},
      {"cover", [&] { return std::set{run(provider_->setAlbumCoverImage(party_.id, album("Party/seed.jpg"))).id}; }},
      {"import into the album", [&] { return std::set{run(provider_->importFiles({asset}, party_.id)).album.id}; }},
      {"import into a new album",
       [&] { return std::set{run(provider_->importFiles({asset}, "", "Imports")).album.id}; }},
      {"new empty album", [&] { return std::set{run(provider_->createEmptyAlbum("Fresh")).album.id}; }},
      {"cover the album view chose",
       [&] {
         // The id is given by hand here, as the result of this call is not used.
         run(provider_->updateAlbumAutoPreview(party_.id, album("Party/seed.jpg"), std::nullopt));
         return std::set{party_.id};
       }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    const std::size_t from = backend_->scannedFolders.size();
    const std::set<std::string> about = change.run();
    EXPECT_EQ(about.size(), 1u);
    EXPECT_EQ(provider_->changedAlbumIds(), std::optional(about));
    // Looked up after the change, since an album just created has no folder to compare with
    // before. The assertion guards the dereferences in the loop.
    const auto touched = provider_->albumById(*about.begin());
    ASSERT_TRUE(touched && touched->directoryPath);
    for (auto it = backend_->scannedFolders.begin() + static_cast<std::ptrdiff_t>(from);
         it != backend_->scannedFolders.end(); ++it)
      EXPECT_EQ(*it, *touched->directoryPath);
  }
  run(provider_->purgeLocalData());
  EXPECT_EQ(provider_->changedAlbumIds(), std::nullopt);
  EXPECT_TRUE(provider_->albums().empty());
}

// Every mutation refused for a read-only album throws before busy is set:
// nobody is notified and the file stays.
TEST_F(AlbumsProviderMutationTest, ReadOnlySharedAlbumsRefuseEachMutation) {
  const AlbumMediaItem item = itemOf(shared_, "seed.jpg");
  // These lambdas are coroutines that reach their captures through the closure object, so the
  // closure must outlive the task. The vector keeps them all alive until the loop is done.
  const std::vector<std::pair<const char*, std::function<Task<void>()>>> mutations = {
      {"move", [&]() -> Task<void> { co_await provider_->moveMediaItemToAlbum(item, trip_.id); }},
      {"delete", [&]() -> Task<void> { co_await provider_->deleteMediaItem(item); }},
      {"resize", [&]() -> Task<void> { co_await provider_->resizeMediaItem(item, 10, 10, false); }},
      {"crop", [&]() -> Task<void> { co_await provider_->cropMediaItem(item, 0, 0, 1, 1, false); }},
      {"transform",
       [&]() -> Task<void> { co_await provider_->transformMediaItem(item, MediaTransform::rotateLeft, false); }},
  };
  for (const auto& [name, mutation] : mutations) {
    SCOPED_TRACE(name);
    const int before = notifications_;
    try {
      run(mutation());
      ADD_FAILURE() << "not refused";
    } catch (const ReadOnlySharedAlbumException& e) {
      // The exception names the album that refused, both as a value and in its text.
      EXPECT_EQ(e.albumId(), shared_.id);
      EXPECT_EQ(std::string(e.what()), "ReadOnlySharedAlbumException(" + shared_.id + ")");
    }
    EXPECT_EQ(notifications_, before);
    EXPECT_FALSE(provider_->busy());
  }
  EXPECT_TRUE(fs::exists(item.path));
  // No refused mutation may ask for a sync either; the list has to be empty here for the
  // comparison after the copy to hold.
  EXPECT_TRUE(recorded_.reasons.empty());
  // Copying out of a read-only album is allowed.
  run(provider_->copyMediaItemToAlbum(item, trip_.id));
  EXPECT_EQ(recorded_.reasons, std::vector<std::string>{"local-media-copied"});
}

TEST_F(AlbumsProviderMutationTest, BulkDeleteReportsRefusedItemsLastAndNotifiesOnlyForTheRest) {
  const AlbumMediaItem refused = itemOf(shared_, "seed.jpg");
  int before = notifications_;
  auto outcome = run(provider_->deleteMediaItems({refused}));
  EXPECT_TRUE(outcome.succeeded.empty());
  ASSERT_EQ(outcome.failed.size(), 1u);
  EXPECT_EQ(notifications_, before) << "no mutation ran";

  const AlbumMediaItem mine = itemOf(trip_, "seed.jpg");
  run(tags_.setItemTags(mine.id, {"beach"}));
  before = notifications_;
  // The refused item comes first in the request, yet it does not stop the delete of the one after
  // it.
  outcome = run(provider_->deleteMediaItems({refused, mine}));
  EXPECT_EQ(notifications_ - before, 2) << "one mutation: start and end";
  ASSERT_EQ(outcome.succeeded.size(), 1u);
  EXPECT_EQ(outcome.succeeded[0].id, mine.id);
  ASSERT_EQ(outcome.failed.size(), 1u);
  EXPECT_EQ(outcome.failed[0].id, refused.id);
  EXPECT_FALSE(fs::exists(mine.path));
  EXPECT_TRUE(fs::exists(refused.path));
  EXPECT_EQ(recorded_.reasons, std::vector<std::string>{"local-media-deleted"});
  // The file went into the trash with its tag, and its marks were forgotten.
  auto trash = run(provider_->loadTrash());
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0].tags, std::vector<std::string>{"beach"});
  EXPECT_TRUE(run(tags_.allItemTags()).empty());
  // The count comes from the provider without another load, so the delete itself must have
  // refreshed the album.
  EXPECT_EQ(provider_->albumById(trip_.id)->itemCount, 0);
}

TEST_F(AlbumsProviderMutationTest, MovedItemKeepsItsMarksUnderItsNewIdAndReportsTheMove) {
  const AlbumMediaItem item = itemOf(trip_, "seed.jpg");
  writeFile(album("Trip") + "/b.jpg");
  // Read after the file was written, because itemOf finds what the repository lists at that
  // moment.
  const AlbumMediaItem other = itemOf(trip_, "b.jpg");
  run(tags_.setItemTags(item.id, {"beach"}));
  run(tags_.setItemFavorite(item.id, true));
  const int before = notifications_;
  auto outcome = run(provider_->moveMediaItemsToAlbum({item, other}, {}, party_.id));
  // Two items moved in one call count as one mutation, with one notification at the start and one
  // at the end.
  EXPECT_EQ(notifications_ - before, 2);
  ASSERT_EQ(outcome.succeeded.size(), 2u);
  // Party already holds a seed.jpg: the moved file takes a free name, and
  // its marks follow to that name.
  const std::string newPath = recorded_.moves.at(0).first.at(item.path);
  // The new id is built from the path the hook reported, so the test does not depend on how the
  // free name is chosen.
  const std::string newId = party_.id + "::" + fs::path(newPath).filename().string();
  EXPECT_NE(newId, party_.id + "::seed.jpg");
  EXPECT_EQ(run(tags_.getTagsForItems({newId})).at(newId), std::vector<std::string>{"beach"});
  EXPECT_TRUE(run(tags_.isItemFavorite(newId)));
  // The mark must leave the old id, or it would stay behind for an item that no longer exists.
  EXPECT_FALSE(run(tags_.isItemFavorite(item.id)));
  EXPECT_EQ(recorded_.moves.at(0).second, party_.id);
  EXPECT_EQ(recorded_.reasons, std::vector<std::string>{"local-media-moved"});
}

// The album view starts a move and closes before it ends: the move still
// ends as it would have, its files in place, its marks carried, the sync
// engine told, and the state no longer busy.
TEST_F(AlbumsProviderMutationTest, AScreenThatStopsWaitingLeavesTheMoveToFinish) {
  const AlbumMediaItem item = itemOf(trip_, "seed.jpg");
  writeFile(album("Trip") + "/b.jpg");
  const AlbumMediaItem other = itemOf(trip_, "b.jpg");
  run(tags_.setItemTags(other.id, {"beach"}));
  bool heard = false;
  {
    // Stands for the album view. It is destroyed at the end of this block while the move is still
    // under way.
    TaskScope screen;
    // The lambda captures nothing because its closure is gone once this statement ends, while the
    // coroutine runs on. Its parameters live in the coroutine itself, and the two references point
    // to objects that outlast the block.
    screen.start(
        [](AlbumsProvider& albums, std::vector<AlbumMediaItem> items, std::string target, bool& heard) -> Task<void> {
          co_await albums.moveMediaItemsToAlbum(std::move(items), {}, std::move(target));
          heard = true;
        }(*provider_, {item, other}, party_.id, heard));
    // Expected straight after the start, with no wait in between: the state is busy before the
    // move first pauses.
    EXPECT_TRUE(provider_->busy());
  }
  // Waits on the provider, as the scope that started the move is gone and nothing else tells when
  // it ends.
  ASSERT_TRUE(waitFor([&] { return !provider_->busy(); }));
  // The move finished, but the coroutine waiting for it was dropped with the scope and never
  // reached the line after its co_await.
  EXPECT_FALSE(heard);
  EXPECT_FALSE(fs::exists(item.path));
  EXPECT_FALSE(fs::exists(other.path));
  EXPECT_TRUE(fs::exists(album("Party") + "/b.jpg"));
  EXPECT_EQ(recorded_.reasons, std::vector<std::string>{"local-media-moved"});
  ASSERT_EQ(recorded_.moves.size(), 1u);
  // Both files are reported in a single call of the hook, as two entries of one map.
  EXPECT_EQ(recorded_.moves[0].first.size(), 2u);
  const std::string newId = party_.id + "::b.jpg";
  EXPECT_EQ(run(tags_.getTagsForItems({newId})).at(newId), std::vector<std::string>{"beach"});
  // Party had its own seed.jpg and gained two files: 1 + 2 = 3.
  EXPECT_EQ(provider_->albumById(party_.id)->itemCount, 3);
}

TEST_F(AlbumsProviderMutationTest, FailingMutationClearsBusyNotifiesAndAsksForNoSync) {
  const int before = notifications_;
  EXPECT_ANY_THROW(run(provider_->importFolder(home_ / "no-such-folder")));
  EXPECT_FALSE(provider_->busy());
  // Unlike a refusal, this failure comes after busy was set, so listeners hear of the start and
  // must hear of the end to see busy cleared.
  EXPECT_EQ(notifications_ - before, 2);
  EXPECT_TRUE(recorded_.reasons.empty());
}

TEST_F(AlbumsProviderMutationTest, RenameReportsAFolderMoveOnlyWhenTheFolderMoved) {
  run(provider_->renameAlbum(trip_.id, "Holiday"));
  ASSERT_EQ(recorded_.folderMoves.size(), 1u);
  EXPECT_EQ(recorded_.folderMoves[0], (std::vector<std::string>{trip_.id, album("Trip"), album("Holiday")}));
  run(provider_->togglePinned(trip_.id));
  EXPECT_EQ(recorded_.reasons, (std::vector<std::string>{"local-album-renamed", "local-album-updated"}));
  // Pinning is reported as an update but moves no folder, so the count stays at the one from the
  // rename.
  EXPECT_EQ(recorded_.folderMoves.size(), 1u);
}

TEST_F(AlbumsProviderMutationTest, FileVanishedBeforeADeleteCountsAsDoneAndLosesItsMarks) {
  const AlbumMediaItem item = itemOf(trip_, "seed.jpg");
  run(tags_.setItemFavorite(item.id, true));
  // Removed behind the provider's back; the item still carries the path and id that the delete
  // works with.
  fs::remove(item.path);
  run(provider_->deleteMediaItem(item));
  EXPECT_FALSE(run(tags_.isItemFavorite(item.id)));
  EXPECT_EQ(recorded_.reasons, std::vector<std::string>{"local-media-deleted"});
}

TEST_F(AlbumsProviderMutationTest, RestoreBringsTheFileAndItsMarksBackAndRefusesATakenPath) {
  const AlbumMediaItem item = itemOf(trip_, "seed.jpg");
  run(tags_.setItemTags(item.id, {"beach"}));
  run(provider_->deleteMediaItem(item));
  auto trash = run(provider_->loadTrash());
  ASSERT_EQ(trash.size(), 1u);

  // The former path is taken: nothing comes back and nobody is told.
  writeFile(item.path, "newer");
  // The delete above recorded its own reason, which would hide whether the refused restore adds
  // one.
  recorded_.reasons.clear();
  EXPECT_FALSE(run(provider_->restoreFromTrash(trash[0])));
  // The delete took the marks away, and a refused restore must not bring them back for the newer
  // file at that path.
  EXPECT_TRUE(run(tags_.allItemTags()).empty());
  EXPECT_TRUE(recorded_.reasons.empty());

  fs::remove(item.path);
  // The same trash entry is used again: the refusal must have left it in the trash for this to
  // succeed.
  EXPECT_TRUE(run(provider_->restoreFromTrash(trash[0])));
  EXPECT_TRUE(fs::exists(item.path));
  EXPECT_EQ(run(tags_.getTagsForItems({item.id})).at(item.id), std::vector<std::string>{"beach"});
  EXPECT_EQ(recorded_.restoredFiles, std::vector<std::string>{item.path});
  EXPECT_EQ(recorded_.reasons, std::vector<std::string>{"local-media-restored"});
}

TEST_F(AlbumsProviderMutationTest, FileTrashedForSyncInASubfolderKeepsItsMarks) {
  writeFile(album("Trip") + "/sub/x.jpg");
  // For a file in a subfolder the id holds the path below the album folder, not just the file
  // name.
  const std::string itemId = trip_.id + "::sub/x.jpg";
  run(tags_.setItemTags(itemId, {"hike"}));
  run(tags_.setItemFavorite(itemId, true));
  EXPECT_EQ(run(provider_->trashFileForSync(album("Trip") + "/sub/x.jpg", trip_.id)), TrashOutcome::trashed);
  EXPECT_TRUE(run(tags_.allItemTags()).empty());
  auto trash = run(provider_->loadTrash());
  ASSERT_EQ(trash.size(), 1u);
  // The trash entry keeps the full id with its subfolder, under which the restore below puts the
  // marks back.
  EXPECT_EQ(trash[0].itemId, itemId);
  EXPECT_EQ(trash[0].tags, std::vector<std::string>{"hike"});
  EXPECT_TRUE(trash[0].isFavorite);
  EXPECT_TRUE(run(provider_->restoreFromTrash(trash[0])));
  EXPECT_EQ(run(tags_.getTagsForItems({itemId})).at(itemId), std::vector<std::string>{"hike"});
  EXPECT_TRUE(run(tags_.isItemFavorite(itemId)));
  // A path that is gone is missing, and its marks are forgotten.
  run(tags_.setItemFavorite(trip_.id + "::gone.jpg", true));
  // The file never existed; only a mark was stored under its id. The answer differs from trashed,
  // yet the mark is dropped just the same.
  EXPECT_EQ(run(provider_->trashFileForSync(album("Trip") + "/gone.jpg", trip_.id)), TrashOutcome::missing);
  EXPECT_FALSE(run(tags_.isItemFavorite(trip_.id + "::gone.jpg")));
}

TEST_F(AlbumsProviderMutationTest, WithoutATrashFolderTrashOperationsAnswerEmpty) {
  // A file where the trash folder would go keeps it from being made.
  ASSERT_TRUE(testing::waitFor([&] { return provider_->idle(); }));
  // The provider is idle by now, so none of its own work is using the folder while it is replaced.
  fs::remove_all(supportFolder() + "/trash");
  writeFile(supportFolder() + "/trash", "not a folder");
  // A new provider is needed so that it starts with the path already blocked.
  makeProvider();
  EXPECT_TRUE(run(provider_->loadTrash()).empty());
  EXPECT_FALSE(run(provider_->restoreFromTrash(TrashedItem{})));
  EXPECT_EQ(run(provider_->emptyTrash()), 0);
  EXPECT_EQ(run(provider_->purgeExpiredTrash()), 0);
  // No value stands for no trash to use, which is neither trashed nor missing.
  EXPECT_EQ(run(provider_->trashFileForSync(album("Trip") + "/seed.jpg", trip_.id)), std::nullopt);
}

}  // namespace
}  // namespace lumarex
