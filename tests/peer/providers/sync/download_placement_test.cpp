#include "providers/sync/download_placement.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "core/generation.hpp"
#include "media/library/file_name_fitting.hpp"
#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_fingerprint.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

// The real file access; `afterHash` runs once a whole-file hash of a path
// has been taken, as an editor saving at that moment would.
class EditingFileAccess final : public LocalSyncFileAccess {
 public:
  using LocalSyncFileAccess::sha256Hex;
  Task<std::optional<LocalSyncFileStat>> stat(std::string path) const override { return real.stat(std::move(path)); }
  Stream<std::string> openRead(std::string path) const override { return real.openRead(std::move(path)); }
  Task<std::optional<std::string>> quickHashHex(std::string path) const override {
    return real.quickHashHex(std::move(path));
  }
  Task<std::optional<std::string>> sha256Hex(std::string path, std::stop_token stop) const override {
    auto sum = co_await real.sha256Hex(path, stop);
    if (afterHash) afterHash(path);
    co_return sum;
  }
  Task<void> deleteFileIfExists(std::string path) const override { return real.deleteFileIfExists(std::move(path)); }

  std::function<void(const std::string&)> afterHash;
  IoLocalSyncFileAccess real;
};

void write(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The names in an album folder.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  // The album's own marker aside; a hidden staging sibling left behind counts.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != ".nomedia") names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

class DownloadPlacementTest : public SyncProviderTest {
 protected:
  void SetUp() override {
    SyncProviderTest::SetUp();
    signInSyncing();
    with = std::make_unique<SyncCollaborators>(SyncCollaborators{*library->albums, *library->albumsState, *auth,
                                                                 **settings, *syncRepository, files, scanner, network,
                                                                 time, time});
    with->newUuid = [this] { return "9b2f7c1e-0000-4000-8000-00000000000" + std::to_string(++uuids); };
    placement = std::make_unique<DownloadPlacement>(state, *with);
    drive(library->albumsState->load());
    album = drive(library->albumsState->createEmptyAlbum("Trip")).album;
    state.albumsById[album.id] = album;
    stagingFolder = library->home + "/staging";
    fs::create_directories(stagingFolder);
  }
  void TearDown() override {
    placement.reset();
    with.reset();
    SyncProviderTest::TearDown();
  }

  std::string inAlbum(const std::string& name) const { return *album.directoryPath + "/" + name; }
  std::string staged(const std::string& content) {
    const std::string path = stagingFolder + "/download-" + std::to_string(++staging);
    write(path, content);
    return path;
  }
  SyncMediaManifestItem row(const std::string& name, const std::string& content, std::string id = "m1") const {
    SyncMediaManifestItem item;
    item.clientMediaId = std::move(id);
    item.clientAlbumId = album.id;
    item.originalFilename = name;
    item.sizeBytes = static_cast<std::int64_t>(content.size());
    item.checksumSha256 = sha256HexNow(stagedForSum(content));
    item.updatedAt = localtime::fromClock(time.now());
    return item;
  }
  std::string stagedForSum(const std::string& content) const {
    const std::string path = stagingFolder + "/sum";
    write(path, content);
    return path;
  }
  // The record of a file synced earlier: its fingerprint as it is now and
  // the checksum of `syncedContent`.
  SyncMediaRecord synced(const std::string& path, const std::string& syncedContent, std::string id = "m1",
                         SyncMediaOrigin origin = SyncMediaOrigin::remote) {
    SyncMediaRecord record;
    record.clientMediaId = std::move(id);
    record.albumId = album.id;
    record.localPath = path;
    record.fingerprint = drive(fingerprintForPath(files, state.albumsById, path, album.id)).value_or("gone");
    record.remoteUpdatedAt = localtime::fromClock(time.now() - std::chrono::hours(1));
    record.origin = origin;
    record.checksumSha256 = sha256HexNow(stagedForSum(syncedContent));
    state.storeRecord(record);
    return record;
  }
  std::optional<std::string> place(const SyncMediaManifestItem& item, std::optional<SyncMediaRecord> record,
                                   const std::string& content) {
    const RunContext context(generation, life.token(), [this] {
      return SyncSessionIdentity{auth->token(), auth->user() ? std::optional(auth->user()->id) : std::nullopt};
    });
    return drive(placement->placeDownloadedFile(context, item, std::move(record), album.id, staged(content)));
  }
  // The local item the conflict kept: a new id, waiting for its upload.
  void expectKeptAsNewLocalItem(const std::string& path) {
    const SyncMediaRecord* kept = state.recordForPath(path);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->clientMediaId, "9b2f7c1e-0000-4000-8000-00000000000" + std::to_string(uuids));
    EXPECT_EQ(kept->fingerprint, kPendingUploadFingerprint);
    EXPECT_EQ(kept->remoteUpdatedAt, SyncTime{});
    EXPECT_EQ(kept->origin, SyncMediaOrigin::local);
    EXPECT_FALSE(kept->checksumSha256);
  }

  Generation generation;
  LifeGuard life;
  int uuids = 0;
  EditingFileAccess files;
  SyncEngineState state;
  std::unique_ptr<SyncCollaborators> with;
  std::unique_ptr<DownloadPlacement> placement;
  Album album;
  std::string stagingFolder;
  int staging = 0;
};

TEST_F(DownloadPlacementTest, ANewRowIsCopiedIntoTheAlbumUnderItsName) {
  const auto placed = place(row("IMG_1.jpg", "remote"), std::nullopt, "remote");
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, inAlbum("IMG_1.jpg"));
  EXPECT_EQ(read(*placed), "remote");
}

TEST_F(DownloadPlacementTest, AnUnchangedSyncedCopyIsReplacedInPlace) {
  write(inAlbum("IMG_1.jpg"), "old");
  const SyncMediaRecord record = synced(inAlbum("IMG_1.jpg"), "old");
  const auto placed = place(row("IMG_1.jpg", "newer"), record, "newer");
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, inAlbum("IMG_1.jpg"));
  EXPECT_EQ(read(*placed), "newer");
  EXPECT_EQ(namesIn(*album.directoryPath), std::vector<std::string>{"IMG_1.jpg"});
}

// Each case leaves the local file as it is and lands the download beside it.
TEST_F(DownloadPlacementTest, ALocalFileThatIsNotTheSyncedCopyIsNeverOverwritten) {
  struct Case {
    const char* name;
    // The content the record says was synced, and the local content.
    const char* synced;
    const char* local;
    // The local file is changed right after its hash is taken.
    bool editAfterHash;
    bool boundByName;
  };
  const Case cases[] = {
      {"edited.jpg", "old", "edited locally", false, false},
      {"racing.jpg", "old", "old", true, false},
      {"bound.jpg", "old", "oth", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = inAlbum(c.name);
    const std::string id = "m" + std::to_string(++n);
    // The fingerprint is taken of the file as it was synced, or, for a file
    // bound by name and size, of that other photo itself.
    write(path, c.boundByName ? c.local : c.synced);
    const SyncMediaRecord record = synced(path, c.synced, id);
    write(path, c.local);
    files.afterHash = nullptr;
    if (c.editAfterHash)
      files.afterHash = [path](const std::string& hashed) {
        if (hashed == path) write(path, "edited during the hash");
      };
    const auto placed = place(row(c.name, "newer", id), record, "newer");
    files.afterHash = nullptr;
    ASSERT_TRUE(placed);
    const SplitFileName parts = splitFileName(c.name);
    EXPECT_EQ(*placed, inAlbum(parts.base + " (2)" + parts.extension));
    EXPECT_EQ(read(*placed), "newer");
    EXPECT_NE(read(path), "newer");
    expectKeptAsNewLocalItem(path);
  }
}

TEST_F(DownloadPlacementTest, AnIdenticalFileAlreadyThereIsAdoptedAndOneOfOtherBytesIsNot) {
  write(inAlbum("IMG_1.jpg"), "same bytes");
  write(inAlbum("IMG_2.jpg"), "othr bytes");
  EXPECT_EQ(place(row("IMG_1.jpg", "same bytes"), std::nullopt, "same bytes"), inAlbum("IMG_1.jpg"));
  const auto second = place(row("IMG_2.jpg", "same bytes"), std::nullopt, "same bytes");
  EXPECT_EQ(second, inAlbum("IMG_2 (2).jpg"));
  EXPECT_EQ(read(inAlbum("IMG_2.jpg")), "othr bytes");
}

TEST_F(DownloadPlacementTest, NamesTheScanWouldNotListPlaceNothingAndExcludeTheRow) {
  for (const char* name : {"..", "a/b", "", "../x.jpg", ".x.jpg"}) {
    SCOPED_TRACE(name);
    OwedDownload owed;
    owed.item = row(name, "bytes");
    state.putOwedDownload("m1", owed);
    EXPECT_EQ(place(row(name, "bytes"), std::nullopt, "bytes"), std::nullopt);
    EXPECT_TRUE(namesIn(*album.directoryPath).empty());
    ASSERT_TRUE(state.excludedRows().contains("m1"));
    EXPECT_EQ(state.excludedRows().at("m1").reason, ExcludedReason::unlistableName);
    EXPECT_FALSE(state.owedDownloads().contains("m1"));
  }
}

TEST_F(DownloadPlacementTest, AwkwardNamesAreSanitisedIntoTheAlbumFolder) {
  const std::string controls = std::string("a\x01\x1f") + "b.jpg";
  const std::string longName = std::string(300, 'n') + ".jpg";
  for (const std::string& name : {std::string("a/b.jpg"), controls, longName}) {
    SCOPED_TRACE(name.substr(0, 20));
    const auto placed = place(row(name, "bytes"), std::nullopt, "bytes");
    ASSERT_TRUE(placed);
    EXPECT_EQ(fs::path(*placed).parent_path(), fs::path(*album.directoryPath));
    EXPECT_LE(fs::path(*placed).filename().string().size(), 255U);
    EXPECT_EQ(read(*placed), "bytes");
  }
}

}  // namespace
}  // namespace lumarex::testing
