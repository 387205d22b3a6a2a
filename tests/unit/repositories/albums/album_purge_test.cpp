#include <algorithm>
#include <fstream>
#include <iterator>

#include "repositories/box_json.hpp"
#include "storage/box_store/box_store.hpp"
#include "support/log_capture.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"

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
    configured_ = std::nullopt;
    homeKnown_ = false;
    privateAlbum_ = run(repository_->createManagedAlbum("Private"));
    // A reload drops an album whose folder holds nothing.
    writeFile(*privateAlbum_.directoryPath + "/a.jpg");
    // The inner form writes the list it is given: hand it the stored one.
    sharedPrivate_ = createManagedAlbumUnderLock(run(repository_->loadPersistedAlbums()), "Shared", {.shared = true});
    configured_ = albumsFolder();
    homeKnown_ = true;
    made_ = run(repository_->createEmptyAlbum("Made")).album;
    writeFile(home_ / "mine/Linked/a.jpg");
    linked_ = run(repository_->addLinkedFolder(home_ / "mine/Linked")).album;
    run(repository_->writeMediaCache(made_.id, {}, std::nullopt));
  }

  std::vector<std::string> storedIds() {
    std::vector<std::string> ids;
    for (const auto& album : run(repository_->loadPersistedAlbums())) ids.push_back(album.id);
    return ids;
  }

  Album privateAlbum_, sharedPrivate_, made_, linked_;
};

struct PurgeCase {
  LibraryFilePurge files;
  bool privateFoldersGo;
  bool madeFolderGoes;
  bool keepsPrivateRecord;
};

class AlbumPurgeModeTest : public AlbumPurgeTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(AlbumPurgeModeTest, DeletesOnlyItsFoldersAndKeepsOnlyUnsharedPrivateAlbums) {
  const PurgeCase c = GetParam();
  const std::uint64_t session = repository_->storeSession();
  const auto lengthBefore = boxLength();
  run(repository_->purgeLocalData(c.files));
  EXPECT_EQ(repository_->storeSession(), session + 1);
  EXPECT_EQ(fs::exists(*privateAlbum_.directoryPath), !c.privateFoldersGo);
  EXPECT_EQ(fs::exists(*sharedPrivate_.directoryPath), !c.privateFoldersGo);
  EXPECT_EQ(fs::exists(*made_.directoryPath), !c.madeFolderGoes);
  EXPECT_TRUE(fs::exists(home_ / "mine/Linked/a.jpg"));
  EXPECT_EQ(storedIds(),
            c.keepsPrivateRecord ? std::vector<std::string>{privateAlbum_.id} : std::vector<std::string>{});
  EXPECT_TRUE(run(repository_->loadRemovedAlbumIds()).empty());
  EXPECT_EQ(run(repository_->readMediaCacheAll(made_.id, std::nullopt)), std::nullopt);
  // The new state went to the file in one append after what was there:
  // never a cleared file waiting for the kept records.
  EXPECT_GT(boxLength(), lengthBefore);
}

INSTANTIATE_TEST_SUITE_P(Modes, AlbumPurgeModeTest,
                         ::testing::Values(PurgeCase{LibraryFilePurge::none, false, false, true},
                                           PurgeCase{LibraryFilePurge::privateFolders, true, false, false},
                                           PurgeCase{LibraryFilePurge::owned, true, true, false}));

// The purge's one write is a batch of frames; a crash can cut it anywhere.
// Whatever prefix reached the file, a restart reads either the old list or
// the kept one: never a cleared list that orphans the private albums.
TEST_F(AlbumPurgeTest, PurgeCutShortInItsOneWriteNeverListsNothing) {
  const auto before = storedIds();
  const auto lengthBefore = boxLength();
  run(repository_->purgeLocalData(LibraryFilePurge::none));
  const auto lengthAfter = boxLength();
  ASSERT_GT(lengthAfter, lengthBefore);
  std::ifstream in(fs::path(supportFolder()) / "albums.box", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), lengthAfter);

  const std::vector<std::string> kept{privateAlbum_.id};
  const std::vector<std::uint64_t> cuts{lengthBefore, lengthBefore + 1, (lengthBefore + lengthAfter) / 2,
                                        lengthAfter - 1, lengthAfter};
  for (const auto cut : cuts) {
    testing::LogCapture repairs;
    const fs::path folder = home_ / ("cut-" + std::to_string(cut));
    fs::create_directories(folder);
    std::ofstream(folder / "albums.box", std::ios::binary) << bytes.substr(0, cut);
    BoxStore store(folder);
    auto reopened = run(store.open(AlbumRepository::kBoxName));
    std::vector<std::string> ids;
    if (auto records = reopened->get(BoxKey{std::string(AlbumRepository::kRecordsKey)})) {
      for (const auto& album : jsonFromBoxValue(*records)) ids.push_back(album.at("id").get<std::string>());
    }
    if (cut == lengthBefore) EXPECT_EQ(ids, before);
    if (cut == lengthAfter) EXPECT_EQ(ids, kept);
    EXPECT_TRUE(ids == before || ids == kept) << "cut at " << cut;
    if (cut == lengthBefore || cut == lengthAfter) EXPECT_FALSE(repairs.contains("Repairing box")) << cut;
    if (cut == lengthBefore + 1 || cut == lengthAfter - 1) EXPECT_TRUE(repairs.contains("Repairing box")) << cut;
  }
}

TEST_F(AlbumPurgeTest, InsideLibraryFollowsLinksAndRoots) {
  fs::create_symlink(*made_.directoryPath, home_ / "link");
  writeFile(*made_.directoryPath + "/x.jpg");
  EXPECT_TRUE(run(repository_->isInsideLibrary(home_ / "link/x.jpg")));
  EXPECT_TRUE(run(repository_->isInsideLibrary(albumsFolder())));
  EXPECT_TRUE(run(repository_->isInsideLibrary(home_ / "mine/Linked/sub")));
  EXPECT_FALSE(run(repository_->isInsideLibrary(home_ / "mine")));
  EXPECT_FALSE(run(repository_->isInsideLibrary("")));
}

}  // namespace
}  // namespace lumarex
