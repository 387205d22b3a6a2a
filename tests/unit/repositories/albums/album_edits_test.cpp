/*
 * Checks what deleting, renaming, covers, pins and the staging sweep do to an album's record and
 * to its files. A test usually writes files into a folder, lets a load turn that folder into an
 * album, calls the repository, and then looks at both the disk and the persisted records. States
 * that a load would not produce are written straight into the stored list. The two table-driven
 * deletion tests run their rows against one shared library, so what a row leaves behind is still
 * there for the next.
 */
#include <algorithm>
#include <functional>

#include "core/utf16.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumStoreTest;
using testing::readFile;
using testing::repeat;
using testing::writeFile;
namespace fs = std::filesystem;

class AlbumEditsTest : public AlbumStoreTest {
 protected:
  // Loading is what turns a freshly written folder into an album, so files must be on disk before
  // this is called. A folder that was not picked up fails the test without stopping it, and the
  // caller goes on with a default Album.
  Album albumAt(const std::string& folder) {
    auto albums = run(repository_->loadAlbums());
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.directoryPath == folder; });
    EXPECT_NE(it, albums.end()) << folder;
    return it == albums.end() ? Album{} : *it;
  }
  // Adds `album` to the stored list as it stands, as an older version of
  // the library could have left it.
  Album recorded(Album album) {
    // mutateAlbums() passes in the current list and stores the list it gets back, so the lambda
    // returns the old entries along with the new one. It is a coroutine that holds `album` by
    // reference, which works because run() finishes it before this function returns.
    run(repository_->mutateAlbums([&](std::vector<Album> albums) -> Task<std::optional<std::vector<Album>>> {
      albums.push_back(album);
      co_return albums;
    }));
    return album;
  }
  // Album "Outer" with "a.jpg", and an album of its subfolder "Inner" with
  // "b.jpg", as a library of an older version could hold; answers Outer.
  Album outerHoldingInner() {
    writeFile(album("Outer/a.jpg"));
    writeFile(album("Outer/Inner/b.jpg"));
    const Album outer = albumAt(album("Outer"));
    // Inner starts as a copy of Outer, so it has the same storage type and flags. Only its id,
    // title and folder set it apart.
    Album inner = outer;
    inner.id = "inner";
    inner.title = "Inner";
    inner.directoryPath = album("Outer/Inner");
    recorded(inner);
    return outer;
  }
  bool listed(const std::string& id) {
    // Asks the persisted records and not loadAlbums(), which also scans the albums folder and
    // could change the very list being asked about.
    auto albums = run(repository_->loadPersistedAlbums());
    return std::any_of(albums.begin(), albums.end(), [&](const Album& a) { return a.id == id; });
  }
};

// What is in an album's folder before it is deleted, and what must be left.
struct DeletionCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; the two root
  // folders come in as arguments instead.
  std::string (*folderOf)(const AlbumEditsTest&, const std::string& albums, const std::string& home);
  std::vector<std::string> files;
  std::vector<std::string> remaining;  // empty: the folder is gone
};

TEST_F(AlbumEditsTest, DeletingAnAlbumTakesOnlyItsListedMediaAndSparesEverythingElse) {
  // In the first row the raw file, the photo in a hidden folder and the text file are not listed
  // media, so they stay, and the folder with them. In the second row only media and system marker
  // files exist, so the subfolders and the folder itself go too. In the third row the folder lies
  // outside the albums folder and is left untouched.
  const DeletionCase cases[] = {
      {"media among other files",
       [](const AlbumEditsTest&, const std::string& albums, const std::string&) { return albums + "/Trip"; },
       {"a.jpg", "b.mp4", "c.cr2", ".hidden/d.jpg", "notes.txt", ".nomedia"},
       {"c.cr2", ".hidden/d.jpg", "notes.txt"}},
      {"media and markers only",
       [](const AlbumEditsTest&, const std::string& albums, const std::string&) { return albums + "/Plain"; },
       {"a.jpg", "sub/b.png", "sub/deeper/c.jpg", ".nomedia", ".DS_Store", "Thumbs.db", "desktop.ini"},
       {}},
      {"linked from outside the albums folder",
       [](const AlbumEditsTest&, const std::string&, const std::string& home) { return home + "/elsewhere/Linked"; },
       {"a.jpg", "notes.txt"},
       {"a.jpg", "notes.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = c.folderOf(*this, albumsFolder(), home_.path());
    for (const auto& file : c.files) writeFile(folder + "/" + file, file);
    // A load finds folders below the albums folder only by itself; one elsewhere has to be linked
    // before albumAt() can find it.
    if (!folder.starts_with(albumsFolder())) run(repository_->addLinkedFolder(folder));
    const Album album = albumAt(folder);
    run(repository_->deleteAlbum(album.id));
    EXPECT_FALSE(listed(album.id));
    for (const auto& file : c.remaining) EXPECT_TRUE(fs::exists(folder + "/" + file)) << file;
    // Counts direct entries only, so ".hidden/d.jpg" counts once, as ".hidden". The first row must
    // leave exactly three: "c.cr2", ".hidden" and "notes.txt". A leftover ".nomedia" would make it
    // four.
    std::size_t left = 0;
    if (fs::exists(folder)) {
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++left;
    }
    if (c.remaining.empty()) {
      EXPECT_FALSE(fs::exists(folder));
    } else {
      EXPECT_EQ(left, c.remaining.size());
    }
  }
  // Each of the three deletions must leave its album id in the removed list, including the one
  // whose folder was kept.
  EXPECT_TRUE(run(repository_->loadRemovedAlbumIds()).size() == 3u);
}

TEST_F(AlbumEditsTest, DeletingAnAlbumThatHoldsTheLibraryRemovesOnlyTheRecord) {
  const Album outer = outerHoldingInner();
  // Outer's folder contains another album's folder, so nothing in it is deleted, not even "a.jpg",
  // which lies in Outer alone.
  run(repository_->deleteAlbum(outer.id));
  EXPECT_TRUE(fs::exists(album("Outer/a.jpg")));
  EXPECT_TRUE(fs::exists(album("Outer/Inner/b.jpg")));
  EXPECT_FALSE(listed(outer.id));
  EXPECT_TRUE(listed("inner"));
}

// Each kind of album, as the delete dialog asks about it and as the delete
// then treats its folder: the two never disagree.
struct FateCase {
  const char* name;
  // Makes the album, with a file "a.jpg" in its folder.
  std::function<Album()> make;
  // Serves two checks: it is the answer expected from folderFate(), and any value other than
  // `deleted` means that the witness must survive the delete.
  AlbumFolderFate fate;
  // What of the folder is looked at: a file in it, or the folder itself
  // when empty.
  std::string witness = "a.jpg";
};

TEST_F(AlbumEditsTest, TheDeleteDialogAndTheDeleteFollowOneRuleForEveryKindOfAlbum) {
  const FateCase cases[] = {
      {"own folder in the albums folder",
       [&] {
         writeFile(album("Trip/a.jpg"));
         return albumAt(album("Trip"));
       },
       AlbumFolderFate::deleted},
      {"folder linked from outside",
       [&] {
         writeFile(home_ / "elsewhere/Linked/a.jpg");
         return run(repository_->addLinkedFolder(home_ / "elsewhere/Linked")).album;
       },
       AlbumFolderFate::keptLinkedFromElsewhere},
      {"link in the albums folder to a folder outside",
       [&] {
         writeFile(home_ / "outside/Holiday/a.jpg");
         // The path of this album is inside the albums folder but its files are not. The fate has
         // to follow the target of the link, otherwise files outside would be deleted.
         fs::create_directory_symlink(home_ / "outside/Holiday", album("ExtLink"));
         return run(repository_->importFolder(album("ExtLink"))).album;
       },
       AlbumFolderFate::keptLinkedFromElsewhere},
      {"folder holding another album's folder", [&] { return outerHoldingInner(); },
       AlbumFolderFate::keptHoldsOtherAlbums},
      {"own album made under another albums folder",
       [&] {
         writeFile(home_ / "former albums/Old/a.jpg");
         Album old;
         old.id = "old";
         old.title = "Old";
         // A managed album would normally lose its folder. This one lies outside the current
         // albums folder, and that alone must be enough to keep it.
         old.storageType = AlbumStorageType::managed;
         old.directoryPath = home_ / "former albums/Old";
         return recorded(old);
       },
       AlbumFolderFate::keptInAnotherLibraryLocation},
      {"album over the albums folder itself",
       [&] {
         writeFile(album("a.jpg"));
         Album everything;
         everything.id = "everything";
         everything.title = "Everything";
         everything.storageType = AlbumStorageType::linked;
         // Deleting this folder would take the whole library with it, so it is treated like a
         // folder that holds other albums.
         everything.directoryPath = albumsFolder();
         return recorded(everything);
       },
       AlbumFolderFate::keptHoldsOtherAlbums},
      {"empty album", [&] { return run(repository_->createEmptyAlbum("Nothing yet")).album; }, AlbumFolderFate::deleted,
       ""},
      {"shared album in the managed root",
       [&] {
         // The current records are passed in as the list the new album joins. Being shared does
         // not protect the folder: for this owner it is deleted like an own album's.
         const Album shared = createManagedAlbumUnderLock(run(repository_->loadPersistedAlbums()), "Shared trip",
                                                          {.shared = true, .sharedRole = AlbumShareRole::owner});
         writeFile(*shared.directoryPath + "/a.jpg");
         return shared;
       },
       AlbumFolderFate::deleted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Albums are made here, one at a time, and not while the table is built, so the record of an
    // earlier row is gone before the next album appears.
    const Album made = c.make();
    ASSERT_TRUE(made.directoryPath.has_value());
    const std::string file = c.witness.empty() ? *made.directoryPath : *made.directoryPath + "/" + c.witness;
    ASSERT_TRUE(fs::exists(file));
    // The question comes before the delete, while the album is still in the library, as it would
    // for a dialog.
    EXPECT_EQ(run(repository_->folderFate(made)), c.fate);
    run(repository_->deleteAlbum(made.id));
    EXPECT_FALSE(listed(made.id));
    EXPECT_EQ(fs::exists(file), c.fate != AlbumFolderFate::deleted);
  }
}

TEST_F(AlbumEditsTest, RenamingMovesTheFolderAndRebasesCoversInsideIt) {
  writeFile(album("Trip/a.jpg"), "a");
  writeFile(home_ / "elsewhere/cover.jpg");
  Album trip = albumAt(album("Trip"));
  // The cover is set before the rename so that there is a path inside the folder to rewrite:
  // "Trip/a.jpg" has to become "Road_ Trip/a.jpg".
  run(repository_->setAlbumCoverImage(trip.id, album("Trip/a.jpg")));
  const Album renamed = run(repository_->renameAlbum(trip.id, "Road: Trip"));
  EXPECT_EQ(renamed.title, "Road: Trip");
  // The title keeps the colon, while the folder name gets an underscore in its place.
  EXPECT_EQ(renamed.directoryPath, album("Road_ Trip"));
  EXPECT_EQ(renamed.customCoverPath, album("Road_ Trip/a.jpg"));
  EXPECT_EQ(readFile(album("Road_ Trip/a.jpg")), "a");
  EXPECT_FALSE(fs::exists(album("Trip")));
  EXPECT_TRUE(renamed.metadataUpdatedAt.has_value());

  // This cover lies outside the album folder, so the next rename must leave its path alone.
  run(repository_->setAlbumCoverImage(trip.id, home_ / "elsewhere/cover.jpg"));
  writeFile(album("Other/b.jpg"));
  // The load records "Other" as an album. Its title then clashes with "other" regardless of case,
  // and both the title and the folder get "(2)".
  run(repository_->loadAlbums());
  const Album clash = run(repository_->renameAlbum(trip.id, "other"));
  EXPECT_EQ(clash.title, "other (2)");
  EXPECT_EQ(clash.directoryPath, album("other (2)"));
  EXPECT_EQ(clash.customCoverPath, home_ / "elsewhere/cover.jpg");

  writeFile(home_ / "elsewhere/Linked/c.jpg");
  const Album linked = run(repository_->addLinkedFolder(home_ / "elsewhere/Linked")).album;
  EXPECT_TRUE(run(repository_->keepsFolderInPlace(linked)));
  EXPECT_FALSE(run(repository_->keepsFolderInPlace(clash)));
  // The folder belongs to a place outside the albums folder, so the rename is refused as a whole
  // and does not just change the title.
  EXPECT_THROW(run(repository_->renameAlbum(linked.id, "New")), StorageUnsupportedError);
  EXPECT_TRUE(fs::exists(home_ / "elsewhere/Linked/c.jpg"));
  EXPECT_THROW(run(repository_->renameAlbum("missing", "x")), StorageStateError);
}

TEST_F(AlbumEditsTest, AFolderLinkedIntoTheAlbumsFolderFromOutsideKeepsItsFilesOnDelete) {
  writeFile(home_ / "outside/Holiday/a.jpg", "a");
  writeFile(home_ / "outside/Holiday/b.mp4", "b");
  fs::create_directories(albumsFolder());
  // The albums folder must exist before a link can be made in it, hence the step above.
  fs::create_directory_symlink(home_ / "outside/Holiday", album("ExtLink"));
  const Album linked = run(repository_->importFolder(album("ExtLink"))).album;
  EXPECT_TRUE(run(repository_->keepsFolderInPlace(linked)));
  run(repository_->deleteAlbum(linked.id));
  // Read through the real location, not through the link, so the check holds whether or not the
  // link itself was removed.
  EXPECT_EQ(readFile(home_ / "outside/Holiday/a.jpg"), "a");
  EXPECT_EQ(readFile(home_ / "outside/Holiday/b.mp4"), "b");
  EXPECT_FALSE(listed(linked.id));
}

TEST_F(AlbumEditsTest, RenamingTakesAFreeFittedNameAndRefusesTextThatIsNot) {
  writeFile(album("Trip/a.jpg"), "a");
  const Album trip = albumAt(album("Trip"));
  // A file holds the name: the folder takes the next free one.
  writeFile(album("Other"), "a file");
  const Album other = run(repository_->renameAlbum(trip.id, "Other"));
  EXPECT_EQ(other.directoryPath, album("Other (2)"));
  EXPECT_EQ(readFile(album("Other")), "a file");

  // A title longer than a file name may be: the folder name is cut on whole
  // characters, its number kept.
  const std::string longTitle = repeat("\xC3\xA9", 200);
  // The title is 200 two-byte characters, 400 bytes. At most 127 of them, 254 bytes, fit into 255,
  // and a cut at byte 255 would split one, which the UTF-8 check would catch.
  const Album first = run(repository_->renameAlbum(trip.id, longTitle));
  ASSERT_TRUE(first.directoryPath.has_value());
  const std::string firstName = fs::path(*first.directoryPath).filename().string();
  EXPECT_LE(firstName.size(), 255u);
  EXPECT_TRUE(utf16::isValidUtf8(firstName));
  EXPECT_EQ(readFile(*first.directoryPath + "/a.jpg"), "a");
  writeFile(album("Two/b.jpg"), "b");
  const Album two = albumAt(album("Two"));
  // The same title again needs a number. " (2)" takes four of the 255 bytes, so the base has to
  // shrink to at most 125 characters, 250 bytes, or the number would be cut off.
  const Album second = run(repository_->renameAlbum(two.id, longTitle));
  const std::string secondName = fs::path(*second.directoryPath).filename().string();
  EXPECT_LE(secondName.size(), 255u);
  EXPECT_TRUE(secondName.ends_with(" (2)"));
  EXPECT_TRUE(utf16::isValidUtf8(secondName));

  // Not UTF-8: refused before anything moves.
  EXPECT_THROW(run(repository_->renameAlbum(two.id, std::string("bad \xFF name"))), StorageArgumentError);
  EXPECT_EQ(readFile(*second.directoryPath + "/b.jpg"), "b");
}

TEST_F(AlbumEditsTest, StagingFilesLeftByAnEarlierRunAreSweptAndCurrentOnesKept) {
  writeFile(album("Trip/a.jpg"), "a");
  const Album trip = albumAt(album("Trip"));
  const auto secondsNow =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string left = album("Trip/.b.lumarex-copy-tmp.jpg");
  const std::string replaced = album("Trip/.c.lumarex-replaced-tmp.jpg");
  const std::string current = album("Trip/.d.lumarex-copy-tmp.jpg");
  writeFile(left, "old copy");
  writeFile(replaced, "old backup");
  // Age decides what is swept. An hour ago is before this process began, so both kinds of
  // leftover, the copy and the backup, count as abandoned.
  testing::setModifiedAt(left, secondsNow - 3600);
  testing::setModifiedAt(replaced, secondsNow - 3600);
  // Written by an operation of this run, which may still be going on.
  writeFile(current, "in progress");
  // One second ahead puts the file after the start of the process even if both fall within the
  // same second.
  testing::setModifiedAt(current, secondsNow + 1);
  run(repository_->sweepLeftoverStagingFiles());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(replaced));
  EXPECT_TRUE(fs::exists(current));
  EXPECT_EQ(readFile(album("Trip/a.jpg")), "a");
  EXPECT_TRUE(listed(trip.id));
}

// Plain rename(2) replaces an empty folder at the target: one that appears
// between the choice of the name and the move must stay as it is.
TEST_F(AlbumEditsTest, RenamingNeverTakesOverAFolderMadeMeanwhile) {
  writeFile(album("Trip/a.jpg"), "a");
  const Album trip = albumAt(album("Trip"));
  int moves = 0;
  // The hook runs just before a folder move, with the name already chosen. It makes a folder there
  // the first time only, so the second attempt finds its target free.
  backend_->beforeFolderMove = [&](const std::string& destination) {
    if (moves++ == 0) fs::create_directories(destination);
  };
  const Album renamed = run(repository_->renameAlbum(trip.id, "Road"));
  // The first move, to "Road", must be refused, and the second, to "Road (2)", must succeed. A
  // count of one would mean that the new folder had been replaced.
  EXPECT_EQ(moves, 2);
  // Only the folder name was taken, not the title, so the title carries no number.
  EXPECT_EQ(renamed.title, "Road");
  EXPECT_EQ(renamed.directoryPath, album("Road (2)"));
  EXPECT_EQ(readFile(album("Road (2)/a.jpg")), "a");
  EXPECT_TRUE(fs::is_empty(album("Road")));
  EXPECT_FALSE(fs::exists(album("Trip")));
}

TEST_F(AlbumEditsTest, PinsAndFavouritesToggle) {
  writeFile(album("Trip/a.jpg"));
  const Album trip = albumAt(album("Trip"));
  const Album pinned = run(repository_->togglePinned(trip.id));
  EXPECT_TRUE(pinned.isPinned);
  // The flag and the time change together: unpinning also clears the time, so no stale value is
  // left on an unpinned album.
  EXPECT_TRUE(pinned.pinnedAt.has_value());
  const Album unpinned = run(repository_->togglePinned(trip.id));
  EXPECT_FALSE(unpinned.isPinned);
  EXPECT_FALSE(unpinned.pinnedAt.has_value());
  EXPECT_TRUE(run(repository_->toggleFavorite(trip.id)).isFavorite);
  EXPECT_EQ(run(repository_->setAlbumCoverImage(trip.id, std::nullopt)).customCoverPath, std::nullopt);
}

}  // namespace
}  // namespace lumarex
