// Adoption of local files as a timed CLI, against real folders:
//   first pass   50,000 rows without records in 100 albums, every file
//                present with a size unique in its album: file reads
//                (target 0), the pass on a warm cache (target <= 5 s) and
//                the longest UI-thread slice (target <= 16 ms);
//   same size    one album of 5,000 unclaimed files of one size and 5,000
//                rows with checksums and quick hashes under other names:
//                quick-hash and SHA-256 reads (target: each file at most
//                once per kind) and the wall time, beside `sha256sum` over
//                the same files.
// Prints, never fails.
#include <glib.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/temp_library.hpp"
#include "providers/sync/matching_file_adoption.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"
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

// 50,000 rows over 100 albums make 500 files in each.
constexpr int kRows = 50'000;
constexpr int kAlbums = 100;
constexpr int kSameSizeFiles = 5'000;
// 5,000 files of 16,384 bytes come to about 82 MB to hash.
constexpr std::size_t kSameSize = 16 * 1024;
constexpr const char* kEmail = "adoption@example.org";
constexpr const char* kPassword = "correct horse battery";

// Counts the reads of each kind per path; hashes run on the worker lanes, so
// the counts are guarded.
class CountingFileAccess final : public LocalSyncFileAccess {
 public:
  Task<std::optional<LocalSyncFileStat>> stat(std::string path) const override {
    // The call is counted here, before the path is moved away, and not when the returned task
    // runs. The other counted methods work the same way.
    note(stats, path);
    return real.stat(std::move(path));
  }
  Stream<std::string> openRead(std::string path) const override {
    note(opens, path);
    return real.openRead(std::move(path));
  }
  Task<std::optional<std::string>> quickHashHex(std::string path) const override {
    note(quick, path);
    return real.quickHashHex(std::move(path));
  }
  Task<std::optional<std::string>> sha256Hex(std::string path, std::stop_token stop) const override {
    note(full, path);
    return real.sha256Hex(std::move(path), std::move(stop));
  }
  // Deletions are passed on uncounted, since they read nothing.
  Task<void> deleteFileIfExists(std::string path) const override { return real.deleteFileIfExists(std::move(path)); }

  // total counts the calls of one kind, and most is the highest count reached by a single path.
  // Reading a, b, a gives a total of 3 and a most of 2.
  struct Kind {
    long total = 0;
    int most = 0;
    std::map<std::string, int> perPath;
  };
  // Takes no lock, and neither does reads(), so use both only while no pass is running.
  void clear() { stats = opens = quick = full = Kind{}; }
  long reads() const { return stats.total + opens.total + quick.total + full.total; }

  // Mutable because the counted methods are const in the interface.
  mutable Kind stats, opens, quick, full;
  IoLocalSyncFileAccess real;

 private:
  void note(Kind& kind, const std::string& path) const {
    const std::lock_guard lock(mutex_);
    kind.total += 1;
    kind.most = std::max(kind.most, ++kind.perPath[path]);
  }
  mutable std::mutex mutex_;
};

// Pads the number to 12 digits, which makes 36 characters in the shape of a UUID and fits the
// buffer with its terminator. Different numbers must be used for different rows.
std::string mediaId(int i) {
  char id[40];
  std::snprintf(id, sizeof id, "5f0c2a8e-3b1d-4c6f-9a7e-%012d", i);
  return id;
}

// Leaves the checksum and the quick hash to the caller, because the two scenarios fill them
// differently.
SyncMediaManifestItem rowOf(int i, const std::string& albumId, std::string name, std::int64_t size) {
  SyncMediaManifestItem row;
  row.clientMediaId = mediaId(i);
  row.clientAlbumId = albumId;
  row.originalFilename = std::move(name);
  row.mediaKind = "image";
  row.mimeType = "image/jpeg";
  row.sizeBytes = size;
  row.updatedAt = localtime::fromClock(std::chrono::system_clock::now());
  return row;
}

// One pass of the adoption over `rows`, the UI thread's slices timed.
struct PassFigures {
  double wallMs = 0;
  double longestSliceMs = 0;
  // Rows still unbound after the pass.
  std::size_t left = 0;
};

// Takes the rows by value: the pass works on this copy, and its remaining size becomes left. The
// caller's vector keeps its full length, from which the bound count is worked out. The copy is
// made before the timer starts.
PassFigures timedPass(MatchingFileAdoption& adoption, const RunContext& run, std::vector<SyncMediaManifestItem> rows) {
  BusyClock clock;
  const auto start = Steady::now();
  Task<void> pass = adoption.adoptMatchingLocalFiles(run, rows);
  // Runs the task on the default main loop, timing the start and every dispatch as separate
  // slices. The short sleeps between idle dispatches count towards the wall time but not towards a
  // slice.
  clock.runToEnd(pass);
  pass.result();
  return PassFigures{milliseconds(Steady::now() - start), milliseconds(clock.longest), rows.size()};
}

}  // namespace

// Signs in to the test service once, then runs the two scenarios with the same collaborators. Each
// scenario has its own engine state, persistence and adoption object, so nothing bound in the
// first carries over to the second.
int main() {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/lumarex-sync-adoption-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  ManualTime time;
  SignedInService session(dir, kEmail, kPassword, time);
  testing::TempLibrary library;
  testing::FakeSettings settings;

  UnsupportedDeviceStorageAccess deviceStorage;
  SyncRepository repository(session.api, deviceStorage, time);
  FixedNetwork network;
  // The adoption gets this object as its file access, which is how its reads are counted. The
  // scanner is a separate object that is not given it, so directory scans do not appear in the
  // figures.
  CountingFileAccess files;
  IoLocalSyncMediaScanner scanner;
  SyncCollaborators with{
      *library.albums, *library.albumsState, session.auth, *settings, repository, files, scanner, network, time, time};
  Generation generation;
  LifeGuard life;
  // The identity is looked up from the session at each call. It needs a signed-in user, which the
  // session's constructor has provided.
  const RunContext run(generation, life.token(), [&] {
    return SyncSessionIdentity{session.auth.token(), session.auth.user()->id};
  });

  std::printf("sync_adoption: %u cores\n", std::thread::hardware_concurrency());

  // ---- First pass: unique sizes, nothing read. ------------------------------
  {
    SyncEngineState state;
    std::vector<SyncMediaManifestItem> rows;
    for (int a = 0; a < kAlbums; ++a) {
      Album album;
      album.id = "album-" + std::to_string(a);
      album.title = "Album " + std::to_string(a);
      album.directoryPath = (dir / "library" / album.title).string();
      // The files written below need their folder to exist, because opening a stream does not
      // create one.
      fs::create_directories(*album.directoryPath);
      state.albumsById[album.id] = album;
    }
    for (int i = 0; i < kRows; ++i) {
      const int a = i % kAlbums;
      // Row 250 goes to album 50 with 102 bytes, and row 49,999 to album 99 with 599. Each album
      // thus holds the sizes 100 to 599 once each, though the same sizes recur in other albums.
      const std::int64_t size = 100 + i / kAlbums;  // unique within its album
      const std::string name = "IMG_" + std::to_string(i) + ".jpg";
      // The temporary stream is closed at the end of the statement, so the file has its full size
      // before any scan.
      std::ofstream(*state.albumsById.at("album-" + std::to_string(a)).directoryPath + "/" + name, std::ios::binary)
          << std::string(static_cast<std::size_t>(size), 'x');
      SyncMediaManifestItem row = rowOf(i, "album-" + std::to_string(a), name, size);
      // All rows carry the same two strings, which are not computed from the files. Only the name,
      // the size and the album connect a row with its file here.
      row.checksumSha256 = std::string(64, 'a');
      row.quickHash = std::string(64, 'b');
      rows.push_back(std::move(row));
    }
    SyncStatePersistence persistence(state, time);  // no store: nothing is written
    MatchingFileAdoption adoption(state, with, persistence);
    // A first scan warms the file system's caches.
    std::vector<Album> albums;
    for (const auto& [id, album] : state.albumsById) albums.push_back(album);
    runUntilComplete(scanner.scanAlbums(albums, {}));
    // Counting starts afresh right before the pass, so the figures cover the pass alone.
    files.clear();
    const PassFigures figures = timedPass(adoption, run, rows);
    std::printf("  first pass: %d rows in %d albums, every file present, sizes unique per album\n", kRows, kAlbums);
    // Bound is the full row count less what the pass left over.
    std::printf("    bound %zu, left %zu\n", rows.size() - figures.left, figures.left);
    std::printf("    file reads          %ld (target 0)\n", files.reads());
    std::printf("    pass, warm cache    %.1f ms (target <= 5000 ms)\n", figures.wallMs);
    std::printf("    longest UI slice    %.2f ms (target <= 16 ms)\n", figures.longestSliceMs);
  }

  // ---- Same size: every file bound by its hashes. ---------------------------
  {
    SyncEngineState state;
    Album album;
    album.id = "same-size";
    album.title = "Same size";
    album.directoryPath = (dir / "library" / album.title).string();
    fs::create_directories(*album.directoryPath);
    state.albumsById[album.id] = album;
    std::vector<SyncMediaManifestItem> rows;
    std::vector<std::string> args{"sha256sum"};
    for (int i = 0; i < kSameSizeFiles; ++i) {
      // The letter repeats every 26 files, so files 1 and 27 are both filled with b. The number
      // written over both ends tells them apart: file 27 starts and ends with 27. Each replacement
      // is as long as what it covers, so the size stays at 16,384 bytes.
      std::string content(kSameSize, static_cast<char>('a' + i % 26));
      const std::string tag = std::to_string(i);
      content.replace(0, tag.size(), tag);
      content.replace(content.size() - tag.size(), tag.size(), tag);
      const std::string path = *album.directoryPath + "/DSC_" + std::to_string(i) + ".jpg";
      std::ofstream(path, std::ios::binary) << content;
      // All paths go to a single sha256sum process, so its start-up is paid once.
      args.push_back(path);
      // Renamed since: the names do not single the files out.
      SyncMediaManifestItem row =
          rowOf(kRows + i, album.id, "photo_" + std::to_string(i) + ".jpg", static_cast<std::int64_t>(kSameSize));
      // These are hashes of the real contents, computed directly and not through the counting
      // object. They also read every file once, so the pass and sha256sum both start with files
      // that were read recently.
      row.checksumSha256 = sha256HexNow(path);
      row.quickHash = quickHashHexNow(path);
      rows.push_back(std::move(row));
    }
    SyncStatePersistence persistence(state, time);
    MatchingFileAdoption adoption(state, with, persistence);
    files.clear();
    const PassFigures figures = timedPass(adoption, run, rows);
    // The peer's time includes starting the process and collecting its output, and it runs after
    // the pass over the same files.
    const auto start = Steady::now();
    runQuiet(args);
    const double peerMs = milliseconds(Steady::now() - start);
    std::printf("  same size: one album of %d files of %zu bytes, %d rows with checksums and quick hashes\n",
                kSameSizeFiles, kSameSize, kSameSizeFiles);
    std::printf("    bound %zu, left %zu\n", rows.size() - figures.left, figures.left);
    // The second figure is the worst single file, so a file hashed twice shows up there even when
    // the total looks plausible.
    std::printf("    quick-hash reads    %ld, at most %d per file (target 1)\n", files.quick.total, files.quick.most);
    std::printf("    SHA-256 reads       %ld, at most %d per file (target 1)\n", files.full.total, files.full.most);
    std::printf("    wall time           %.1f ms; sha256sum over the same files %.1f ms\n", figures.wallMs, peerMs);
    std::printf("    longest UI slice    %.2f ms\n", figures.longestSliceMs);
  }

  // With an error code the removal does not throw, so a failed cleanup leaves the exit status at
  // 0.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
