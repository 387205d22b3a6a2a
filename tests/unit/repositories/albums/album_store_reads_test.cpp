#include <string>
#include <vector>

#include "repositories/albums/album_store.hpp"
#include "repositories/box_json.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumStoreTest;

// The store keeps the list it decoded last; every way the box can change
// under it must show in the next read.
class AlbumStoreReadsTest : public AlbumStoreTest {
 protected:
  static Album named(const std::string& id) {
    Album album;
    album.id = id;
    album.title = "Album " + id;
    return album;
  }
  static std::vector<std::string> idsOf(const std::vector<Album>& albums) {
    std::vector<std::string> ids;
    for (const Album& album : albums) ids.push_back(album.id);
    return ids;
  }
  std::vector<std::string> readIds() { return idsOf(run(store_.read())); }
  void writeThroughStore(std::vector<Album> albums) {
    run(store_.withStoreLock([&](const AlbumStore::Locked& locked) { return store_.write(locked, albums); }));
  }
  // As the sign-out purge does: the list put straight into the box.
  void putBehindTheStore(const std::vector<Album>& albums) {
    BoxList list;
    for (const Album& album : albums) list.items.push_back(boxValueFromJson(album.toJson()));
    run(box()->put(BoxKey(std::string(AlbumStore::kRecordsKey)), BoxValue(std::move(list))));
  }

  AlbumStore store_{opener_, time_};
};

TEST_F(AlbumStoreReadsTest, EveryChangeOfTheBoxShowsInTheNextRead) {
  EXPECT_TRUE(readIds().empty());
  writeThroughStore({named("a"), named("b")});
  EXPECT_EQ(readIds(), (std::vector<std::string>{"a", "b"}));
  // The same list again, and a copy the caller may change freely.
  auto first = run(store_.read());
  first.front().title = "changed by a caller";
  EXPECT_EQ(run(store_.read()).front().title, "Album a");

  putBehindTheStore({named("c")});
  EXPECT_EQ(readIds(), (std::vector<std::string>{"c"}));

  run(box()->remove(BoxKey(std::string(AlbumStore::kRecordsKey))));
  EXPECT_TRUE(readIds().empty());

  writeThroughStore({named("d")});
  EXPECT_EQ(readIds(), (std::vector<std::string>{"d"}));
  EXPECT_EQ(run(box()->clear()), 1u);
  EXPECT_TRUE(readIds().empty());
}

}  // namespace
}  // namespace lumarex
