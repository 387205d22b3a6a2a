// Idle sync runs as a timed CLI: 100 poll runs of a signed-in account with
// nothing to do, against the loopback test service in this process, on a
// state of 10,000 media records restored from a box written beforehand.
// Prints the requests each run made (from the service's request log), the
// time the UI thread was busy per run and its longest single slice. Prints,
// never fails.
#include <glib.h>
#include <stdlib.h>

#include <algorithm>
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
#include "providers/sync/sync_provider.hpp"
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

constexpr int kRuns = 100;
constexpr int kRecords = 10'000;
constexpr const char* kEmail = "idle@example.org";
constexpr const char* kPassword = "correct horse battery";

// Everything follows from i, so the box has the same content in each run. The id is 36 characters,
// 24 fixed and 12 digits padded with zeros, and fits the buffer with its end mark.
SyncMediaRecord record(int i) {
  SyncMediaRecord r;
  char id[40];
  std::snprintf(id, sizeof id, "5f0c2a8e-3b1d-4c6f-9a7e-%012d", i);
  r.clientMediaId = id;
  // 50 albums, so 10,000 records make 200 in each.
  r.albumId = "album-" + std::to_string(i % 50);
  r.localPath = "/home/ada/Pictures/Lumarex/Album " + std::to_string(i % 50) + "/IMG_" + std::to_string(i) + ".jpg";
  r.fingerprint = "IMG_" + std::to_string(i) + ".jpg|2483112|1710408413589";
  // One microsecond apart, so no two records share a time.
  r.remoteUpdatedAt = SyncTime(1'773'597'600'000'000us + std::chrono::microseconds(i));
  r.origin = SyncMediaOrigin::remote;
  // The letters a to f in turn, 64 of them, so the text has the form of a SHA-256 in hex.
  r.checksumSha256 = std::string(64, 'a' + static_cast<char>(i % 6));
  return r;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/lumarex-sync-idle-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  ManualTime time;
  SignedInService session(dir, kEmail, kPassword, time);
  testing::TempLibrary library;
  testing::FakeSettings settings;
  const std::int64_t userId = session.auth.user()->id;

  // The state a device with 10,000 synced files leaves in its box.
  {
    // The box comes from the same library the engine gets below. State and persistence end with
    // this block, so the engine has only the box to restore from.
    auto box = runUntilComplete(library.boxes.open("sync_state"));
    SyncEngineState state;
    SyncStatePersistence persistence(state, time);
    persistence.attach(std::make_shared<BoxSyncStateStore>(box));
    // The id of the signed-in account, so the stored state belongs to the user the engine runs
    // for.
    state.stateUserId = userId;
    state.lastManifestAt = localtime::fromClock(time.now());
    for (int i = 0; i < kRecords; ++i) state.storeRecord(record(i));
    runUntilComplete(persistence.persistState());
  }

  UnsupportedDeviceStorageAccess deviceStorage;
  SyncRepository repository(session.api, deviceStorage, time);
  FixedNetwork network;
  IoLocalSyncFileAccess fileAccess;
  NothingScanner scanner;
  BusyClock clock;
  // The manual time is passed as both of the platform's last two members, so polls come due only
  // when the loop below advances it.
  SyncProvider engine(*library.albums, *library.albumsState, session.auth, nullptr, *settings, repository,
                      SyncPlatform{library.boxes, fileAccess, scanner, network, time, time});
  const auto loadStart = Steady::now();
  auto loading = engine.load();
  runUntilComplete(std::move(loading));
  // Waits for the first run to end as well. Otherwise its requests and its work would fall into
  // the first measured run.
  clock.runUntil([&] { return session.service.log().count("GET /sync/status") >= 1 && !engine.syncInProgress(); });
  const double loadMs = milliseconds(Steady::now() - loadStart);
  const std::size_t restored = engine.state().mediaRecords().size();

  // Log and clock start again from zero, which the loop relies on: it compares the number of
  // status calls with the number of the run.
  session.service.log().clear();
  clock = BusyClock{};
  const auto interval = std::chrono::seconds(engine.pollIntervalSeconds());
  const auto start = Steady::now();
  for (int run = 1; run <= kRuns; ++run) {
    // Advancing by one interval makes the next poll due. It is done inside a slice, so that work
    // the timer does at once counts as busy time.
    clock.slice([&] { time.advance(interval); });
    // The count is cumulative: run 3 waits for the third status call. The call is logged before
    // the run is over, so the engine must also have come to rest.
    clock.runUntil([&] {
      return session.service.log().count("GET /sync/status") >= static_cast<std::size_t>(run) &&
             !engine.syncInProgress();
    });
  }
  const double totalMs = milliseconds(Steady::now() - start);

  const auto entries = session.service.log().entries();
  const std::size_t status = session.service.log().count("GET /sync/status");
  std::size_t manifest = 0;
  // A search within the path, so a query string after it makes no difference.
  for (const auto& entry : entries) manifest += entry.path.find("/sync/manifest") != std::string::npos ? 1 : 0;
  std::printf("sync_idle_run: %d poll runs, %zu records restored (load and first run %.1f ms)\n", kRuns, restored,
              loadMs);
  // Averages over the runs: 100 status calls and nothing else print as 1.00, 1.00 and 0.00.
  std::printf("  requests per run      %.2f (status %.2f, manifest %.2f; target: the status call only)\n",
              static_cast<double>(entries.size()) / kRuns, static_cast<double>(status) / kRuns,
              static_cast<double>(manifest) / kRuns);
  std::printf("  UI thread busy / run  %.2f ms (target <= 20 ms)\n", milliseconds(clock.busy) / kRuns);
  std::printf("  longest UI slice      %.2f ms (target <= 16 ms)\n", milliseconds(clock.longest));
  // Includes the time spent waiting for the service's answers, which the busy figure above leaves
  // out.
  std::printf("  wall time / run       %.2f ms\n", totalMs / kRuns);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
