/*
 * Checks which album keeps a file when album folders overlap and a scan lists the same file under
 * several of them. The table test feeds hand-made scan results to oneAlbumPerFile, with folders
 * built by albumFoldersOf from the albums and the sync state. The AlbumFolders test looks at the
 * overlap, synced and blocked sets behind that choice, and the last test runs the whole path
 * through scanAlbumsForSync on real files. An album counts as synced when the state has an entry
 * for it in albumRecords, and that weighs more than how deep its folder lies.
 */
#include "providers/sync/album_ownership.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/async.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using Kept = std::vector<std::pair<std::string, std::string>>;  // album id, path

Album albumAt(std::string id, std::string folder) {
  Album album;
  album.id = std::move(id);
  album.directoryPath = std::move(folder);
  return album;
}

struct OwnerCase {
  const char* name;
  std::vector<Album> albums;
  std::vector<std::string> synced;
  // Media records: local path, album id.
  std::vector<std::pair<std::string, std::string>> records;
  // What the scan listed: album id, path.
  Kept listed;
  // Compared as a vector, so the surviving files must also stay in the order in which they were
  // listed.
  Kept kept;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const OwnerCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnerTable : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerTable, KeepsEachFileUnderItsOwningAlbumOnly) {
  const auto& c = GetParam();
  SyncEngineState state;
  // The presence of the entry is what marks the album as synced; a default record is enough.
  for (const auto& id : c.synced) state.albumRecords[id] = SyncAlbumRecord{};
  int n = 0;
  for (const auto& [path, albumId] : c.records) {
    SyncMediaRecord record;
    // Each record gets its own id, so that a case with several records would not overwrite one
    // with the next.
    record.clientMediaId = "media-" + std::to_string(++n);
    record.albumId = albumId;
    record.localPath = path;
    record.fingerprint = "x|1|0";
    state.storeRecord(record);
  }
  LocalSyncScanResult scan;
  for (const auto& [albumId, path] : c.listed) {
    LocalSyncMediaFile file;
    file.albumId = albumId;
    file.path = path;
    scan.files.push_back(file);
    scan.scannedAlbumIds.insert(albumId);
  }
  const auto result = oneAlbumPerFile(scan, albumFoldersOf(c.albums, state), state);
  Kept kept;
  for (const auto& file : result.files) kept.emplace_back(file.albumId, file.path);
  EXPECT_EQ(kept, c.kept);
  // An album that loses all its files, like b in the first case, still counts as scanned.
  EXPECT_EQ(result.scannedAlbumIds, scan.scannedAlbumIds);
}

// In the fourth case outer at /lib is synced and inner at /lib/in is not. Nothing ties in/1.jpg to
// an album, so the synced outer gets it, while in/2.jpg has a record naming inner and stays there.
// A record naming an album that did not list the file, such as "elsewhere", has no say. With
// neither album synced the deeper folder wins, and for one shared folder the smaller id does.
// /lib/inx is not inside /lib/in, so outer keeps 3.jpg. /sdcard and /storage/emulated/0 count as
// one place, but a kept file retains the spelling it was listed with.
INSTANTIATE_TEST_SUITE_P(
    Albums, OwnerTable,
    ::testing::Values(OwnerCase{"SameFolderNeitherSynced_SmallerIdWins",
                                {albumAt("b", "/lib/x"), albumAt("a", "/lib/x")},
                                {},
                                {},
                                {{"a", "/lib/x/1.jpg"}, {"b", "/lib/x/1.jpg"}},
                                {{"a", "/lib/x/1.jpg"}}},
                      OwnerCase{"SameFolderOneSynced_SyncedWins",
                                {albumAt("a", "/lib/x"), albumAt("b", "/lib/x/")},
                                {"b"},
                                {},
                                {{"a", "/lib/x/1.jpg"}, {"b", "/lib/x/1.jpg"}},
                                {{"b", "/lib/x/1.jpg"}}},
                      OwnerCase{"SyncedInsideUnsynced_InnerKeepsItsFolder",
                                {albumAt("outer", "/lib"), albumAt("inner", "/lib/in")},
                                {"inner"},
                                {},
                                {{"outer", "/lib/2.jpg"}, {"outer", "/lib/in/1.jpg"}, {"inner", "/lib/in/1.jpg"}},
                                {{"outer", "/lib/2.jpg"}, {"inner", "/lib/in/1.jpg"}}},
                      OwnerCase{"UnsyncedInsideSynced_OuterOwnsUnlessARecordTiesIt",
                                {albumAt("outer", "/lib"), albumAt("inner", "/lib/in")},
                                {"outer"},
                                {{"/lib/in/2.jpg", "inner"}},
                                {{"outer", "/lib/in/1.jpg"},
                                 {"outer", "/lib/in/2.jpg"},
                                 {"inner", "/lib/in/1.jpg"},
                                 {"inner", "/lib/in/2.jpg"}},
                                {{"outer", "/lib/in/1.jpg"}, {"inner", "/lib/in/2.jpg"}}},
                      OwnerCase{"RecordOfAnotherAlbum_OwnerRuleDecides",
                                {albumAt("outer", "/lib"), albumAt("inner", "/lib/in")},
                                {"outer"},
                                {{"/lib/in/1.jpg", "elsewhere"}},
                                {{"outer", "/lib/in/1.jpg"}, {"inner", "/lib/in/1.jpg"}},
                                {{"outer", "/lib/in/1.jpg"}}},
                      OwnerCase{"UnsyncedInsideUnsynced_InnerIsNotBlocked",
                                {albumAt("outer", "/lib"), albumAt("inner", "/lib/in")},
                                {},
                                {},
                                {{"outer", "/lib/in/1.jpg"}, {"outer", "/lib/inx/3.jpg"}, {"inner", "/lib/in/1.jpg"}},
                                {{"outer", "/lib/inx/3.jpg"}, {"inner", "/lib/in/1.jpg"}}},
                      OwnerCase{"StorageSpellingsAreOneFolder",
                                {albumAt("a", "/sdcard/DCIM"), albumAt("b", "/storage/emulated/0/DCIM")},
                                {"b"},
                                {},
                                {{"a", "/sdcard/DCIM/1.jpg"}, {"b", "/storage/emulated/0/DCIM/1.jpg"}},
                                {{"b", "/storage/emulated/0/DCIM/1.jpg"}}},
                      OwnerCase{"RecordFoundUnderAnotherSpelling",
                                {albumAt("outer", "/storage/emulated/0"), albumAt("inner", "/storage/emulated/0/in")},
                                {"outer"},
                                {{"/sdcard/in/1.jpg", "inner"}},
                                {{"outer", "/storage/emulated/0/in/1.jpg"}, {"inner", "/storage/emulated/0/in/1.jpg"}},
                                {{"inner", "/storage/emulated/0/in/1.jpg"}}},
                      OwnerCase{"LaterAlbumOfAnIdReplacesTheEarlier",
                                {albumAt("a", "/lib"), albumAt("b", "/lib/b"), albumAt("a", "/other")},
                                {},
                                {},
                                {{"a", "/other/1.jpg"}, {"b", "/lib/b/2.jpg"}},
                                {{"a", "/other/1.jpg"}, {"b", "/lib/b/2.jpg"}}},
                      OwnerCase{"NoOverlap_Unchanged",
                                {albumAt("a", "/lib/a"), albumAt("b", "/lib/b")},
                                {},
                                {},
                                {{"a", "/lib/a/1.jpg"}, {"b", "/lib/b/1.jpg"}},
                                {{"a", "/lib/a/1.jpg"}, {"b", "/lib/b/1.jpg"}}}),
    [](const ::testing::TestParamInfo<OwnerCase>& info) { return std::string(info.param.name); });

// Here outer holds the folder shared by inner and twin, and only inner is synced. The folder /libx
// merely starts with the same text as /lib, and an album with an empty folder path takes no part.
TEST(AlbumFolders, RecordsOverlapsBothWaysAndBlocksOnlyUnsyncedAlbums) {
  const auto folders = AlbumFolders::of({albumAt("outer", "/lib"), albumAt("inner", "/lib/in"),
                                         albumAt("twin", "/lib/in"), albumAt("apart", "/libx"), albumAt("nowhere", "")},
                                        [](std::string_view id) { return id == "inner"; });
  EXPECT_EQ(folders.overlaps.at("outer"), (AlbumFolders::Ids{"inner", "twin"}));
  EXPECT_EQ(folders.overlaps.at("inner"), (AlbumFolders::Ids{"outer", "twin"}));
  // Albums with the very same folder overlap each other too, not only those nested one in the
  // other.
  EXPECT_EQ(folders.overlaps.at("twin"), (AlbumFolders::Ids{"inner", "outer"}));
  EXPECT_FALSE(folders.overlaps.contains("apart"));
  EXPECT_FALSE(folders.folderOf.contains("nowhere"));
  EXPECT_EQ(folders.synced, (AlbumFolders::Ids{"inner"}));
  // Both are unsynced and overlap the synced inner. The album apart is unsynced as well but
  // overlaps nothing, so it is not blocked.
  EXPECT_EQ(folders.blocked, (AlbumFolders::Ids{"outer", "twin"}));
  // All candidates blocked: the first after sorting.
  EXPECT_EQ(folders.ownerOf({"outer", "twin"}), "twin");
  // Only inner is free of a block, so it wins although it comes last in the list.
  EXPECT_EQ(folders.ownerOf({"outer", "twin", "inner"}), "inner");
}

// The scan over real nested folders, with the library taken from the
// state's albums when none is given.
TEST(ScanAlbumsForSync, KeepsNestedFilesInTheirOwnerOverRealFolders) {
  // mkdtemp writes the generated name over the X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char dir[] = "/tmp/lumarex-album-owner-XXXXXX";
  const fs::path root = mkdtemp(dir);
  fs::create_directories(root / "in");
  // The temporary streams close at the end of each statement, so both files are complete on disk
  // before the scan starts.
  std::ofstream(root / "top.jpg") << "t";
  std::ofstream(root / "in" / "deep.jpg") << "d";
  SyncEngineState state;
  state.albumsById["outer"] = albumAt("outer", root.string());
  state.albumsById["inner"] = albumAt("inner", (root / "in").string());
  // Makes inner the synced album, so outer is blocked for files that inner could own.
  state.albumRecords["inner"] = SyncAlbumRecord{};
  IoLocalSyncMediaScanner scanner;

  // Only outer is scanned, but with no library given the folders come from the state, where inner
  // claims in/deep.jpg. That file is left out of the result even though inner itself is not
  // scanned here, which leaves top.jpg alone.
  const auto outerOnly =
      runUntilComplete(scanAlbumsForSync(scanner, state, {state.albumsById["outer"]}, std::nullopt, std::stop_token()));
  ASSERT_EQ(outerOnly.files.size(), 1u);
  EXPECT_EQ(outerOnly.files[0].relativePath, "top.jpg");
  EXPECT_EQ(outerOnly.scannedAlbumIds, (std::set<std::string, std::less<>>{"outer"}));

  // With a library that does not know the inner album, the outer one keeps both.
  const auto alone = runUntilComplete(scanAlbumsForSync(
      scanner, state, {state.albumsById["outer"]}, std::vector<Album>{state.albumsById["outer"]}, std::stop_token()));
  // The state still holds inner and its sync record, but the library passed in replaces the
  // state's albums when owners are worked out. Without an overlapping folder, both top.jpg and
  // in/deep.jpg belong to outer.
  EXPECT_EQ(alone.files.size(), 2u);
  fs::remove_all(root);
}

}  // namespace
}  // namespace lumarex
