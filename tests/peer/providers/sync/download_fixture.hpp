/*
 * Sets up downloads of single files, and their placement into an album folder, with real files on
 * disk and a loopback service. A test writes an album file, stores its record, builds a manifest
 * row and hands staged bytes to the placement, then reads the folder and the engine state. The
 * state, the file access and the collaborators are shared by the placement and the item download,
 * so what one does is seen by the other. SetUp of the base has to run and sign in first, and the
 * helpers that write bytes need the staging folder made at its end.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "core/clock.hpp"
#include "core/generation.hpp"
#include "media/library/file_name_fitting.hpp"
#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/sync/download_item.hpp"
#include "providers/sync/download_placement.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_fingerprint.hpp"
#include "services/sync/sync_media_transfer_client.hpp"
#include "services/sync/sync_repository.hpp"
#include "services/sync/sync_staging_files.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;

// The real file access; `afterHash` runs once a whole-file hash of a path
// has been taken, as an editor saving at that moment would.
class EditingFileAccess final : public LocalSyncFileAccess {
 public:
  using LocalSyncFileAccess::sha256Hex;
  Task<std::optional<LocalSyncFileStat>> stat(std::string path) const override { return real->stat(std::move(path)); }
  Stream<std::string> openRead(std::string path) const override { return real->openRead(std::move(path)); }
  // Passed on without calling the hook: only the whole-file hash gives a test its moment to edit
  // the file.
  Task<std::optional<std::string>> quickHashHex(std::string path) const override {
    return real->quickHashHex(std::move(path));
  }
  Task<std::optional<std::string>> sha256Hex(std::string path, std::stop_token stop) const override {
    auto sum = co_await real->sha256Hex(path, stop);
    // The sum is already taken when the hook runs, so the caller gets the hash of the old bytes
    // while the file may hold new ones. `path` was passed on as a copy because it is needed here.
    if (afterHash) afterHash(path);
    co_return sum;
  }
  Task<void> deleteFileIfExists(std::string path) const override { return real->deleteFileIfExists(std::move(path)); }

  Task<std::string> createTempFilePath(std::string fileName) const override {
    return real->createTempFilePath(std::move(fileName));
  }

  // Empty by default, in which case the class simply passes calls on.
  std::function<void(const std::string&)> afterHash;
  std::unique_ptr<IoLocalSyncFileAccess> real = std::make_unique<IoLocalSyncFileAccess>();
};

// The old content is replaced, and the stream is closed when the statement ends, so the bytes can
// be read back at once. The folder must exist.
inline void write(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened gives an empty string, the same as an empty file. Check that it
// exists where the difference matters.
inline std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The names in an album folder.
inline std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  // The album's own marker aside; a hidden staging sibling left behind counts.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != ".nomedia") names.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order; sorting lets tests compare with a plain list.
  std::ranges::sort(names);
  return names;
}

// Placement and single downloads over an engine state of their own, a real
// library and the loopback service.
class DownloadTest : public SyncProviderTest {
 protected:
  void SetUp() override {
    SyncProviderTest::SetUp();
    signInSyncing();
    // Bytes come over a real transfer client; the manual clock holds still
    // for everything else.
    transfers = std::make_unique<IoSyncMediaTransferClient>(endpointOf(service(), service().caFile()), wallClock,
                                                            wallTimers, std::chrono::milliseconds(100));
    syncRepository = std::make_unique<SyncRepository>(api(), deviceStorage, *transfers, time);
    with = std::make_unique<SyncCollaborators>(SyncCollaborators{*library->albums, *library->albumsState, *auth,
                                                                 **settings, *syncRepository, files, scanner, network,
                                                                 time, time});
    // Predictable ids: the first ends in 1, the second in 2. The counter is kept in `uuids`, so a
    // test can work out the id handed out last.
    with->newUuid = [this] { return "9b2f7c1e-0000-4000-8000-00000000000" + std::to_string(++uuids); };
    placement = std::make_unique<DownloadPlacement>(state, *with);
    drive(library->albumsState->load());
    album = drive(library->albumsState->createEmptyAlbum("Trip")).album;
    // The state has to know the album as well as the library does, since fingerprints are taken
    // with state.albumsById.
    state.albumsById[album.id] = album;
    stagingFolder = library->home + "/staging";
    const fs::path cache = library->home + "/cache";
    // Only the inner access is exchanged. `files`, which the collaborators were given above, stays
    // the same object and now makes its temporary files under the test's own cache folder.
    files.real =
        std::make_unique<IoLocalSyncFileAccess>(std::make_shared<SyncStagingFiles>(cache, cache / "tmp", time));
    items = std::make_unique<DownloadItem>(state, *with);
    // The streams in write() do not create folders, so this has to happen before the first staged
    // file.
    fs::create_directories(stagingFolder);
  }
  // Takes things down in the reverse order of their making: the item download and the placement
  // were built on the collaborators, and those on the repository and its transfers. The base comes
  // last because it owns the library and the sign-in.
  void TearDown() override {
    items.reset();
    placement.reset();
    with.reset();
    syncRepository.reset();
    transfers.reset();
    SyncProviderTest::TearDown();
  }

  std::string inAlbum(const std::string& name) const { return *album.directoryPath + "/" + name; }
  // The counter gives each download a path of its own, download-1, then download-2, so a staged
  // file left behind is not overwritten by the next.
  std::string staged(const std::string& content) {
    const std::string path = stagingFolder + "/download-" + std::to_string(++staging);
    write(path, content);
    return path;
  }
  // Size and checksum are worked out from `content`, so the row agrees with the bytes when the
  // same content is passed to place().
  SyncMediaManifestItem row(const std::string& name, const std::string& content, std::string id = "m1") const {
    SyncMediaManifestItem item;
    item.clientMediaId = std::move(id);
    item.clientAlbumId = album.id;
    item.originalFilename = name;
    item.sizeBytes = static_cast<std::int64_t>(content.size());
    item.checksumSha256 = sha256HexNow(stagedForSum(content));
    // The present time of the manual clock, one hour after the remote time of a record from
    // synced(), so the row counts as newer.
    item.updatedAt = localtime::fromClock(time.now());
    return item;
  }
  std::string stagedForSum(const std::string& content) const {
    // One path is used again for each sum and is kept apart from the staged downloads. Take the
    // hash before the next call overwrites it.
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
    // Taken from the file as it is now, while the checksum below comes from syncedContent. Passing
    // content other than what is on disk gives a file that was changed here since its sync.
    // Without a file the fingerprint is "gone".
    record.fingerprint = drive(fingerprintForPath(files, state.albumsById, path, album.id)).value_or("gone");
    record.remoteUpdatedAt = localtime::fromClock(time.now() - std::chrono::hours(1));
    record.origin = origin;
    record.checksumSha256 = sha256HexNow(stagedForSum(syncedContent));
    state.storeRecord(record);
    return record;
  }
  std::optional<std::string> place(const SyncMediaManifestItem& item, std::optional<SyncMediaRecord> record,
                                   const std::string& content) {
    // The identity is read from the sign-in whenever the context asks, not once at the start, so a
    // change of account while the placement runs can be noticed.
    const RunContext context(generation, life.token(), [this] {
      return SyncSessionIdentity{auth->token(), auth->user() ? std::optional(auth->user()->id) : std::nullopt};
    });
    return drive(placement->placeDownloadedFile(context, item, std::move(record), album.id, staged(content)));
  }
  // The local item the conflict kept: a new id, waiting for its upload.
  void expectKeptAsNewLocalItem(const std::string& path) {
    const SyncMediaRecord* kept = state.recordForPath(path);
    ASSERT_NE(kept, nullptr);
    // Compares with the id handed out last, so call this before something else in the test draws
    // another one.
    EXPECT_EQ(kept->clientMediaId, "9b2f7c1e-0000-4000-8000-00000000000" + std::to_string(uuids));
    EXPECT_EQ(kept->fingerprint, kPendingUploadFingerprint);
    EXPECT_EQ(kept->remoteUpdatedAt, SyncTime{});
    EXPECT_EQ(kept->origin, SyncMediaOrigin::local);
    EXPECT_FALSE(kept->checksumSha256);
  }

  // The transfer client gets real time and real timers, as its bytes travel over a real
  // connection; the manual clock would not move on by itself.
  SystemClock wallClock;
  GLibTimers wallTimers;
  std::unique_ptr<IoSyncMediaTransferClient> transfers;
  Generation generation;
  LifeGuard life;
  int uuids = 0;
  EditingFileAccess files;
  // Declared before the objects that work on it, so it is destroyed after them.
  SyncEngineState state;
  std::unique_ptr<SyncCollaborators> with;
  std::unique_ptr<DownloadPlacement> placement;
  std::unique_ptr<DownloadItem> items;
  // The album is known to the service too: rows of other clients land in it.
  Album album;
  std::string stagingFolder;
  int staging = 0;
};
}  // namespace lumarex::testing
