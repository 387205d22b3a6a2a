// The media push as a timed CLI, against the loopback test service in this
// process and real album folders in a temporary directory: a push with
// nothing to do over 10,000 and over 100,000 recorded files in 200 albums
// (the whole pass with its scan, the requests it made, the UI thread's
// longest slice), then 1,000 new 4 KiB files uploaded at level 5 (files per
// second). Prints, never fails.
#include <glib.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/temp_library.hpp"
#include "models/sync/run_budget.hpp"
#include "providers/sync/push_phase.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/sync/sync_media_ids.hpp"
#include "services/sync/sync_media_transfer_client.hpp"
#include "services/sync/sync_repository.hpp"
#include "support/cli_bench.hpp"
#include "support/sync_bench_session.hpp"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::bench;
using namespace std::chrono_literals;

// Writes real files and matching sync records, then runs PushPhase over them and measures the
// pass. The pushOnce lambda in main is the centre: it makes a new phase over the caller's state,
// spawns the push as a coroutine and turns the loop through BusyClock until a flag is set. The
// state outlives a pass, so the upload round builds on the records of the idle round before it.
// Requests are counted from the service's log, which has to be cleared before the pass.
constexpr int kAlbums = 200;
constexpr int kNewFiles = 1000;
constexpr const char* kEmail = "push@example.org";
constexpr const char* kPassword = "correct horse battery";

// The nanoseconds are cut, not rounded, to microseconds: 1.234567891 s becomes 1.234567 s. The
// result goes into the recorded fingerprint, so a change in precision here would change the
// fingerprints.
SyncTime modifiedOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return SyncTime(std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::microseconds(info.st_mtim.tv_nsec / 1000));
}

// What one pass cost: its wall time, the longest slice BusyClock saw and the number of entries in
// the service's log.
struct Push {
  double wallMs = 0;
  double longestMs = 0;
  std::size_t requests = 0;
};

}  // namespace

int main() {
  char pattern[] = "/tmp/lumarex-sync-push-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  // The service gets a folder beside the libraries, so removing a library after its round leaves
  // the service's data alone.
  fs::create_directories(dir / "service");
  ManualTime time;
  SignedInService session(dir / "service", kEmail, kPassword, time);
  testing::TempLibrary library;
  testing::FakeSettings settings;

  UnsupportedDeviceStorageAccess deviceStorage;
  IoSyncMediaTransferClient transfers(session.endpoint, time, time);
  SyncRepository repository(session.api, deviceStorage, transfers, time);
  FixedNetwork network;
  IoLocalSyncFileAccess fileAccess;
  IoLocalSyncMediaScanner scanner;
  SyncCollaborators with{*library.albums,
                         *library.albumsState,
                         session.auth,
                         *settings,
                         repository,
                         fileAccess,
                         scanner,
                         network,
                         time,
                         time};
  // One guard for all the passes, as the lambda below takes its token for each run.
  LifeGuard life;

  const auto pushOnce = [&](SyncEngineState& state, const std::vector<Album>& albums, const SyncTuning& tuning) {
    SyncStatePersistence persistence(state, time);
    PushPhase push(state, with, persistence);
    // Comes before the RunContext is made, because that takes the state's runGeneration.
    state.resetPerRun(false);
    RunBudget budget(tuning);
    const RunContext run(state.runGeneration, life.token(), [&] {
      return SyncSessionIdentity{session.auth.token(), session.auth.user()->id};
    });
    // Drops what signing in and earlier passes logged, so the count at the end belongs to this
    // pass.
    session.service.log().clear();
    BusyClock clock;
    bool done = false;
    const auto start = Steady::now();
    // Named, so that the coroutine's captures live until the push ends.
    const auto pushAll = [&]() -> Task<void> {
      // The flag is set after the await, so runUntil keeps turning the loop until the whole push
      // has ended, not just its first step.
      co_await push.pushMedia(run, albums, budget, tuning);
      done = true;
    };
    spawn(pushAll());
    clock.runUntil([&] { return done; });
    // Values in braces are evaluated from left to right, so the wall time is taken before the log
    // is read.
    return Push{milliseconds(Steady::now() - start), milliseconds(clock.longest),
                session.service.log().entries().size()};
  };

  // Each size gets its own folder and a fresh state, so the records of the first round don't weigh
  // on the second.
  for (const int files : {10'000, 100'000}) {
    const fs::path root = dir / ("library-" + std::to_string(files));
    SyncEngineState state;
    std::vector<Album> albums;
    for (int a = 0; a < kAlbums; ++a) {
      Album album;
      album.id = "album-" + std::to_string(a);
      album.title = "Album " + std::to_string(a);
      album.directoryPath = (root / album.title).string();
      // Made before the files are written, since an ofstream doesn't create missing folders.
      fs::create_directories(*album.directoryPath);
      albums.push_back(album);
      // The album goes both into the list passed to the push and into the state, under the same
      // id.
      state.albumsById.insert_or_assign(album.id, album);
    }
    // Every file recorded as the last push left it.
    for (int i = 0; i < files; ++i) {
      // The remainder gives 50 files to an album in the small round and 500 in the large one.
      const Album& album = albums[static_cast<std::size_t>(i % kAlbums)];
      const std::string name = "IMG_" + std::to_string(i) + ".jpg";
      const fs::path path = fs::path(*album.directoryPath) / name;
      // The unnamed stream is closed at the end of this statement. That matters: the size and
      // modification time read below are then those of the finished file.
      std::ofstream(path, std::ios::binary) << "picture " << i;
      SyncMediaRecord record;
      // The id is derived from the album id and the file name, so it comes out the same whenever
      // it is worked out again for this file.
      record.clientMediaId = derivedSyncMediaId(album.id, name);
      record.albumId = album.id;
      record.localPath = path.string();
      // Built from the file's real size and time on disk, so that a scan finding the file
      // untouched can match it to its record.
      record.fingerprint = fingerprintOf(record.localPath, album.directoryPath,
                                         static_cast<std::int64_t>(fs::file_size(path)), modifiedOf(path));
      record.remoteUpdatedAt = SyncTime(1'773'597'600'000'000us);
      record.checksumSha256 = std::string(64, 'a');
      state.storeRecord(std::move(record));
    }
    (void)state.takeMarks();

    const Push idle = pushOnce(state, albums, SyncTuning::forLevel(5));
    std::printf("sync_push: nothing to do over %d recorded files in %d albums\n", files, kAlbums);
    std::printf("  pass with scan        %.1f ms%s\n", idle.wallMs, files == 10'000 ? " (target <= 1000 ms)" : "");
    std::printf("  requests              %zu (target 0)\n", idle.requests);
    std::printf("  longest UI slice      %.2f ms (target <= 16 ms)\n", idle.longestMs);

    // The upload is measured once, on the small library. That pass still goes over the 10,000
    // recorded files beside the new ones.
    if (files == 10'000) {
      const fs::path folder = *albums.front().directoryPath;
      const std::string block(4096, 'x');
      for (int i = 0; i < kNewFiles; ++i) {
        // The number replaces as many x characters as it has digits, so the contents differ while
        // the size stays 4,096 bytes: 42 is followed by 4,094 of them.
        std::ofstream(folder / ("NEW_" + std::to_string(i) + ".jpg"), std::ios::binary)
            << i << block.substr(std::to_string(i).size());
      }
      // Takes the same state as the idle pass, so the files without a record are the ones just
      // written.
      const Push upload = pushOnce(state, albums, SyncTuning::forLevel(5));
      std::printf("sync_push: %d new 4 KiB files at level 5\n", kNewFiles);
      std::printf(
          "  pass                  %.1f ms, %.0f files/s (compare bench/test_service_raw's upload figure; "
          "target >= 0.5x)\n",
          upload.wallMs, kNewFiles / (upload.wallMs / 1000.0));
      std::printf("  requests              %zu\n", upload.requests);
      std::printf("  longest UI slice      %.2f ms (target <= 16 ms)\n", upload.longestMs);
    }
    std::error_code ignored;
    // Done outside the measured passes, and before the next, larger library is written.
    fs::remove_all(root, ignored);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
