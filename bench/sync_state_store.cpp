// The sync state box as a timed CLI, with 100,000 media records (each with
// its checksums) on the real box store in a temporary folder:
//   persist    the first full write of the state
//   open       the open of the written box by itself
//   restore    the read of the box into a fresh state (after its open)
//   throttled  a throttled write with 1,000 changed records
// and the resident memory the restored records add. Prints, never fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "storage/box_store/box.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::bench;
using namespace std::chrono_literals;

// Measures the box in two processes. The parent writes the records, opens the box once by itself,
// then starts its own program again with --restore and the folder. That child opens and restores
// the box, writes the changed records and prints one line of figures, which the parent parses and
// reports with its own. The blocks in main matter: lock, opener and box of one step are gone
// before the next step, or the child, opens the same folder.
constexpr int kRecords = 100'000;
constexpr int kChanged = 1'000;

// Skips the six characters of the label, and stoul then passes over the blanks and stops before
// the unit. Answers 0 if there is no such line.
std::size_t residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

// Depends on i alone, so the child can rebuild a record's id without being told what the parent
// wrote.
SyncMediaRecord record(int i) {
  SyncMediaRecord r;
  char id[40];
  std::snprintf(id, sizeof id, "5f0c2a8e-3b1d-4c6f-9a7e-%012d", i);
  r.clientMediaId = id;
  r.albumId = "album-" + std::to_string(i % 200);
  r.localPath = "/home/ada/Pictures/Lumarex/Album " + std::to_string(i % 200) + "/IMG_" + std::to_string(i) + ".jpg";
  r.fingerprint = "IMG_" + std::to_string(i) + ".jpg|2483112|1710408413589";
  // One microsecond apart, so no two records share a time.
  r.remoteUpdatedAt = SyncTime(1'773'597'600'000'000us + std::chrono::microseconds(i));
  r.origin = i % 2 == 0 ? SyncMediaOrigin::remote : SyncMediaOrigin::local;
  r.checksumSha256 = std::string(64, 'a' + static_cast<char>(i % 6));
  r.localChecksum = r.checksumSha256;
  return r;
}

}  // namespace

// In a child process of its own, so the memory the records add is theirs:
// opens the written box, restores it, writes 1,000 changes throttled.
int restoreSide(const fs::path& dir) {
  ManualTime time;
  AppInstanceLock lock;
  AppBoxOpener opener(lock);
  // The folder has to be set before the box is opened from it.
  opener.rootAt(dir);
  const auto openStart = Steady::now();
  auto box = runUntilComplete(opener.open("sync_state"));
  const double openMs = milliseconds(Steady::now() - openStart);
  // Taken after the open, so the memory the open itself adds isn't put down to the records.
  const std::size_t beforeKb = residentKilobytes();
  SyncEngineState state;
  SyncStatePersistence persistence(state, time);
  // The store must be attached before the restore, which has nothing to read from otherwise.
  persistence.attach(std::make_shared<BoxSyncStateStore>(box));
  const auto restoreStart = Steady::now();
  const bool restored = persistence.restoreAtLoad();
  const double restoreMs = milliseconds(Steady::now() - restoreStart);
  // Read before the changes below, so their memory stays out of the figure.
  const std::size_t afterKb = residentKilobytes();

  for (int i = 0; i < kChanged; ++i) {
    // Steps of 97 spread the changes over the box: the last is 999 * 97 = 96,903, still below
    // kRecords, and none repeats. The lookup is dereferenced, so these records must have been
    // restored.
    auto changed = *state.record(record(i * 97).clientMediaId);
    state.storeRecord(changed.copyWith({.fingerprint = "IMG_" + std::to_string(i) + ".jpg|1|2"}));
  }
  // ManualTime is moved by hand, so time has to be added here for the throttled write to see any
  // pass.
  time.advance(6s);
  const auto throttledStart = Steady::now();
  runUntilComplete(persistence.persistStateThrottled());
  const double throttledMs = milliseconds(Steady::now() - throttledStart);
  // Main reads these seven values with sscanf in this order. Anything else printed to stdout
  // before them would spoil the parsing.
  std::printf("%d %zu %.3f %.3f %.3f %zu %zu\n", restored ? 1 : 0, state.mediaRecords().size(), openMs, restoreMs,
              throttledMs, beforeKb, afterKb);
  return 0;
}

int main(int argc, char** argv) {
  // Tested first, so the child works in the parent's folder and makes no temporary one.
  if (argc == 3 && std::string(argv[1]) == "--restore") return restoreSide(argv[2]);
  char pattern[] = "/tmp/lumarex-sync-state-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  ManualTime time;

  double persistMs = 0;
  {
    SyncEngineState state;
    for (int i = 0; i < kRecords; ++i) state.storeRecord(record(i));
    state.stateUserId = 1;
    AppInstanceLock lock;
    AppBoxOpener opener(lock);
    opener.rootAt(dir);
    SyncStatePersistence persistence(state, time);
    persistence.attach(std::make_shared<BoxSyncStateStore>(runUntilComplete(opener.open("sync_state"))));
    // Started after the records are built and the box is open, so the figure is the write alone.
    const auto start = Steady::now();
    runUntilComplete(persistence.persistState());
    persistMs = milliseconds(Steady::now() - start);
  }

  double openMs = 0;
  std::uint64_t fileBytes = 0;
  {
    AppInstanceLock lock;
    AppBoxOpener opener(lock);
    opener.rootAt(dir);
    const auto start = Steady::now();
    auto box = runUntilComplete(opener.open("sync_state"));
    openMs = milliseconds(Steady::now() - start);
    fileBytes = box->fileLength();
  }

  std::string output;
  // The link gives the full path of the running program, whatever name or folder it was started
  // from.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // A failed child is reported and the folder removed, but the exit status stays 0, as this bench
  // doesn't fail.
  if (!runQuiet({self, "--restore", dir.string()}, &output)) {
    std::fprintf(stderr, "sync_state_store: the restore side failed\n");
    fs::remove_all(dir);
    return 0;
  }
  int restored = 0;
  std::size_t count = 0, beforeKb = 0, afterKb = 0;
  double childOpenMs = 0, restoreMs = 0, throttledMs = 0;
  std::sscanf(output.c_str(), "%d %zu %lf %lf %lf %zu %zu", &restored, &count, &childOpenMs, &restoreMs, &throttledMs,
              &beforeKb, &afterKb);

  std::printf("sync_state_store: %d media records written, %zu restored%s\n", kRecords, count,
              restored ? "" : " (RESTORE FAILED)");
  std::printf("  persist    %8.1f ms  (first full write)\n", persistMs);
  std::printf("  open       %8.1f ms  (the box by itself; %.1f ms in the restoring process)\n", openMs, childOpenMs);
  // Compared with the parent's bare open, not the child's: 40 ms after an open of 25 ms prints
  // 1.60x. An open time of zero prints 0 instead of dividing.
  std::printf("  restore    %8.1f ms  (%.2fx the bare open; target <= 2x)\n", restoreMs,
              openMs > 0 ? restoreMs / openMs : 0.0);
  std::printf("  throttled  %8.1f ms  (%d changed records; target <= 50 ms)\n", throttledMs, kChanged);
  // The sizes are unsigned, so a shrinking process would wrap to a huge number without the test. A
  // growth of 51,200 KiB prints as 50.0.
  std::printf("  records    %8.1f MiB resident after the restore (target <= 150 MiB)\n",
              static_cast<double>(afterKb > beforeKb ? afterKb - beforeKb : 0) / 1024.0);
  std::printf("  box file   %8.1f MiB\n", static_cast<double>(fileBytes) / (1024.0 * 1024.0));
  fs::remove_all(dir);
  return 0;
}
