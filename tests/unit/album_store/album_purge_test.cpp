/*
 * Checks which paths count as inside the library, with albums made both without and with a
 * configured albums folder, and a folder linked from elsewhere in the home folder.
 */
#include <algorithm>

#include "unit/album_store/album_store_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumStoreTest;
using testing::writeFile;
namespace fs = std::filesystem;

// A library with one album of each kind a purge tells apart.
class AlbumPurgeTest : public AlbumStoreTest {
 protected:
  void SetUp() override {
    AlbumStoreTest::SetUp();
    // The first two albums are made while no albums folder is configured and the home is not
    // known. Both settings change before the other albums are made, so the order of these steps
    // decides what kind each album is.
    configured_ = std::nullopt;
    homeKnown_ = false;
    privateAlbum_ = run(repository_->createManagedAlbum("Private"));
    // A reload drops an album whose folder holds nothing.
    writeFile(*privateAlbum_.directoryPath + "/a.jpg");
    sharedPrivate_ = run(repository_->createManagedAlbumLocked({}, "Shared", {.shared = true}));
    configured_ = albumsFolder();
    homeKnown_ = true;
    made_ = run(repository_->createEmptyAlbum("Made")).album;
    writeFile(home_ / "mine/Linked/a.jpg");
    linked_ = run(repository_->addLinkedFolder(home_ / "mine/Linked")).album;
    run(repository_->writeMediaCache(made_.id, {}, std::nullopt));
  }

  Album privateAlbum_, sharedPrivate_, made_, linked_;
};

TEST_F(AlbumPurgeTest, InsideLibraryFollowsLinksAndRoots) {
  fs::create_symlink(*made_.directoryPath, home_ / "link");
  writeFile(*made_.directoryPath + "/x.jpg");
  // The path goes through a symbolic link to the folder of made_, so it has to be resolved before
  // it is compared.
  EXPECT_TRUE(run(repository_->isInsideLibrary(home_ / "link/x.jpg")));
  EXPECT_TRUE(run(repository_->isInsideLibrary(albumsFolder())));
  EXPECT_TRUE(run(repository_->isInsideLibrary(home_ / "mine/Linked/sub")));
  // The parent of a linked folder stays outside: linking covers the folder and what is below it.
  EXPECT_FALSE(run(repository_->isInsideLibrary(home_ / "mine")));
  EXPECT_FALSE(run(repository_->isInsideLibrary("")));
}

}  // namespace
}  // namespace lumarex
