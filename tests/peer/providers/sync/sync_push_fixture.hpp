/*
 * Runs the push steps by themselves, with real transfers to the loopback service and real files in
 * one album folder. SetUp() signs in, makes the transfers, the repository and the collaborators,
 * and ends with fresh(), which builds the steps around a new engine state and empties both the
 * folder and the service's library. A test then writes a file, which comes back as the entry a
 * scan would give, and hands it to send() with its options. Other helpers change the service's
 * side directly or read from it what arrived. State, budget and steps belong together, so a test
 * that runs several cases calls fresh() between them.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "core/async.hpp"
#include "models/sync/run_budget.hpp"
#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/sync/media_moves_phase.hpp"
#include "providers/sync/media_record_steps.hpp"
#include "providers/sync/push_phase.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "service/fault_table.hpp"
#include "services/api/api_exception.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"
#include "services/sync/sync_media_ids.hpp"
#include "services/sync/sync_media_transfer_client.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_service::FaultKind;
using test_service::InjectedFault;
using test_service::ServiceData;
using test_service::SyncLibrary;

// The one album id in use: fresh() registers the folder under it, and the local files and service
// rows made here carry it, so both sides speak of the same album.
inline constexpr const char* kAlbum = "album-trip";

// The real walk of album folders; an album a test names is reported as not
// listed completely, as a folder with an unreadable subfolder is.
class PartialScanner final : public LocalSyncMediaScanner {
 public:
  Task<LocalSyncScanResult> scanAlbums(std::vector<Album> albums, std::stop_token stop) override {
    LocalSyncScanResult result = co_await real.scanAlbums(std::move(albums), stop);
    // Only the mark of a complete listing goes; files found in the album stay in the result. An id
    // that was not scanned is simply not there to erase.
    for (const std::string& id : incomplete) result.scannedAlbumIds.erase(id);
    co_return result;
  }

  IoLocalSyncMediaScanner real;
  // fresh() leaves this set alone, so a test that goes on to another case clears it by itself.
  std::set<std::string> incomplete;
};

// The push steps over their own engine state, the loopback service with
// real transfers, and an album folder of the temporary library.
class SyncPushTest : public SyncProviderTest {
 public:
  using SyncProviderTest::service;

  void SetUp() override {
    SyncProviderTest::SetUp();
    signInSyncing();
    // Made from the bottom up: the repository is given the transfers, and the collaborators the
    // repository. TearDown() goes the other way.
    transfers = std::make_unique<IoSyncMediaTransferClient>(endpointOf(service(), service().caFile()), time, time);
    repository = std::make_unique<SyncRepository>(api(), deviceStorage, *transfers, time);
    with = std::make_unique<SyncCollaborators>(SyncCollaborators{*library->albums, *library->albumsState, *auth,
                                                                 **settings, *repository, fileAccess, walker, network,
                                                                 time, time});
    folder = fs::path(library->albumsFolder()) / "Trip";
    // The folder has to exist before fresh(), because directory_iterator throws on a missing one.
    fs::create_directories(folder);
    fresh();
  }
  // A new engine state and budget, and the service's library as it starts.
  void fresh() {
    // The steps go before the state they were built over, since the assignment to state below
    // destroys the old one.
    moves.reset();
    push.reset();
    upload.reset();
    records.reset();
    persistence.reset();
    state = std::make_unique<SyncEngineState>();
    persistence = std::make_unique<SyncStatePersistence>(*state, time);
    records = std::make_unique<MediaRecordSteps>(*state, *with, *persistence);
    upload = std::make_unique<ScannedFileUpload>(*state, *with, *persistence, *records);
    push = std::make_unique<PushPhase>(*state, *with, *persistence);
    moves = std::make_unique<MediaMovesPhase>(*state, *with, *persistence);
    // The budget is taken from the tuning as it is now, so a test that changes the tuning has to
    // call fresh() for the budget to follow.
    budget = RunBudget{tuning};
    Album album;
    album.id = kAlbum;
    album.directoryPath = folder.string();
    // The new state knows no albums, so the test album is entered again each time.
    state->albumsById.insert_or_assign(kAlbum, album);
    service().faults().clear();
    onService([](SyncLibrary& library, ServiceData&) {
      library.media.clear();
      library.albums.clear();
      library.maxUploadBytes.reset();
      library.storage = test_service::SyncStorage{};
    });
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    // Cleared last, so that counts start at zero and leave out the sign-in and any earlier case.
    service().log().clear();
  }
  void TearDown() override {
    // What was built over the library, the session and the service goes before the base class
    // cleans those up.
    moves.reset();
    push.reset();
    upload.reset();
    records.reset();
    persistence.reset();
    with.reset();
    repository.reset();
    transfers.reset();
    SyncProviderTest::TearDown();
  }

  RunContext runContext() {
    // The identity is read from the session each time it is asked for, not copied once, so a
    // sign-out or another user during a run shows up in it. Signed out, the user id is empty.
    return RunContext(state->runGeneration, life.token(), [this] {
      const auto& user = auth->user();
      return SyncSessionIdentity{auth->token(), user ? std::optional<std::int64_t>(user->id) : std::nullopt};
    });
  }

  LocalSyncMediaFile write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder / name;
    // The stream is a temporary and closes at the end of this statement. The bytes are therefore
    // on disk before fileAt() reads size and time; an existing file of that name is replaced.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return fileAt(path);
  }
  LocalSyncMediaFile fileAt(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    LocalSyncMediaFile file;
    file.path = path.string();
    // The bare file name is enough as the relative path because the files lie directly in the
    // album folder. Kind and MIME type are fixed, whatever the name says.
    file.relativePath = path.filename().string();
    file.fileName = path.filename().string();
    file.albumId = kAlbum;
    file.mediaKind = "image";
    file.mimeType = "image/jpeg";
    file.sizeBytes = info.st_size;
    // Nanoseconds are cut to whole microseconds: 1999999 ns become 1999 us. The fingerprint below
    // is made from this same value and the size, so the entry agrees with itself.
    file.modifiedAt =
        SyncTime(std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::microseconds(info.st_mtim.tv_nsec / 1000));
    file.fingerprint = fingerprintOf(file.path, folder.string(), file.sizeBytes, file.modifiedAt);
    return file;
  }

  std::optional<std::string> send(const LocalSyncMediaFile& file, ScannedFileUploadOptions options) {
    const RunContext run = runContext();
    // The member budget goes into each send, so a test can look at one budget over several files
    // until fresh() replaces it.
    return drive(upload->uploadScannedFile(run, file, budget, std::move(options), tuning));
  }
  ScannedFileUploadOptions newFile(const LocalSyncMediaFile& file) {
    // The id is derived from album and relative path, so writing the same name again gives the
    // same id.
    return {.mediaId = derivedSyncMediaId(kAlbum, file.relativePath), .expectNew = true};
  }

  void onService(const std::function<void(SyncLibrary&, ServiceData&)>& change) {
    service().state().with([&](ServiceData& data) { change(serviceLibrary(data), data); });
  }
  // A live row on the service under `id` in the album with these bytes.
  void serviceHolds(const std::string& id, const std::string& bytes) {
    // The checksum comes from hashing a real file, which is removed at once so that a scan or an
    // upload in the test does not meet it. A test should not use the name probe.bin itself.
    const std::string hash = *sha256HexNow(write("probe.bin", bytes).path);
    fs::remove(folder / "probe.bin");
    onService([&](SyncLibrary&, ServiceData& data) {
      test_service::SyncMediaRow row;
      row.clientMediaId = id;
      row.clientAlbumId = kAlbum;
      row.originalFilename = "a.jpg";
      row.sizeBytes = static_cast<std::int64_t>(bytes.size());
      row.checksumSha256 = hash;
      // The row is put straight into the service's state, so no request for it appears in the log
      // and the counts stay those of the code under test.
      data.area<test_service::SyncState>().putMedia(data.accountByEmail(kEmail)->id, row, data.now());
    });
  }
  std::size_t completes() { return count("POST /sync/uploads/complete"); }
  std::size_t puts() {
    std::size_t n = 0;
    for (const auto& entry : service().log().entries()) n += entry.method == "PUT" ? 1 : 0;
    return n;
  }
  std::optional<std::string> serviceChecksum(const std::string& id) {
    return service().state().with([&](ServiceData& data) -> std::optional<std::string> {
      // An id without a row gives an empty result instead of failing, so a test can check that
      // nothing arrived.
      const auto& media = serviceLibrary(data).media;
      const auto found = media.find(id);
      if (found == media.end()) return std::nullopt;
      return found->second.checksumSha256;
    });
  }

  PartialScanner walker;
  LifeGuard life;
  std::unique_ptr<SyncEngineState> state;
  // Declared before the budget, whose initialiser reads it: members are initialised in the order
  // of declaration.
  SyncTuning tuning = SyncTuning::forLevel(5);
  RunBudget budget{tuning};
  std::unique_ptr<IoSyncMediaTransferClient> transfers;
  std::unique_ptr<SyncRepository> repository;
  std::unique_ptr<SyncCollaborators> with;
  std::unique_ptr<SyncStatePersistence> persistence;
  std::unique_ptr<MediaRecordSteps> records;
  std::unique_ptr<ScannedFileUpload> upload;
  std::unique_ptr<PushPhase> push;
  std::unique_ptr<MediaMovesPhase> moves;
  fs::path folder;
};

}  // namespace lumarex::testing
