// A first manifest pull as a timed CLI: 50,000 media rows in 100 albums,
// every one already in step with a record on this device, read in pages of
// 1,000 from the loopback test service in this process. Prints per page the
// time the UI thread was busy applying it, the file reads it made, its
// longest single slice, and the peak RSS. Prints, never fails.
#include <glib.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/temp_library.hpp"
#include "models/sync/run_budget.hpp"
#include "providers/sync/downloads_phase.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/manifest_pull_phase.hpp"
#include "providers/sync/reconcile_phase.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "service/sync_state.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/sync/sync_repository.hpp"
#include "support/cli_bench.hpp"
#include "support/sync_bench_session.hpp"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::bench;
using namespace std::chrono_literals;

// Puts the same rows on both sides, as service rows and as device records in one SyncEngineState,
// then drives the pull a page at a time on the calling thread. The phases share that state:
// fillPullQueue leaves the next cursor in it, and the loop in main copies that into the pending
// cursor before it asks again. When the cursor runs out, maybeAdvanceManifestCursor is run to
// close the window. BusyClock gives the time figures and CountingFileAccess the read counts, taken
// as differences around a page.
constexpr int kRows = 50'000;
constexpr int kAlbums = 100;
constexpr int kPageSize = 1'000;
constexpr const char* kEmail = "pull@example.org";
constexpr const char* kPassword = "correct horse battery";

// Counts every read of a local file the pull asks for.
class CountingFileAccess final : public LocalSyncFileAccess {
 public:
  // The count goes up when the call is made, not when the task is awaited, so a read that fails or
  // is dropped is still counted.
  Task<std::optional<LocalSyncFileStat>> stat(std::string path) const override {
    ++reads;
    return real.stat(std::move(path));
  }
  Stream<std::string> openRead(std::string path) const override {
    ++reads;
    return real.openRead(std::move(path));
  }
  Task<std::optional<std::string>> quickHashHex(std::string path) const override {
    ++reads;
    return real.quickHashHex(std::move(path));
  }
  Task<std::optional<std::string>> sha256Hex(std::string path, std::stop_token stop) const override {
    ++reads;
    return real.sha256Hex(std::move(path), std::move(stop));
  }
  // Passed on without counting, since a deletion reads nothing.
  Task<void> deleteFileIfExists(std::string path) const override { return real.deleteFileIfExists(std::move(path)); }

  // Mutable because the overrides are const, and atomic so that calls from other threads would be
  // counted without a race.
  mutable std::atomic<long> reads{0};
  IoLocalSyncFileAccess real;
};

// Linux gives ru_maxrss in KiB, so 204,800 comes out as 200.0. It is a high-water mark of the
// whole process: it can't fall from page to page, and it includes the service's rows and the
// set-up.
double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The prefix has 24 characters and the number is padded to 12, so an id has 36 and fits the buffer
// with its end mark. The padding also makes text order equal number order: 7 ends in 000000000007.
std::string mediaId(int i) {
  char id[40];
  std::snprintf(id, sizeof id, "5f0c2a8e-3b1d-4c6f-9a7e-%012d", i);
  return id;
}

}  // namespace

int main() {
  // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char pattern[] = "/tmp/lumarex-sync-pull-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  ManualTime time;
  SignedInService session(dir, kEmail, kPassword, time);
  testing::TempLibrary library;
  testing::FakeSettings settings;

  // The account's library on the service, and this device's records of it.
  SyncEngineState state;
  // The service clock is frozen on a whole second before it is read, so the row times worked out
  // from it below are whole seconds too.
  const test_service::TimePoint serviceNow = session.service.state().with([](test_service::ServiceData& data) {
    data.clock.freezeAt(test_service::wholeSeconds(data.now()));
    return data.now();
  });
  // Row and record are built in the same turn of the loop from the same values, which is what
  // keeps the two sides in step. A field changed on one side must be changed on the other.
  session.service.state().with([&](test_service::ServiceData& data) {
    auto& sync = data.area<test_service::SyncState>();
    // With 50,000 rows this makes 50 pages.
    sync.manifestPageSize = kPageSize;
    auto& rows = sync.library(data.accountByEmail(kEmail)->id);
    for (int i = 0; i < kRows; ++i) {
      test_service::SyncMediaRow row;
      row.clientMediaId = mediaId(i);
      // The remainder spreads the rows evenly: 500 in each of album-0 to album-99.
      row.clientAlbumId = "album-" + std::to_string(i % kAlbums);
      row.originalFilename = "IMG_" + std::to_string(i) + ".jpg";
      row.sizeBytes = 2'483'112;
      // The letters run from a to f, so the 64 characters have the form of a SHA-256 in hex.
      row.checksumSha256 = std::string(64, 'a' + static_cast<char>(i % 6));
      // Times rise with i and are all different: row 0 lies 50,000 seconds before the frozen time,
      // the last row one second before it.
      row.updatedAt = serviceNow - std::chrono::seconds(kRows - i);
      rows.media[row.clientMediaId] = row;
      SyncMediaRecord record;
      record.clientMediaId = row.clientMediaId;
      record.albumId = *row.clientAlbumId;
      // No file is created at this path. The path only has to agree with the album folder set
      // further down.
      record.localPath = "/home/ada/Pictures/Lumarex/Album " + std::to_string(i % kAlbums) + "/" + row.originalFilename;
      // The size in the middle is the row's sizeBytes, so the two must be changed together.
      record.fingerprint = row.originalFilename + "|2483112|1710408413589";
      record.remoteUpdatedAt = localtime::fromClock(row.updatedAt);
      record.origin = SyncMediaOrigin::remote;
      record.checksumSha256 = row.checksumSha256;
      state.storeRecord(std::move(record));
    }
  });
  // The ids and folders repeat the pattern used for the records, so every record's album is found
  // in albumsById.
  for (int a = 0; a < kAlbums; ++a) {
    Album album;
    album.id = "album-" + std::to_string(a);
    album.title = "Album " + std::to_string(a);
    album.directoryPath = "/home/ada/Pictures/Lumarex/" + album.title;
    state.albumsById[album.id] = album;
  }

  UnsupportedDeviceStorageAccess deviceStorage;
  SyncRepository repository(session.api, deviceStorage, time);
  FixedNetwork network;
  CountingFileAccess files;
  NothingScanner scanner;
  SyncCollaborators with{
      *library.albums, *library.albumsState, session.auth, *settings, repository, files, scanner, network, time, time};
  SyncStatePersistence persistence(state, time);  // no store: nothing is written
  DownloadsPhase downloads(state, with, persistence);
  ReconcilePhase reconcile(state, with, persistence);
  ManifestPullPhase pull(state, with, persistence, downloads, reconcile);
  Generation generation;
  LifeGuard life;
  // The identity is read through the callback at the time it is asked for, and it dereferences the
  // user, so the session must be signed in.
  const RunContext run(generation, life.token(), [&] {
    return SyncSessionIdentity{session.auth.token(), session.auth.user()->id};
  });
  // One object is handed to all the page fills, so it lives outside the loop.
  LibraryChanges changes;

  std::printf("sync_pull: a first pull of %d rows in %d albums already in step, pages of %d\n", kRows, kAlbums,
              kPageSize);
  std::printf("  page  rows   UI busy ms  file reads  longest slice ms  peak RSS MB\n");
  double worstBusyPer1000 = 0;
  double longestSlice = 0;
  long totalReads = 0;
  int page = 0;
  const auto start = Steady::now();
  // The test comes last because a fresh state has no pending cursor yet, and the first page has to
  // be asked for without one.
  do {
    ++page;
    BusyClock clock;
    const long readsBefore = files.reads.load();
    // Held in a variable because the task must outlive runToEnd for its result to be read.
    Task<bool> filling = pull.fillPullQueue(run, changes);
    clock.runToEnd(filling);
    const bool filled = filling.result();
    const long reads = files.reads.load() - readsBefore;
    // Added before the early exit, so the reads of a fill that returned false still reach the
    // total.
    totalReads += reads;
    if (!filled) break;
    // Time and id make up one cursor and move together. The loop condition looks at the copied id,
    // so an empty next id ends the pull.
    state.pendingManifestAfterUpdatedAt = state.nextManifestAfterUpdatedAt;
    state.pendingManifestAfterId = state.nextManifestAfterId;
    const double busy = milliseconds(clock.busy);
    // Scaled so that the figure stays per 1,000 rows if kPageSize changes: 20 ms for a page of 500
    // would count as 40 ms.
    worstBusyPer1000 = std::max(worstBusyPer1000, busy * 1000.0 / kPageSize);
    longestSlice = std::max(longestSlice, milliseconds(clock.longest));
    std::printf("  %4d  %5d  %10.2f  %10ld  %16.2f  %11.1f\n", page, kPageSize, busy, reads,
                milliseconds(clock.longest), peakRssMb());
  } while (state.pendingManifestAfterId);
  // Runs after the last page and inside the wall time. Whether it closed the window is read from
  // lastManifestAt below.
  runUntilComplete(pull.maybeAdvanceManifestCursor(run));
  const double totalMs = milliseconds(Steady::now() - start);

  std::printf("  pages %d, window closed: %s\n", page, state.lastManifestAt ? "yes" : "no");
  std::printf("  worst UI busy per 1,000 rows  %.2f ms (target <= 50 ms)\n", worstBusyPer1000);
  std::printf("  file reads                    %ld (target 0)\n", totalReads);
  std::printf("  longest UI slice              %.2f ms (target <= 16 ms)\n", longestSlice);
  std::printf("  peak RSS                      %.1f MB\n", peakRssMb());
  std::printf("  wall time                     %.1f ms\n", totalMs);
  // The overload with an error code doesn't throw, so a failed clean-up can't end the bench with
  // an error.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
