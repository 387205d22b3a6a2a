// The sync walk over album folders as a timed CLI, on real folders in a
// temporary place, with a warm cache (each figure is the median of its
// runs after one unmeasured run):
//   scan          scanAlbumFoldersNow over 200 album folders holding 10,000
//                 and 100,000 files (a tenth of the albums nested in others)
//   folders       AlbumFolders over those 200 albums
//   one-per-file  oneAlbumPerFile over the scan, every file with a record
//   folders N     AlbumFolders over 1,000 and 5,000 albums (pairs compared)
//   sha256        the whole-file hash of a 1 GiB file beside `sha256sum`
//                 of the same file in the same run
// Prints, never fails. `--no-hash` leaves the 1 GiB file out.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "providers/sync/album_ownership.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::bench;

constexpr int kAlbums = 200;

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The median duration of `runs` calls after one unmeasured call.
double medianMs(int runs, const std::function<void()>& work) {
  work();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Steady::now();
    work();
    times.push_back(milliseconds(Steady::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

Album albumAt(std::string id, std::string folder) {
  Album album;
  album.id = std::move(id);
  album.directoryPath = std::move(folder);
  return album;
}

// 200 album folders under `root`; every tenth album is nested in the one
// before it. Files spread over the albums and two sub-folders each, with a
// few non-media and hidden files among them.
std::vector<Album> makeLibrary(const fs::path& root, int files) {
  std::vector<Album> albums;
  for (int a = 0; a < kAlbums; ++a) {
    const fs::path folder = a % 10 == 1
                                ? fs::path(albums.back().directoryPath.value()) / ("Nested " + std::to_string(a))
                                : root / ("Album " + std::to_string(a));
    fs::create_directories(folder / "2023");
    fs::create_directories(folder / "2024");
    fs::create_directories(folder / ".thumbnails");
    albums.push_back(albumAt("album-" + std::to_string(a), folder.string()));
  }
  for (int i = 0; i < files; ++i) {
    const fs::path folder = albums[static_cast<std::size_t>(i % kAlbums)].directoryPath.value();
    const char* sub = i % 3 == 0 ? "" : (i % 3 == 1 ? "2023/" : "2024/");
    const char* ext = i % 50 == 0 ? ".txt" : (i % 7 == 0 ? ".mp4" : ".jpg");
    const auto path = folder.string() + "/" + sub + "IMG_" + std::to_string(i) + ext;
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      [[maybe_unused]] const auto written = ::write(fd, "x", 1);
      ::close(fd);
    }
  }
  return albums;
}

void scanFigures(const fs::path& root, int files) {
  const auto albums = makeLibrary(root / std::to_string(files), files);
  LocalSyncScanResult result;
  const double scanMs = medianMs(5, [&] { result = scanAlbumFoldersNow(albums); });

  SyncEngineState state;
  for (int a = 0; a < kAlbums; a += 2) state.albumRecords["album-" + std::to_string(a)] = SyncAlbumRecord{};
  int n = 0;
  for (const auto& file : result.files) {
    SyncMediaRecord record;
    record.clientMediaId = "media-" + std::to_string(++n);
    record.albumId = file.albumId;
    record.localPath = file.path;
    record.fingerprint = file.fingerprint;
    state.storeRecord(record);
  }
  AlbumFolders folders;
  const double foldersMs = medianMs(5, [&] { folders = albumFoldersOf(albums, state); });
  std::size_t kept = 0;
  const double ownedMs = medianMs(5, [&] { kept = oneAlbumPerFile(result, folders, state).files.size(); });
  std::printf(
      "  %6d files: scan %8.1f ms (%zu listed, %zu albums)  folders %6.2f ms  one-per-file %7.1f ms"
      " (%zu kept)\n",
      files, scanMs, result.files.size(), result.scannedAlbumIds.size(), foldersMs, ownedMs, kept);
}

void foldersFigure(int count) {
  std::vector<Album> albums;
  for (int a = 0; a < count; ++a) {
    const std::string folder = a % 10 == 1 ? albums.back().directoryPath.value() + "/Nested " + std::to_string(a)
                                           : "/home/ada/Pictures/Lumarex/Album " + std::to_string(a);
    albums.push_back(albumAt("album-" + std::to_string(a), folder));
  }
  std::size_t overlapping = 0;
  const double ms = medianMs(5, [&] {
    overlapping = AlbumFolders::of(albums, [](std::string_view id) { return id.back() == '0'; }).overlaps.size();
  });
  std::printf("  folders %5d albums: %8.2f ms (%zu overlapping)%s\n", count, ms, overlapping,
              count == 1000 ? "  target <= 100 ms" : "");
}

void hashFigure(const fs::path& root) {
  const fs::path path = root / "one-gib.bin";
  {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 9));
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 1024; ++i) {
      block[0] = static_cast<char>(i);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  const double gib = 1.0;
  const IoLocalSyncFileAccess files;
  std::string ours, theirs;
  // Alternating, so that neither side always runs on the colder cache.
  std::vector<double> oursMs, theirsMs;
  runQuiet({"dd", "if=" + path.string(), "of=/dev/null", "bs=1M", "status=none"});
  for (int round = 0; round < 3; ++round) {
    auto start = Steady::now();
    ours = runUntilComplete(files.sha256Hex(path.string())).value_or("none");
    oursMs.push_back(milliseconds(Steady::now() - start));
    start = Steady::now();
    runQuiet({"sha256sum", path.string()}, &theirs);
    theirsMs.push_back(milliseconds(Steady::now() - start));
  }
  std::sort(oursMs.begin(), oursMs.end());
  std::sort(theirsMs.begin(), theirsMs.end());
  const double oursRate = gib * 1024.0 / (oursMs[1] / 1000.0);
  const double theirsRate = gib * 1024.0 / (theirsMs[1] / 1000.0);
  std::printf(
      "  sha256 1 GiB: ours %7.1f ms (%6.1f MiB/s)  sha256sum %7.1f ms (%6.1f MiB/s)  ratio %.2f"
      " (target >= 0.9)%s\n",
      oursMs[1], oursRate, theirsMs[1], theirsRate, oursRate / theirsRate,
      theirs.substr(0, 64) == ours ? "" : "  DIGESTS DIFFER");
  fs::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  const bool hash = !(argc > 1 && std::string(argv[1]) == "--no-hash");
  char pattern[] = "/tmp/lumarex-sync-scan-bench-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  std::printf("sync_scan: load %s, %u cores\n", loadAverage().c_str(), std::thread::hardware_concurrency());
  std::printf("  (target: 10,000 files scanned <= 300 ms)\n");
  scanFigures(root, 10'000);
  scanFigures(root, 100'000);
  foldersFigure(1'000);
  foldersFigure(5'000);
  if (hash) hashFigure(root);
  std::printf("  load after: %s\n", loadAverage().c_str());
  fs::remove_all(root);
  return 0;
}
