#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media/library/media_paths.hpp"
#include "unit/providers/albums/albums_provider_fixture.hpp"

// Album titles typed into the rename and create dialogs become folder names
// in the library. Whatever is typed, every folder stays inside the albums
// folder, visible to the next scan, and the album keeps its files.
namespace lumarex {
namespace {

namespace fs = std::filesystem;
using testing::AlbumsProviderTest;
using testing::writeFile;

const std::vector<std::string> kHostileTitles{"../x", "a/b", ".", "..", ".hidden", "../../etc", "/tmp/x", "x/../../y"};

class AlbumTitleFolderTest : public AlbumsProviderTest {
 protected:
  void SetUp() override {
    AlbumsProviderTest::SetUp();
    run(provider_->load());
  }

  // Every folder under the test's home is the albums folder, one of its
  // visible children or below, or the support folder.
  void expectFoldersInsideRoot() {
    const fs::path albums = albumsFolder();
    const fs::path support = supportFolder();
    for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
      if (!entry.is_directory()) continue;
      const fs::path path = entry.path();
      const std::string text = path.string();
      if (path == albums || path == support || isStrictlyInside(support.string(), text)) continue;
      EXPECT_TRUE(isStrictlyInside(albums.string(), text)) << text << " is outside the albums folder";
    }
  }

  void expectDirectChildOfRoot(const Album& album) {
    ASSERT_TRUE(album.directoryPath.has_value());
    const fs::path folder = *album.directoryPath;
    EXPECT_EQ(folder.parent_path(), fs::path(albumsFolder())) << *album.directoryPath;
    const std::string name = folder.filename().string();
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_FALSE(name.starts_with('.')) << name << " would be hidden from the next scan";
    EXPECT_TRUE(fs::is_directory(folder));
  }
};

TEST_F(AlbumTitleFolderTest, RenamingNeverLeavesTheAlbumsFolder) {
  for (const std::string& title : kHostileTitles) {
    SCOPED_TRACE(title);
    const Album trip = makeAlbum("Trip");
    run(provider_->load());
    const Album renamed = run(provider_->renameAlbum(trip.id, title));
    expectDirectChildOfRoot(renamed);
    EXPECT_TRUE(fs::exists(fs::path(*renamed.directoryPath) / "seed.jpg"));
    expectFoldersInsideRoot();
    // Clean slate for the next title.
    run(provider_->deleteAlbum(renamed.id));
    fs::remove_all(*renamed.directoryPath);
  }
}

TEST_F(AlbumTitleFolderTest, CreatingNeverLeavesTheAlbumsFolder) {
  for (const std::string& title : kHostileTitles) {
    SCOPED_TRACE(title);
    const Album made = run(provider_->createEmptyAlbum(title)).album;
    expectDirectChildOfRoot(made);
    expectFoldersInsideRoot();
  }
}

// The delete dialog says the folder stays exactly when deleting keeps it:
// a folder linked from outside the albums folder is never deleted.
TEST_F(AlbumTitleFolderTest, LinkedFolderOutsideTheRootIsKeptAsTheDialogSays) {
  const std::string outside = home_ / "elsewhere/Linked";
  writeFile(outside + "/a.jpg", "a");
  const Album linked = run(provider_->addLinkedFolder(outside)).album;
  const Album inside = makeAlbum("Inside");
  run(provider_->load());
  EXPECT_TRUE(run(provider_->keepsFolderInPlace(linked)));
  EXPECT_FALSE(run(provider_->keepsFolderInPlace(inside)));
  run(provider_->deleteAlbum(linked.id));
  EXPECT_TRUE(fs::exists(outside + "/a.jpg"));
  run(provider_->deleteAlbum(inside.id));
  EXPECT_FALSE(fs::exists(album("Inside/seed.jpg")));
}

}  // namespace
}  // namespace lumarex
