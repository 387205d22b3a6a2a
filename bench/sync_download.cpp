// The download drain as a timed CLI, against the loopback test service in
// this process and a real album folder in a temporary directory: a page of
// 3 MB files and a page of 4 KiB files at level 5 (files/s and MB/s beside
// the service's own signed-GET figures, measured in the same run by
// bench/test_service_raw), then one 64 MiB file at level 3 against the
// level's transfer rate; for each the UI thread's longest slice. Prints,
// never fails.
//
//   build/bench/sync_download [3 MB files] [4 KiB files] [large MiB]
#include <openssl/sha.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/testing/manual_time.hpp"
#include "core/timers.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/temp_library.hpp"
#include "models/sync/run_budget.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/sync/downloads_phase.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "service/sync_state.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/sync/local_sync_media_scanner.hpp"
#include "services/sync/sync_media_transfer_client.hpp"
#include "services/sync/sync_repository.hpp"
#include "services/sync/sync_staging_files.hpp"
#include "support/cli_bench.hpp"
#include "support/sync_bench_session.hpp"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::bench;
using namespace std::chrono_literals;

constexpr const char* kEmail = "download@example.org";
constexpr const char* kPassword = "correct horse battery";

// Gives 64 lowercase digits, the high half of each byte first, so a byte 0x0f becomes "0f". The
// same text goes into the service's row and into the queued item, so both sides name one checksum.
std::string sha256Hex(const std::string& bytes) {
  unsigned char sum[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sum);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : sum) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

// The figures of one drain; placed is the number of media records its state holds at the end, to
// be read beside the number of files asked for.
struct Drain {
  double wallSeconds = 0;
  double longestMs = 0;
  std::size_t placed = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, and a count of zero or less skips its part of the
  // report below, so "0 0 64" runs the large file alone.
  const int largeFiles = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int smallFiles = argc > 2 ? std::atoi(argv[2]) : 10'000;
  const int bigMiB = argc > 3 ? std::atoi(argv[3]) : 64;

  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/lumarex-sync-download-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  fs::create_directories(dir / "service");

  // The service's own figure first, in a process of its own.
  std::string peer;
  // The peer gets the same file count as the 4 KiB part. Its output is kept in a string and
  // printed under the report's own heading later.
  const bool peerRan = runQuiet({LUMAREX_TEST_SERVICE_RAW_PATH, std::to_string(smallFiles), "64"}, &peer);

  // Two kinds of time are in use: the session, the repository, the staging files and the
  // persistence get this manual one, while the transfers and the collaborators get the system
  // clock and GLib timers, without which a paced level could not be measured.
  ManualTime time;
  SignedInService session(dir / "service", kEmail, kPassword, time);
  const std::int64_t account = session.accountId(kEmail);
  testing::TempLibrary library;
  testing::FakeSettings settings;
  SystemClock wallClock;
  GLibTimers wallTimers;
  UnsupportedDeviceStorageAccess deviceStorage;
  IoSyncMediaTransferClient transfers(session.endpoint, wallClock, wallTimers);
  SyncRepository repository(session.api, deviceStorage, transfers, time);
  FixedNetwork network;
  IoLocalSyncFileAccess fileAccess(std::make_shared<SyncStagingFiles>(dir / "cache", dir / "cache" / "tmp", time));
  NothingScanner scanner;
  // The drain waits between files on the real clock.
  SyncCollaborators with{*library.albums, *library.albumsState,
                         session.auth,    *settings,
                         repository,      fileAccess,
                         scanner,         network,
                         wallClock,       wallTimers};
  LifeGuard life;
  runUntilComplete(library.albumsState->load());
  // Created once and shared: the service's rows, the queued items and the state of each drain
  // refer to this album's id.
  const Album album = runUntilComplete(library.albumsState->createEmptyAlbum("Downloads")).album;

  // Rows of one album whose bytes the service keeps in one blob file each
  // size: the drain fetches every row, the service stores the bytes once.
  int nextId = 0;
  // nextId runs on across the drains, so no media id is used twice: with the default counts the
  // first drain takes m1 to m2000 and the second starts at m2001.
  const auto queueRows = [&](SyncEngineState& state, int count, std::size_t size) {
    // Read before the loop moves nextId, so one drain has one fill letter. With the default counts
    // the three drains start at 0, 2000 and 12000, which gives 'a', 'y' and 'o'.
    const std::string bytes(size, static_cast<char>('a' + nextId % 26));
    const std::string blob = "bench-" + std::to_string(size) + ".blob";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a row names it.
    std::ofstream(session.service.blobDir() / blob, std::ios::binary) << bytes;
    const std::string checksum = sha256Hex(bytes);
    for (int i = 0; i < count; ++i) {
      const std::string id = "m" + std::to_string(++nextId);
      test_service::SyncMediaRow row;
      row.clientMediaId = id;
      row.clientAlbumId = album.id;
      row.originalFilename = "IMG_" + id + ".jpg";
      row.sizeBytes = static_cast<std::int64_t>(size);
      row.checksumSha256 = checksum;
      row.blobFile = blob;
      session.service.state().with([&](test_service::ServiceData& data) {
        data.area<test_service::SyncState>().putMedia(account, row, data.now());
      });
      // The items go straight into the pull queue with the values of the service's row, so the
      // timed part starts at the downloads and needs no manifest fetched first.
      SyncMediaManifestItem item;
      item.clientMediaId = id;
      item.clientAlbumId = album.id;
      item.originalFilename = row.originalFilename;
      item.sizeBytes = row.sizeBytes;
      item.checksumSha256 = checksum;
      item.updatedAt = localtime::fromClock(time.now());
      state.pullQueue.push_back(item);
    }
  };

  // Each call builds a fresh state, budget and change list, so neither the queue nor the placed
  // count carries over from the drain before. Rows and blob are prepared ahead of the start time
  // and are not part of the figure.
  const auto drain = [&](int count, std::size_t size, int level) {
    SyncEngineState state;
    state.albumsById[album.id] = album;
    queueRows(state, count, size);
    SyncStatePersistence persistence(state, time);  // no store: nothing is written
    DownloadsPhase downloads(state, with, persistence);
    const SyncTuning tuning = SyncTuning::forLevel(level);
    RunBudget budget(tuning);
    LibraryChanges changes;
    // The identity is read from the session at each call; user() is dereferenced, so the session
    // has to stay signed in while the run lives.
    const RunContext run(state.runGeneration, life.token(), [&] {
      return SyncSessionIdentity{session.auth.token(), session.auth.user()->id};
    });
    BusyClock clock;
    bool done = false;
    const auto start = Steady::now();
    // Named, so that the coroutine's captures live until the drain ends.
    const auto drainAll = [&]() -> Task<void> {
      // Ends when the queue is empty, when the run is no longer current or when a page's drain
      // returns true. All three ways lead to done, which the loop in runUntil waits for.
      while (!state.pullQueue.empty() && run.current()) {
        if (co_await downloads.drainCurrentPage(run, budget, changes, tuning)) break;
      }
      done = true;
    };
    spawn(drainAll());
    clock.runUntil([&] { return done; });
    // Braced values are evaluated from left to right, so the wall time is taken first, before the
    // records are counted and the files removed.
    const Drain result{std::chrono::duration<double>(Steady::now() - start).count(), milliseconds(clock.longest),
                       state.mediaRecords().size()};
    std::error_code ignored;
    // The downloaded files go before the next drain begins, so the sets do not add up on the disk;
    // a file that cannot be removed is passed over.
    for (const auto& [id, record] : state.mediaRecords()) fs::remove(record.localPath, ignored);
    return result;
  };

  std::printf("sync_download: the download drain against the loopback service\n");
  if (peerRan) {
    std::printf("bench/test_service_raw in this run:\n%s", peer.c_str());
  } else {
    std::printf("bench/test_service_raw did not run; no peer figure\n");
  }
  // Rates come from the requested count, not from the placed one, so they hold only where the two
  // printed numbers agree. MB is decimal here: 2000 files of 3,000,000 bytes are 6000 MB.
  const auto report = [](const char* what, int count, std::size_t size, const Drain& d) {
    const double mb = static_cast<double>(count) * static_cast<double>(size) / 1e6;
    std::printf("%s: %d files, %zu placed\n", what, count, d.placed);
    std::printf("  %8.1f files/s  %7.1f MB/s  (%.1f s; target >= 0.5x the signed GET above)\n", count / d.wallSeconds,
                mb / d.wallSeconds, d.wallSeconds);
    std::printf("  longest UI slice %.2f ms (target <= 16 ms)\n", d.longestMs);
  };
  if (largeFiles > 0) report("level 5, 3 MB files", largeFiles, 3'000'000, drain(largeFiles, 3'000'000, 5));
  if (smallFiles > 0) report("level 5, 4 KiB files", smallFiles, 4096, drain(smallFiles, 4096, 5));
  if (bigMiB > 0) {
    // Widened before the shift, so that large sizes do not overflow an int; 64 becomes 67,108,864
    // bytes.
    const std::size_t size = static_cast<std::size_t>(bigMiB) << 20;
    const Drain paced = drain(1, size, 3);
    const double rate = static_cast<double>(size) / paced.wallSeconds;
    // transferRate is optional and dereferenced unchecked, so the level named here must be one
    // that has a rate, and the same one as in the drain above.
    const double target = static_cast<double>(*SyncTuning::forLevel(3).transferRate);
    // Both rates are bytes per second, divided by 2^20 for MiB. The percentage is signed: 0.95 of
    // the target prints as -5.0 %.
    std::printf(
        "level 3, one %d MiB file: %.2f MiB/s against the level's %.2f MiB/s (%+.1f %%; target within "
        "+-10 %%)\n",
        bigMiB, rate / (1 << 20), target / (1 << 20), (rate / target - 1) * 100);
    std::printf("  longest UI slice %.2f ms (target <= 16 ms)\n", paced.longestMs);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
