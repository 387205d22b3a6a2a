/*
 * These tests drive an album repository against real folders on disk and a box file that holds its
 * album list. A typical test lays out folders and media files, seeds albums through mutateAlbums
 * or lets loadAlbums discover them, then reloads and compares the returned list, the persisted
 * list and the box length. The fixture supplies the shared state: homeKnown_ and configured_ steer
 * where the albums folder is looked for, while backend_ and datesRead_ count the work a reload
 * costs. Repository calls mostly return tasks, which run() drives to their result or exception.
 * The last tests check path rules, partly with folder names that need not exist.
 */
#include <algorithm>
#include <set>
#include <stdexcept>

#include "repositories/box_json.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumStoreTest;
using testing::writeFile;
namespace fs = std::filesystem;

// Sorting makes the comparison independent of album order. The sort is by byte, so capitals come
// before small letters: "TRIP" lands ahead of "beach (2)".
std::vector<std::string> titlesOf(const std::vector<Album>& albums) {
  std::vector<std::string> titles;
  for (const auto& album : albums) titles.push_back(album.title);
  std::sort(titles.begin(), titles.end());
  return titles;
}

// One subfolder of the albums folder and whether it becomes an album.
struct DiscoveryCase {
  const char* name;
  // Gets the full path of the case's folder and has to create that folder itself. The lambdas in
  // the table capture nothing, which is what lets them convert to a plain function pointer.
  void (*make)(const std::string& folder);
  bool becomesAlbum;
};

// The table pairs near misses. A folder with only an empty .nomedia counts as an album meant to
// stay empty, yet the same marker beside notes.txt does not. Three of the twelve cases become
// albums: "Trip", "Kept empty" and "Not named for its marker".
const DiscoveryCase kDiscoveryCases[] = {
    {"Trip", [](const std::string& f) { writeFile(f + "/a.jpg"); }, true},
    {".dotted", [](const std::string& f) { writeFile(f + "/a.jpg"); }, false},
    {"Old.PhotosLibrary", [](const std::string& f) { writeFile(f + "/a.jpg"); }, false},
    {"Catalog.lrdata", [](const std::string& f) { writeFile(f + "/a.jpg"); }, false},
    {"Empty", [](const std::string& f) { fs::create_directories(f); }, false},
    {"0A1B2C3D-0000-4000-8000-00000000000A", [](const std::string& f) { writeFile(f + "/a.jpg"); }, false},
    {"Kept empty", [](const std::string& f) { writeFile(f + "/.nomedia", ""); }, true},
    {"Marker and notes",
     [](const std::string& f) {
       writeFile(f + "/.nomedia", "");
       writeFile(f + "/notes.txt");
     },
     false},
    {"Shared, empty marker",
     [](const std::string& f) {
       writeFile(f + "/a.jpg");
       // The marker holds nothing but white space, so it names no album id. The folder is still
       // held back rather than taken for an ordinary one.
       writeFile(f + "/.lumarex-shared", " \n");
     },
     false},
    {"Shared, unreadable marker",
     [](const std::string& f) {
       writeFile(f + "/a.jpg");
       // Opening this file works but reading it from the start fails, because address zero is not
       // mapped. Unlike a file with its permissions removed, it also fails for a test run as root.
       fs::create_symlink("/proc/self/mem", f + "/.lumarex-shared");
     },
     false},
    {"abc (2)",
     [](const std::string& f) {
       writeFile(f + "/a.jpg");
       // The marker matches the folder name once letter case and the " (2)" suffix are set aside,
       // so the folder still belongs to a shared album. The next case has the same kind of marker
       // in a folder of another name, and that one does become an album.
       writeFile(f + "/.lumarex-shared", "ABC");
     },
     false},
    {"Not named for its marker",
     [](const std::string& f) {
       writeFile(f + "/a.jpg");
       writeFile(f + "/.lumarex-shared", "abc");
     },
     true},
};

// Builds the whole table in one albums folder and loads once, so a case that wrongly becomes an
// album shows up as an extra title in the set comparison. Discovered folders are expected as
// linked albums that keep the folder's own name and path.
TEST_F(AlbumStoreTest, DiscoveryMakesAlbumsOfMediaFoldersOnly) {
  std::set<std::string> expected;
  for (const auto& c : kDiscoveryCases) {
    c.make(album(c.name));
    if (c.becomesAlbum) expected.insert(c.name);
  }
  auto albums = run(repository_->loadAlbums());
  std::set<std::string> found;
  for (const auto& a : albums) {
    found.insert(a.title);
    EXPECT_EQ(a.storageType, AlbumStorageType::linked);
    EXPECT_EQ(a.directoryPath, album(a.title));
  }
  EXPECT_EQ(found, expected);
  // The load must also have stored what it found, not just returned it.
  EXPECT_EQ(run(repository_->loadPersistedAlbums()).size(), expected.size());
}

TEST_F(AlbumStoreTest, FoldersNamedOutsideUtf8AreSkippedAndTheListStaysWritable) {
  writeFile(album("Good") + "/a.jpg");
  // The byte 0xff cannot occur in valid UTF-8, while Linux file names accept it.
  writeFile(album("Bad\xff") + "/a.jpg");
  auto albums = run(repository_->loadAlbums());
  EXPECT_EQ(titlesOf(albums), std::vector<std::string>{"Good"});
  // The second folder forces another change to the stored list. If the bad name had slipped into
  // it, this is where writing would show it.
  writeFile(album("Later") + "/b.jpg");
  EXPECT_EQ(titlesOf(run(repository_->loadAlbums())), (std::vector<std::string>{"Good", "Later"}));
}

TEST_F(AlbumStoreTest, TitlesOfNewFoldersAvoidTakenTitlesIgnoringCase) {
  // The linked album needs a file in its folder, since a reload drops an album whose folder holds
  // nothing and "TRIP" would then no longer be a taken title.
  writeFile(home_ / "elsewhere/a.jpg");
  // mutateAlbums hands the callback the current list and stores the list it returns. Ignoring the
  // argument, as here, replaces whatever was stored.
  run(repository_->mutateAlbums([&](std::vector<Album>) -> Task<std::optional<std::vector<Album>>> {
    Album linked;
    linked.id = "existing";
    linked.title = "TRIP";
    linked.storageType = AlbumStorageType::linked;
    linked.directoryPath = home_ / "elsewhere";
    co_return std::vector<Album>{linked};
  }));
  writeFile(album("trip") + "/a.jpg");
  writeFile(album("Beach") + "/a.jpg");
  writeFile(album("beach") + "/a.jpg");
  auto albums = run(repository_->loadAlbums());
  // "trip" clashes with the stored "TRIP" and becomes "trip (2)". "Beach" and "beach" are both
  // new, so they clash with each other: the first keeps its name and the second becomes "beach
  // (2)". This needs a file system that tells letter case apart.
  EXPECT_EQ(titlesOf(albums), (std::vector<std::string>{"Beach", "TRIP", "beach (2)", "trip (2)"}));
}

// "Holder" is left out because the album "Deep" lies inside it, and "Link" because it resolves to
// the folder of "Outside". "Plain" shows that discovery still works beside them.
TEST_F(AlbumStoreTest, FoldersOverlappingAnAlbumOrReachedThroughALinkAreNotAlbums) {
  // An album whose folder lies inside a subfolder, and one that holds
  // the folder a link in the albums folder points to.
  writeFile(album("Holder/Deep/a.jpg"));
  writeFile(home_ / "outside/a.jpg");
  run(repository_->mutateAlbums([&](std::vector<Album>) -> Task<std::optional<std::vector<Album>>> {
    Album deep;
    deep.id = "deep";
    deep.title = "Deep";
    deep.storageType = AlbumStorageType::linked;
    deep.directoryPath = album("Holder/Deep");
    Album outside = deep;
    outside.id = "outside";
    outside.title = "Outside";
    outside.directoryPath = home_ / "outside";
    co_return std::vector<Album>{deep, outside};
  }));
  fs::create_directory_symlink(home_ / "outside", album("Link"));
  writeFile(album("Plain/a.jpg"));
  auto albums = run(repository_->loadAlbums());
  EXPECT_EQ(titlesOf(albums), (std::vector<std::string>{"Deep", "Outside", "Plain"}));
}

TEST_F(AlbumStoreTest, NewFoldersAndRescansAreScannedAFewAtATime) {
  // Scanning every new folder at once runs out of file descriptors in an
  // albums folder with thousands of subfolders, and a scan that fails then
  // drops its album.
  for (int i = 0; i < 100; ++i) writeFile(album("Folder " + std::to_string(i)) + "/a.jpg");
  EXPECT_EQ(run(repository_->loadAlbums()).size(), 100u);
  // The lower bound matters as much as the upper one: without it, a scan of one folder after
  // another would pass too.
  EXPECT_GT(backend_->mostScansAtOnce, 1u);
  EXPECT_LE(backend_->mostScansAtOnce, 8u);
  // The counter is a high-water mark, so it must be cleared before the rescan, which has the
  // tighter limit of 4 against 8 for new folders.
  backend_->mostScansAtOnce = 0;
  run(repository_->loadAlbums());
  EXPECT_LE(backend_->mostScansAtOnce, 4u);
}

TEST_F(AlbumStoreTest, WithoutAHomeThereIsNoAlbumsFolderWhateverTheSettingsSay) {
  homeKnown_ = false;
  writeFile(album("Trip/a.jpg"));
  EXPECT_TRUE(run(repository_->loadAlbums()).empty());
  EXPECT_EQ(run(repository_->resolveLocalAlbumsRootPath()), std::nullopt);
  homeKnown_ = true;
  // A setting of blanks counts as not set, so the default below the home folder applies.
  configured_ = "   ";
  EXPECT_EQ(run(repository_->resolveLocalAlbumsRootPath()), home_ / "Pictures/Lumarex");
  // Surrounding blanks and the trailing slash are stripped, so the result equals the plain path.
  configured_ = "  " + albumsFolder() + "/ ";
  EXPECT_EQ(run(repository_->resolveLocalAlbumsRootPath()), albumsFolder());
}

TEST_F(AlbumStoreTest, AReloadWithNothingChangedWritesNothing) {
  writeFile(album("Trip/a.jpg"));
  writeFile(album("Trip/b.mp4"));
  // This folder has no media, so it tests that an album kept by its marker alone survives the
  // reload without being dropped or rewritten.
  writeFile(album("Kept empty/.nomedia"), "");
  run(repository_->loadAlbums());
  int removedCalls = 0;
  repository_->setOnAlbumsRemoved([&](const std::vector<std::string>&) { ++removedCalls; });
  // The box file grows by appending, so an unchanged length means that nothing was written.
  const auto length = boxLength();
  const auto again = run(repository_->loadAlbums());
  EXPECT_EQ(boxLength(), length);
  EXPECT_EQ(again.size(), 2u);
  EXPECT_EQ(removedCalls, 0);

  writeFile(album("Trip/c.jpg"));
  // The set names the albums to rescan. An empty set therefore leaves the new c.jpg unnoticed,
  // while naming the album's id below picks it up and makes the list grow on disk.
  auto changed = run(repository_->reloadAlbums(std::set<std::string>{}));
  EXPECT_EQ(boxLength(), length) << "an empty set rescans nothing";
  const auto trip = std::find_if(changed.begin(), changed.end(), [](const Album& a) { return a.title == "Trip"; });
  run(repository_->reloadAlbums(std::set<std::string>{trip->id}));
  EXPECT_GT(boxLength(), length);
}

// The seeded album points at a dotted folder, which discovery would refuse as well. The folder
// holds a picture, so the album is not dropped for being empty. One reload must then remove it
// from the list, pass its id to the callback and store that id among the removed ones.
TEST_F(AlbumStoreTest, DroppedAlbumsAreRememberedReportedAndForgotten) {
  writeFile(album(".old/a.jpg"));
  run(repository_->mutateAlbums([&](std::vector<Album>) -> Task<std::optional<std::vector<Album>>> {
    Album hidden;
    hidden.id = "hidden";
    hidden.title = "Old";
    hidden.storageType = AlbumStorageType::linked;
    hidden.directoryPath = album(".old");
    co_return std::vector<Album>{hidden};
  }));
  std::vector<std::string> reported;
  repository_->setOnAlbumsRemoved([&](const std::vector<std::string>& ids) { reported = ids; });
  EXPECT_TRUE(run(repository_->loadAlbums()).empty());
  EXPECT_EQ(reported, std::vector<std::string>{"hidden"});
  EXPECT_EQ(run(repository_->loadRemovedAlbumIds()), std::set<std::string>{"hidden"});
  // "never" was not among the removed ids; forgetting an unknown id does no harm to the rest of
  // the call.
  run(repository_->forgetRemovedAlbumIds({"hidden", "never"}));
  EXPECT_TRUE(run(repository_->loadRemovedAlbumIds()).empty());
}

TEST_F(AlbumStoreTest, ManagedAlbumsKeepALaterUpdateTimeLinkedOnesTakeTheScans) {
  writeFile(album("Linked/a.jpg"));
  writeFile(home_ / "managed/a.jpg");
  // The times are set after the files are written, because creating a file changes the
  // modification time of its folder. File and folder get the same old time, so the scan can yield
  // just that one.
  testing::setModifiedAt(album("Linked/a.jpg"), 1'600'000'000);
  testing::setModifiedAt(album("Linked"), 1'600'000'000);
  testing::setModifiedAt(home_ / "managed/a.jpg", 1'600'000'000);
  testing::setModifiedAt(home_ / "managed", 1'600'000'000);
  const auto later = RecordTime::local(localtime::Moment(std::chrono::seconds(1'700'000'000)));
  run(repository_->loadAlbums());
  run(repository_->mutateAlbums([&](std::vector<Album> albums) -> Task<std::optional<std::vector<Album>>> {
    // Index 0 is the linked album found by the load above, the one album in the list at this
    // point. Both albums now carry a time 100,000,000 seconds later than their files.
    albums[0] = albums[0].copyWith({.updatedAt = later});
    Album managed;
    // storageType stays at its default here, unlike in the linked albums of the other tests.
    managed.id = "managed";
    managed.title = "Managed";
    managed.directoryPath = home_ / "managed";
    managed.updatedAt = later;
    albums.push_back(managed);
    co_return albums;
  }));
  for (const auto& a : run(repository_->loadAlbums())) {
    // The managed album keeps 1,700,000,000, while the linked one falls back to the 1,600,000,000
    // of its files.
    const auto expected = a.id == "managed" ? later.moment : localtime::Moment(std::chrono::seconds(1'600'000'000));
    EXPECT_EQ(a.updatedAt.moment, expected) << a.title;
  }
}

TEST_F(AlbumStoreTest, TheLockChainGoesOnAfterAFailure) {
  std::vector<std::string> order;
  // Creating the task does not run its body; both tasks are started below before either is waited
  // for, so the second has to queue behind the first. Its success proves that the exception
  // released the lock.
  auto failing = repository_->withStoreLock([&](AlbumStore::Locked&) -> Task<int> {
    order.push_back("first");
    throw std::runtime_error("broken");
    // Not reached, but a co_return is what makes the lambda a coroutine. Without it the exception
    // would leave the call itself instead of being carried by the task.
    co_return 0;
  });
  auto next = repository_->withStoreLock([&](AlbumStore::Locked&) -> Task<int> {
    order.push_back("second");
    co_return 2;
  });
  failing.start();
  next.start();
  EXPECT_THROW(run(std::move(failing)), std::runtime_error);
  EXPECT_EQ(run(std::move(next)), 2);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));

  // A "records" value that is not a list fails every reader, and the lock
  // still serves the next operation.
  run(box()->put(BoxKey(std::string("records")), BoxValue(std::string("nonsense"))));
  EXPECT_ANY_THROW(run(repository_->loadAlbums()));
  // The second attempt must fail for the same reason as the first instead of waiting on a lock
  // that was left held.
  EXPECT_ANY_THROW(run(repository_->loadAlbums()));
  run(repository_->forgetRemovedAlbumIds({}));
}

TEST_F(AlbumStoreTest, ASessionBoundOperationCalledBeforeAPurgeIsRefused) {
  bool ran = false;
  // The session is bound when this call is made, not when the body runs. The task is created here
  // but not run until the session has ended, so it must be refused without its body being entered.
  auto bound = repository_->withStoreLockOfThisSession([&](AlbumStore::Locked&) -> Task<void> {
    ran = true;
    co_return;
  });
  run(repository_->withStoreLock([&](AlbumStore::Locked& locked) -> Task<void> {
    // Ending the session takes the Locked reference, so it can be done just from inside an
    // operation that holds the store lock.
    repository_->endStoreSession(locked);
    co_return;
  }));
  const auto length = boxLength();
  EXPECT_THROW(run(std::move(bound)), AlbumStorePurgedException);
  EXPECT_FALSE(ran);
  EXPECT_EQ(boxLength(), length);
  // The same kind of call made after the session ended belongs to the new session and runs.
  run(repository_->withStoreLockOfThisSession([&](AlbumStore::Locked&) -> Task<void> {
    ran = true;
    co_return;
  }));
  EXPECT_TRUE(ran);
}

TEST_F(AlbumStoreTest, MutationsWriteInAlbumOrderAndRefuseUnknownAlbums) {
  // Times are given as small numbers of seconds, which makes the order easy to read. An empty
  // pinnedAt leaves the field unset, which is not the same as time zero.
  auto make = [](std::string id, std::string title, bool pinned, std::optional<int> pinnedAt, int updated) {
    Album a;
    a.id = std::move(id);
    a.title = std::move(title);
    a.isPinned = pinned;
    if (pinnedAt) a.pinnedAt = RecordTime::local(localtime::Moment(std::chrono::seconds(*pinnedAt)));
    a.updatedAt = RecordTime::local(localtime::Moment(std::chrono::seconds(updated)));
    return a;
  };
  run(repository_->mutateAlbums([&](std::vector<Album>) -> Task<std::optional<std::vector<Album>>> {
    co_return std::vector<Album>{make("a", "b", false, {}, 5),          make("b", "A", false, {}, 5),
                                 make("c", "pinned late", true, 20, 1), make("d", "pinned", true, {}, 1),
                                 make("e", "newest", false, {}, 9),     make("f", "pinned early", true, 10, 1)};
  }));
  std::vector<std::string> ids;
  for (const auto& a : run(repository_->loadPersistedAlbums())) ids.push_back(a.id);
  // Pinned albums come first: "d" without a pin time, then "f" at 10 and "c" at 20. The others
  // follow by latest update, so "e" at 9 leads, and the tie at 5 is settled by title, "A" of album
  // "b" before "b" of album "a".
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "f", "c", "e", "b", "a"}));

  auto renamed = run(repository_->updateAlbumById("a", [](const Album& a) { return a.copyWith({.title = "z"}); }));
  EXPECT_EQ(renamed.title, "z");
  // Measured after the rename, which does write, so that the two failing calls below can be shown
  // to add nothing.
  const auto length = boxLength();
  EXPECT_THROW(run(repository_->updateAlbumById("none", [](const Album& a) { return a; })), StorageStateError);
  EXPECT_THROW(run(repository_->mutateAlbums([](std::vector<Album>) -> Task<std::optional<std::vector<Album>>> {
                 throw std::runtime_error("change failed");
                 co_return std::nullopt;
               })),
               std::runtime_error);
  EXPECT_EQ(boxLength(), length);
}

// Writes a real file for each item, because reading the head of a cached listing drops items whose
// file is gone. Modification times rise by one second per item, from 1,000.
std::vector<AlbumMediaItem> itemsIn(const std::string& folder, int count) {
  std::vector<AlbumMediaItem> items;
  for (int i = 0; i < count; ++i) {
    AlbumMediaItem item;
    item.relativePath = "f" + std::to_string(i) + ".jpg";
    item.path = folder + "/" + item.relativePath;
    item.albumId = "al";
    item.id = albumMediaItemId("al", item.relativePath);
    item.fileName = item.relativePath;
    item.modifiedAt = localtime::Moment(std::chrono::seconds(1'000 + i));
    writeFile(item.path);
    items.push_back(item);
  }
  return items;
}

// A missing listing and an empty one both give no paths here, so tests that need to tell them
// apart compare the result with std::nullopt directly.
std::vector<std::string> pathsOf(const std::optional<std::vector<AlbumMediaItem>>& items) {
  std::vector<std::string> paths;
  if (items) {
    for (const auto& item : *items) paths.push_back(item.path);
  }
  return paths;
}

TEST_F(AlbumStoreTest, ListingCachesKeepTheWholeOrderAndAHeadOfExistingFiles) {
  auto items = itemsIn(album("Trip"), 30);
  run(repository_->writeMediaCache("al", items, "date-desc"));
  EXPECT_EQ(pathsOf(run(repository_->readMediaCacheAll("al", "date-desc"))).size(), 30u);
  EXPECT_EQ(pathsOf(run(repository_->readMediaCacheAll("al", std::nullopt))).size(), 30u);
  auto head = pathsOf(run(repository_->readMediaCacheHead("al", "date-desc")));
  ASSERT_EQ(head.size(), 25u);
  // The listing keeps the order it was given and does not sort by the key: items[0] is the oldest
  // file, yet it stays first under "date-desc".
  EXPECT_EQ(head.front(), items[0].path);
  // The head is tied to the sort key it was written with; another key finds nothing.
  EXPECT_EQ(run(repository_->readMediaCacheHead("al", "name-asc")), std::nullopt);

  fs::remove(items[0].path);
  fs::remove(items[3].path);
  head = pathsOf(run(repository_->readMediaCacheHead("al", "date-desc")));
  // The head was fixed at 25 items when written. Two of them are gone, which leaves 23; items 25
  // to 29 are not moved up to fill the gap.
  EXPECT_EQ(head.size(), 23u);
  EXPECT_EQ(head.front(), items[1].path);
  // Files 0 and 3 are already gone, and removing a missing file is not an error. Five files of the
  // listing still exist, but none belongs to the head, so the result is nothing rather than an
  // empty list.
  for (int i = 0; i < 25; ++i) fs::remove(items[i].path);
  EXPECT_EQ(run(repository_->readMediaCacheHead("al", "date-desc")), std::nullopt);

  run(repository_->invalidateMediaPreviewCache("al"));
  EXPECT_EQ(run(repository_->readMediaCacheAll("al", std::nullopt)), std::nullopt);
}

// Compares the album lists before and after a change. A new title or cover says nothing about the
// files, so the listing of "a" stays; the item count of "b" goes from 2 to 3, so its listing can
// no longer be right.
TEST_F(AlbumStoreTest, ListingsAreDroppedOnlyForAlbumsWhoseFilesChanged) {
  Album a;
  a.id = "a";
  a.title = "A";
  a.itemCount = 2;
  a.storageBytes = 10;
  Album b = a;
  b.id = "b";
  run(repository_->writeMediaCache("a", itemsIn(album("A"), 2), std::nullopt));
  run(repository_->writeMediaCache("b", itemsIn(album("B"), 2), std::nullopt));
  // Title and cover changed for "a"; one more file for "b".
  Album a2 = a.copyWith({.previewPath = "/x.jpg", .title = "Renamed"});
  Album b2 = b.copyWith({.itemCount = 3});
  run(repository_->invalidateListingsOfChangedAlbums({a, b}, {a2, b2}));
  EXPECT_NE(run(repository_->readMediaCacheAll("a", std::nullopt)), std::nullopt);
  EXPECT_EQ(run(repository_->readMediaCacheAll("b", std::nullopt)), std::nullopt);
  run(repository_->invalidateAllMediaPreviewCaches());
  EXPECT_EQ(run(repository_->readMediaCacheAll("a", std::nullopt)), std::nullopt);
}

TEST_F(AlbumStoreTest, MediaOfAnAlbumIsListedAndStreamedFromItsFolder) {
  // The number completes a time of day in the file name: i = 0 gives 110000, or 11:00:00, and i =
  // 44 gives 110044. The names therefore differ and each holds a valid date and time.
  for (int i = 0; i < 45; ++i) writeFile(album("Trip") + "/IMG_20230105_1" + std::to_string(10000 + i) + ".jpg");
  auto albums = run(repository_->loadAlbums());
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(run(repository_->loadAlbumMedia(albums[0].id)).size(), 45u);
  EXPECT_TRUE(run(repository_->loadAlbumMedia("unknown")).empty());

  std::size_t streamed = 0;
  bool ended = false;
  // Batches arrive through the main context, so the loop below must keep turning it until the end
  // callback sets the flag. The items are added up over the batches, which leaves the batch size
  // open.
  auto subscription =
      repository_->streamAlbumMedia(albums[0].id)
          .listen([&](std::vector<AlbumMediaItem> batch) { streamed += batch.size(); }, {}, [&] { ended = true; });
  while (!ended) iterateCurrentContext(true);
  EXPECT_EQ(streamed, 45u);
}

TEST_F(AlbumStoreTest, CoverChoiceReadsFewDatesAndStartsOverWhenTheCoverGoes) {
  // Forty files without dates in their names, a stored record for date
  // taken, descending, whose cover is still there: nothing is read.
  writeFile(album("Trip/IMG_20240101_120000.jpg"));
  for (int i = 0; i < 40; ++i) writeFile(album("Trip/plain" + std::to_string(i) + ".jpg"));
  auto albums = run(repository_->loadAlbums());
  ASSERT_EQ(albums.size(), 1u);
  // The record claims one item although the folder holds 41 files. If both 1s are still there
  // after the reload, the stored choice was kept and not worked out again.
  const AlbumAutoCover stored{.relativePath = "IMG_20240101_120000.jpg",
                              .sortField = AlbumMediaSortField::dateTaken,
                              .sortDirection = SortDirection::descending,
                              .validThroughMs = 1,
                              .itemCount = 1};
  run(repository_->updatePersistedPreviewPath(albums[0].id, album("Trip/IMG_20240101_120000.jpg"), stored));
  // The first load may have read dates, so counting starts here.
  datesRead_ = 0;
  albums = run(repository_->loadAlbums());
  EXPECT_EQ(datesRead_, 0u);
  ASSERT_TRUE(albums[0].autoCover);
  EXPECT_EQ(albums[0].previewPath, album("Trip/IMG_20240101_120000.jpg"));
  EXPECT_EQ(albums[0].autoCover->itemCount, 1);
  EXPECT_EQ(albums[0].autoCover->validThroughMs, 1);

  // The cover was deleted: the choice starts over, but 40 undated files are
  // more than one choice reads, so the record gets no valid-through time.
  fs::remove(album("Trip/IMG_20240101_120000.jpg"));
  albums = run(repository_->loadAlbums());
  EXPECT_EQ(datesRead_, 0u);
  ASSERT_TRUE(albums[0].autoCover);
  EXPECT_EQ(albums[0].autoCover->validThroughMs, std::nullopt);
  EXPECT_EQ(albums[0].autoCover->itemCount, 40);

  // With 32 of them left they are read, once.
  for (int i = 0; i < 8; ++i) fs::remove(album("Trip/plain" + std::to_string(i) + ".jpg"));
  albums = run(repository_->loadAlbums());
  // The counter was not reset since the stored record was written, so 32 covers both earlier
  // reloads as well, which read none. Forty files less the eight removed make 32, few enough to be
  // read in one choice.
  EXPECT_EQ(datesRead_, 32u);
  ASSERT_TRUE(albums[0].autoCover);
  EXPECT_NE(albums[0].autoCover->validThroughMs, std::nullopt);
  // The record now has a valid-through time, which lets the next reload trust it without reading
  // the dates again.
  datesRead_ = 0;
  run(repository_->loadAlbums());
  EXPECT_EQ(datesRead_, 0u);
}

TEST_F(AlbumStoreTest, CustomCoversHoldWhileTheirFileExists) {
  writeFile(album("Trip/a.jpg"));
  writeFile(album("Trip/b.jpg"));
  auto albums = run(repository_->loadAlbums());
  run(repository_->updateAlbumById(
      albums[0].id, [&](const Album& a) { return a.copyWith({.customCoverPath = album("Trip/b.jpg")}); }));
  EXPECT_EQ(run(repository_->loadAlbums())[0].previewPath, album("Trip/b.jpg"));
  fs::remove(album("Trip/b.jpg"));
  albums = run(repository_->loadAlbums());
  // Deleting the file clears the choice itself, not just the preview, and the automatic cover
  // takes over with the one picture left.
  EXPECT_EQ(albums[0].customCoverPath, std::nullopt);
  EXPECT_EQ(albums[0].previewPath, album("Trip/a.jpg"));
}

// The folder starts without a marker and is named for the album's id. The reload must write a
// marker that holds exactly that id, with no line break after it.
TEST_F(AlbumStoreTest, SharedAlbumMarkersArePutBack) {
  writeFile(album("shared-id/a.jpg"));
  run(repository_->mutateAlbums([&](std::vector<Album>) -> Task<std::optional<std::vector<Album>>> {
    Album shared;
    shared.id = "shared-id";
    shared.title = "Shared";
    shared.shared = true;
    shared.storageType = AlbumStorageType::linked;
    shared.directoryPath = album("shared-id");
    co_return std::vector<Album>{shared};
  }));
  auto albums = run(repository_->loadAlbums());
  EXPECT_EQ(albums.size(), 1u) << "its own folder is not found again";
  EXPECT_EQ(testing::readFile(album("shared-id/.lumarex-shared")), "shared-id");
}

// A folder chosen for an album and what it collides with, if anything.
struct OverlapCase {
  const char* label;
  const char* folder;
  // The path the exception must report, or null when the folder is to be accepted.
  const char* overlapped;
};

// New albums may sit directly below the root but no deeper: /data/lib/New passes, /data/lib/a/New
// is refused because of /data/lib. Paths are compared by whole components, so /elsewhere/album2
// does not collide with /elsewhere/album, although the text begins the same.
TEST_F(AlbumStoreTest, FoldersThatOverlapTheLibraryAreRefused) {
  const OverlapCase cases[] = {
      {"direct child of the root", "/data/lib/New", nullptr},
      {"grandchild of the root", "/data/lib/a/New", "/data/lib"},
      {"the root itself", "/data/lib", "/data/lib"},
      {"holds the root", "/data", "/data/lib"},
      {"inside an album", "/elsewhere/album/sub", "/elsewhere/album"},
      {"holds an album", "/elsewhere", "/elsewhere/album"},
      {"is an album, spelled apart", "/elsewhere//album/", "/elsewhere/album"},
      {"inside the camera folder", "/camera/x", "/camera"},
      {"beside an album", "/elsewhere/album2", nullptr},
  };
  Album linked;
  linked.id = "a";
  linked.title = "A";
  linked.directoryPath = "/elsewhere/album";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      repository_->throwIfFolderOverlapsLibrary({linked}, c.folder, "/data/lib", "/camera");
      // Reached when nothing was thrown, so a case that expected a collision fails here.
      EXPECT_EQ(c.overlapped, nullptr);
    } catch (const FolderOverlapsLibraryException& e) {
      // Has to stop the test on failure, since the next line would otherwise compare the reported
      // path with a null string.
      ASSERT_NE(c.overlapped, nullptr) << e.what();
      EXPECT_EQ(e.overlappedPath(), c.overlapped);
      // The exception gives back the folder as the caller spelled it, even where the comparison
      // had to tidy it, as with /elsewhere//album/.
      EXPECT_EQ(e.folderPath(), c.folder);
    }
  }
}

TEST_F(AlbumStoreTest, MembershipTestsFollowTheRoots) {
  const auto roots = run(repository_->libraryRoots());
  EXPECT_EQ(roots.albumsRoot, albumsFolder());
  ASSERT_TRUE(roots.privateRoot);
  EXPECT_EQ(*roots.privateRoot, supportFolder() + "/repository/albums");

  Album managed;
  managed.id = "m";
  managed.title = "M";
  managed.directoryPath = "/old/library/m";
  // The album's folder lies under neither root. Each of the three negative checks below changes
  // one thing: the album is shared, its folder is below the albums root, or the albums root is
  // unknown, in which case nothing can be called outside.
  EXPECT_TRUE(repository_->outsideLibrary(managed, roots));
  EXPECT_TRUE(run(repository_->isFromAnotherLibraryLocation(managed)));
  EXPECT_FALSE(repository_->outsideLibrary(managed.copyWith({.shared = true}), roots));
  EXPECT_FALSE(repository_->outsideLibrary(managed.copyWith({.directoryPath = album("m")}), roots));
  EXPECT_FALSE(repository_->outsideLibrary(managed, LibraryRoots{std::nullopt, roots.privateRoot}));
  EXPECT_TRUE(run(repository_->albumDirectoryMissing(managed)));
  EXPECT_FALSE(run(repository_->albumDirectoryMissing(managed.copyWith({.directoryPath = albumsFolder()}))));

  Album holder = managed.copyWith({.directoryPath = home_.path()});
  // The list contains just the holder itself, so the answer comes from the library's own folders
  // and not from another album.
  EXPECT_TRUE(run(repository_->folderHoldsLibrary({holder}, holder)));
  Album inner = managed.copyWith({.directoryPath = "/old/library/m/inner", .id = "inner"});
  EXPECT_TRUE(run(repository_->folderHoldsLibrary({managed, inner}, managed)));
  // An album's own folder does not count as something it holds; the check above is true because of
  // "inner" alone.
  EXPECT_FALSE(run(repository_->folderHoldsLibrary({managed}, managed)));
  // The outer folder comes first, and a folder counts as within itself. "/a/bc" begins with the
  // same text as "/a/b" but is a sibling.
  EXPECT_TRUE(repository_->folderWithin("/a/b", "/a/b"));
  EXPECT_TRUE(repository_->folderWithin("/a/b", "/a/b/c"));
  EXPECT_FALSE(repository_->folderWithin("/a/b", "/a/bc"));
}

}  // namespace
}  // namespace lumarex
