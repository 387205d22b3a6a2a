/*
 * Drives the album repository through the ways an album can begin: made empty, linked in place,
 * copied in, adopted, or found for camera shots and imports. run() brings each task to its end and
 * hands back the result, so the steps of a test happen in order. The returned album is compared
 * with the folders on disk and, where records matter, with the persisted list. Later steps build
 * on earlier folders and titles.
 */
#include <algorithm>

#include "unit/repositories/albums/album_store_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumStoreTest;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

class AlbumCreationTest : public AlbumStoreTest {
 protected:
  std::vector<Album> stored() { return run(repository_->loadPersistedAlbums()); }
};

TEST_F(AlbumCreationTest, EmptyAlbumsGetUniqueTitlesAndFoldersAndAMarker) {
  // This folder has neither marker nor record. It only occupies a name on disk, and being empty it
  // adds nothing to the count of four after the reload.
  fs::create_directories(album("My_Trip"));
  struct Case {
    std::string title;
    std::string expectedTitle;
    std::string expectedFolder;
  } cases[] = {
      {"  ", "Album", "Album"},
      {"album", "album (2)", "album (2)"},
      {"", "Album (3)", "Album (3)"},
      {"My.Trip", "My.Trip", "My_Trip (2)"},
  };
  // The rows share one growing library: the blank title becomes "Album", "album" then clashes
  // regardless of case and gets "(2)", and the empty title finds both taken and gets "(3)".
  for (const auto& c : cases) {
    const Album made = run(repository_->createEmptyAlbum(c.title)).album;
    EXPECT_EQ(made.title, c.expectedTitle);
    // Titles and folders are numbered apart: "My.Trip" is free as a title, but its folder form
    // "My_Trip" exists, so only the folder gets "(2)".
    EXPECT_EQ(made.directoryPath, album(c.expectedFolder));
    EXPECT_EQ(made.storageType, AlbumStorageType::linked);
    EXPECT_TRUE(made.createdByLumarex);
    EXPECT_TRUE(fs::exists(album(c.expectedFolder) + "/.nomedia"));
  }
  EXPECT_EQ(stored().size(), 4u);
  // A reload keeps the empty albums: their folders are marked.
  EXPECT_EQ(run(repository_->loadAlbums()).size(), 4u);
}

TEST_F(AlbumCreationTest, SharedAlbumsDoNotTakeOwnTitles) {
  const Album shared = createManagedAlbumUnderLock({}, "Trip", {.shared = true});
  EXPECT_TRUE(shared.shared);
  const Album own = run(repository_->createLocalAlbum("Trip"));
  EXPECT_EQ(own.title, "Trip");
  EXPECT_NE(own.directoryPath, shared.directoryPath);
}

TEST_F(AlbumCreationTest, LinkingIsIdempotentAndRefusesOverlaps) {
  writeFile(home_ / "elsewhere/Holiday/a.jpg");
  const Album first = run(repository_->addLinkedFolder(home_ / "elsewhere/Holiday/")).album;
  EXPECT_EQ(first.directoryPath, home_ / "elsewhere/Holiday");
  EXPECT_EQ(first.title, "Holiday");
  EXPECT_FALSE(first.createdByLumarex);
  // Measured after the first link, because linking the same folder again must return the same id
  // and store nothing more.
  const auto length = boxLength();
  EXPECT_EQ(run(repository_->addLinkedFolder(home_ / "elsewhere/Holiday")).album.id, first.id);
  EXPECT_EQ(boxLength(), length);
  // A parent of a linked folder, a folder inside it, and the albums folder itself. Each is created
  // first, so the refusal is about overlap and not about a missing folder.
  for (const std::string& overlapping : {home_ / "elsewhere", home_ / "elsewhere/Holiday/inner", albumsFolder()}) {
    fs::create_directories(overlapping);
    EXPECT_THROW(run(repository_->addLinkedFolder(overlapping)), FolderOverlapsLibraryException) << overlapping;
  }
}

TEST_F(AlbumCreationTest, ImportFolderLinksChildrenOfTheRootAndCopiesOthers) {
  writeFile(album("Child/a.jpg"), "child");
  const Album child = run(repository_->importFolder(album("Child"))).album;
  EXPECT_EQ(child.directoryPath, album("Child"));

  writeFile(home_ / "card/DCIM/b.jpg", "card");
  writeFile(home_ / "card/DCIM/raw/b.cr2", "raw");
  const Album copied = run(repository_->importFolder(home_ / "card/DCIM")).album;
  EXPECT_EQ(copied.directoryPath, album("DCIM"));
  // The copy lies directly in the albums folder, so its record is of the linked kind although the
  // repository made the folder; createdByLumarex keeps the difference.
  EXPECT_EQ(copied.storageType, AlbumStorageType::linked);
  EXPECT_TRUE(copied.createdByLumarex);
  EXPECT_EQ(readFile(album("DCIM/b.jpg")), "card");
  EXPECT_EQ(readFile(album("DCIM/raw/b.cr2")), "raw");
  EXPECT_EQ(readFile(home_ / "card/DCIM/b.jpg"), "card");

  fs::create_directories(album("Child/deeper"));
  EXPECT_THROW(run(repository_->importFolder(album("Child/deeper"))), FolderOverlapsLibraryException);
}

TEST_F(AlbumCreationTest, WithoutAnAlbumsRootImportsBecomeManagedInThePrivateRoot) {
  // With neither a configured folder nor a known home there is no albums folder: an empty album is
  // refused, while imports fall back to the private root.
  configured_ = std::nullopt;
  homeKnown_ = false;
  EXPECT_THROW(run(repository_->createEmptyAlbum("x")), StorageUnsupportedError);
  writeFile(home_ / "card/Pics/b.jpg", "card");
  const Album copied = run(repository_->importFolder(home_ / "card/Pics")).album;
  EXPECT_EQ(copied.storageType, AlbumStorageType::managed);
  EXPECT_EQ(copied.directoryPath, supportFolder() + "/repository/albums/Pics");
  EXPECT_EQ(readFile(supportFolder() + "/repository/albums/Pics/b.jpg"), "card");
  const Album made = run(repository_->importFiles({{"c.png", std::nullopt, std::string("png")}}, "", " New ")).album;
  EXPECT_EQ(made.title, "New");
  EXPECT_EQ(made.storageType, AlbumStorageType::managed);
  EXPECT_EQ(readFile(supportFolder() + "/repository/albums/New/c.png"), "png");
}

TEST_F(AlbumCreationTest, CameraAlbumIsFoundOrMadeAndCapturesAreNotCopiedTwice) {
  EXPECT_EQ(run(repository_->requireRepositoryRoot()), albumsFolder());
  writeFile(album("camera/old.jpg"));
  run(repository_->loadAlbums());
  const Album linkedCamera = run(repository_->ensureDefaultCameraAlbum());
  EXPECT_EQ(linkedCamera.storageType, AlbumStorageType::linked);
  const Album managed = run(repository_->createManagedAlbum("Camera"));
  EXPECT_EQ(managed.title, "Camera (2)");
  // The update sets the title as given, without numbering, so two albums now match "Camera"
  // regardless of case. The managed one must be picked.
  run(repository_->updateAlbumById(managed.id, [](const Album& a) { return a.copyWith({.title = "Camera"}); }));
  EXPECT_EQ(run(repository_->ensureDefaultCameraAlbum()).id, managed.id);

  const ImportedAsset shot{"IMG_1.jpg", std::nullopt, std::string("1234")};
  const Album first = run(repository_->addCameraCapture(shot, std::nullopt)).album;
  EXPECT_EQ(first.id, managed.id);
  const std::string folder = *managed.directoryPath;
  EXPECT_EQ(readFile(folder + "/IMG_1.jpg"), "1234");
  // The same name and the same four bytes count as already held. The next capture has five bytes
  // under that name, so it is stored as "IMG_1 (2).jpg".
  run(repository_->addCameraCapture(shot, std::nullopt));
  EXPECT_FALSE(fs::exists(folder + "/IMG_1 (2).jpg"));
  run(repository_->addCameraCapture({"IMG_1.jpg", std::nullopt, std::string("12345")}, std::nullopt));
  EXPECT_EQ(readFile(folder + "/IMG_1 (2).jpg"), "12345");
}

TEST_F(AlbumCreationTest, OwnImportAlbumIsTheUsableOneOrANewManagedOne) {
  const Album shared = createManagedAlbumUnderLock(
      {}, "Imports", {.canEditMedia = false, .shared = true, .sharedRole = AlbumShareRole::viewer});
  // The caller names an album it may only view, so an own album has to be returned in its place.
  EXPECT_NE(run(repository_->ensureOwnImportAlbum(shared.id, "Imports")).id, shared.id);
  const Album own = run(repository_->ensureOwnImportAlbum("", " imports "));
  EXPECT_EQ(run(repository_->ensureOwnImportAlbum("", "IMPORTS")).id, own.id);
}

TEST_F(AlbumCreationTest, AdoptedFoldersKeepTheirExactTitle) {
  fs::create_directories(album("Trip"));
  // The folder already exists, which would normally lead to a number; adopting takes it over under
  // its exact name and does not claim to have created it.
  const Album adopted = createManagedAlbumUnderLock({}, "Trip", {.adoptExistingDirectory = true});
  EXPECT_EQ(adopted.directoryPath, album("Trip"));
  EXPECT_EQ(adopted.title, "Trip");
  EXPECT_FALSE(adopted.createdByLumarex);
}

}  // namespace
}  // namespace lumarex
