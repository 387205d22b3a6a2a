/*
 * Checks how the paths held in a SyncEngineState follow an album whose folder changes. Each test
 * seeds a state, calls rebaseAlbumDirectory on it and reads the same state back, as the call edits
 * it in place. The result is expected to be true when entries lay under the old folder and false
 * when nothing changed.
 */
#include "providers/sync/album_folder_rebase.hpp"

#include <gtest/gtest.h>

#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {
namespace {

SyncMediaRecord recordAt(const std::string& id, const std::string& path) {
  return SyncMediaRecord{.clientMediaId = id, .albumId = "a", .localPath = path, .fingerprint = "x|1|1"};
}

TEST(AlbumFolderRebase, MovesOnlyPathsStrictlyInsideTheOldFolder) {
  struct Case {
    std::string path;
    std::string after;
  };
  // Matching goes by folder, not by leading text: /lib/AB begins with /lib/A yet stays, and so
  // does the path /lib/A itself. The ./ in the third path is gone after the move.
  const std::vector<Case> table = {
      {"/lib/A/one.jpg", "/lib/B/one.jpg"},       {"/lib/A/sub/two.jpg", "/lib/B/sub/two.jpg"},
      {"/lib/A/./three.jpg", "/lib/B/three.jpg"}, {"/lib/A", "/lib/A"},
      {"/lib/AB/four.jpg", "/lib/AB/four.jpg"},   {"/lib/Album/five.jpg", "/lib/Album/five.jpg"},
      {"/other/A/six.jpg", "/other/A/six.jpg"},
  };
  SyncEngineState state;
  for (std::size_t i = 0; i < table.size(); ++i) state.storeRecord(recordAt("m" + std::to_string(i), table[i].path));
  // Clears marks left by the seeding, so the dirty ids checked below come from the rebase alone.
  state.takeMarks();

  EXPECT_TRUE(rebaseAlbumDirectory(state, "/lib/A/", "/lib/B"));

  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].path);
    const std::string id = "m" + std::to_string(i);
    EXPECT_EQ(state.record(id)->localPath, table[i].after);
    EXPECT_EQ(state.pathIndex().at(table[i].after), id);
    EXPECT_EQ(state.marks().dirtyMediaIds.contains(id), table[i].after != table[i].path);
  }
}

TEST(AlbumFolderRebase, CarriesSuppressedMovesAndRestoredPathsAndDropsWaitingUploads) {
  SyncEngineState state;
  state.suppressedMedia["/lib/A/s.jpg"] = SuppressedMediaRecord{"/lib/A/s.jpg", "s|1|1", "m-s"};
  state.suppressedMedia["/lib/C/t.jpg"] = SuppressedMediaRecord{"/lib/C/t.jpg", "t|1|1", "m-t"};
  state.pendingMediaMoves["m-1"] = PendingMediaMove{"m-1", "c", "/lib/C/p.jpg", "a", "/lib/A/p.jpg"};
  state.restoredPaths = {"/lib/A/r.jpg", "/lib/C/r.jpg"};
  LocalSyncMediaFile inside;
  inside.path = "/lib/A/u.jpg";
  LocalSyncMediaFile outside;
  outside.path = "/lib/C/u.jpg";
  state.pendingUploads = {inside, outside};
  // Starts false so that the true expected at the end can only come from the rebase.
  state.localLibraryDirty = false;

  EXPECT_TRUE(rebaseAlbumDirectory(state, "/lib/A", "/lib/B"));

  ASSERT_TRUE(state.suppressedMedia.contains("/lib/B/s.jpg"));
  // The path is both the map key and a field of the value, and both have to change.
  EXPECT_EQ(state.suppressedMedia.at("/lib/B/s.jpg").localPath, "/lib/B/s.jpg");
  EXPECT_TRUE(state.suppressedMedia.contains("/lib/C/t.jpg"));
  EXPECT_EQ(state.suppressedMedia.size(), 2u);
  EXPECT_EQ(state.pendingMediaMoves.at("m-1").fromPath, "/lib/C/p.jpg");
  // A move may cross the folder's edge; only the end that lies in /lib/A is rewritten.
  EXPECT_EQ(state.pendingMediaMoves.at("m-1").toPath, "/lib/B/p.jpg");
  EXPECT_EQ(state.restoredPaths, (SyncIds{"/lib/B/r.jpg", "/lib/C/r.jpg"}));
  EXPECT_EQ(state.pendingUploads, std::vector<LocalSyncMediaFile>{outside});
  EXPECT_TRUE(state.localLibraryDirty);
}

TEST(AlbumFolderRebase, NothingToDo) {
  // Either side missing, an empty old folder, two spellings of one folder, and a folder that holds
  // no entries.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> table = {
      {std::nullopt, "/lib/B"}, {"/lib/A", std::nullopt}, {"", "/lib/B"}, {"/lib/A", "/lib/A/"}, {"/lib/X", "/lib/B"}};
  for (const auto& [from, to] : table) {
    SCOPED_TRACE(from.value_or("none") + " -> " + to.value_or("none"));
    SyncEngineState state;
    state.storeRecord(recordAt("m", "/lib/A/one.jpg"));
    EXPECT_FALSE(rebaseAlbumDirectory(state, from, to));
    EXPECT_EQ(state.record("m")->localPath, "/lib/A/one.jpg");
  }
}

}  // namespace
}  // namespace lumarex
