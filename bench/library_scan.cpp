// Album folder scanning as a timed CLI: one generated album of 10,000 small
// JPEGs with EXIF dates (half of them with a date in the name, every file
// distinct), warm cache, once restricted to 2 cores and once on all of them
// (each in a child process of its own, so peak memory is the run's own).
//   stream    time to the first batch and to the end of the stream
//   list      listMediaItems (slices of 64, one killable worker per slice)
//   scan      scanDirectory (no file contents read)
//   workers   how many helper processes the listing started, their mean job
//             time, and the mean start-to-exit time of an empty job
// Side by side: exiftool -fast -r -DateTimeOriginal -j over the same folder.
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "core/main_context.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "services/library/platform_album_storage_backend.hpp"
#include "services/worker/killable_job_kinds.hpp"
#include "services/worker/killable_worker.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex::bench;
using namespace lumarex;

constexpr int kFiles = 10'000;

bool makeAlbum(const fs::path& album) {
  const fs::path base = album.parent_path() / "base.jpg";
  if (!runQuiet({"convert", "-size", "32x24", "gradient:red-blue", "-strip", base.string()}) ||
      !runQuiet({"exiftool", "-q", "-overwrite_original", "-Make=Acme", "-DateTimeOriginal=2023:01:05 10:15:00",
                 base.string()})) {
    std::fprintf(stderr, "library_scan: needs ImageMagick and exiftool (make deps)\n");
    return false;
  }
  const std::string bytes = readWholeFile(base);
  const auto at = bytes.find("2023:01:05 10:15:00");
  fs::create_directories(album);
  for (int i = 0; i < kFiles; ++i) {
    std::string copy = bytes;
    char stamp[20];
    std::snprintf(stamp, sizeof stamp, "2023:%02d:%02d %02d:%02d:%02d", i % 12 + 1, i % 28 + 1, (i / 3600) % 24,
                  (i / 60) % 60, i % 60);
    if (at != std::string::npos) copy.replace(at, 19, stamp);
    char name[48];
    if (i % 2 == 0) {
      std::snprintf(name, sizeof name, "IMG_2023%02d%02d_%02d%02d%02d_%05d.jpg", i % 12 + 1, i % 28 + 1,
                    (i / 3600) % 24, (i / 60) % 60, i % 60, i);
    } else {
      std::snprintf(name, sizeof name, "photo_%05d.jpg", i);
    }
    std::ofstream(album / name, std::ios::binary).write(copy.data(), static_cast<std::streamsize>(copy.size()));
  }
  return true;
}

struct Workers {
  int started = 0;
  Clock::duration total{};
};

int runOn(const fs::path& album, unsigned cores) {
  KillableWorker worker(KillableWorker::locateHelper());
  if (!worker.helper()) {
    std::fprintf(stderr, "library_scan: lumarex-worker not found\n");
    return 1;
  }
  Workers workers;
  ImageTakenAtJob job = killableImageTakenAtJob(worker);
  IoAlbumStorageBackend backend(
      {.imageTakenAt = [&](std::vector<std::string> paths) -> Task<std::optional<nlohmann::json>> {
        const auto start = Clock::now();
        auto answer = co_await job(std::move(paths));
        ++workers.started;
        workers.total += Clock::now() - start;
        co_return answer;
      }});
  const std::string folder = album.string();

  // Warm the cache and the lanes.
  auto warm = runUntilComplete(backend.listMediaItems("bench", folder));
  workers = {};

  auto streamStart = Clock::now();
  Clock::duration firstBatch{}, streamEnd{};
  std::size_t streamed = 0;
  bool ended = false;
  {
    auto subscription = backend.streamMediaItemBatches("bench", folder)
                            .listen(
                                [&](std::vector<AlbumMediaItem> batch) {
                                  if (streamed == 0) firstBatch = Clock::now() - streamStart;
                                  streamed += batch.size();
                                },
                                [&](std::exception_ptr) { ended = true; }, [&] { ended = true; });
    while (!ended) iterateCurrentContext(true);
    streamEnd = Clock::now() - streamStart;
  }
  const Workers streamWorkers = workers;
  workers = {};

  auto listStart = Clock::now();
  auto items = runUntilComplete(backend.listMediaItems("bench", folder));
  const auto listTime = Clock::now() - listStart;
  const Workers listWorkers = workers;
  std::size_t dated = 0;
  for (const auto& item : items) dated += item.takenAt.has_value();

  auto scanStart = Clock::now();
  auto stats = runUntilComplete(backend.scanDirectory(folder));
  const auto scanTime = Clock::now() - scanStart;

  // Start-to-exit of the helper with an empty job.
  constexpr int kStarts = 40;
  Clock::duration starts{};
  for (int i = 0; i < kStarts; ++i) {
    const auto start = Clock::now();
    runUntilComplete(worker.run(std::string(killable_jobs::imageTakenAt), {{"paths", nlohmann::json::array()}},
                                std::chrono::seconds(5)));
    starts += Clock::now() - start;
  }

  // The floor on this machine: start-to-exit of /bin/true.
  Clock::duration floor{};
  for (int i = 0; i < kStarts; ++i) {
    const auto start = Clock::now();
    runQuiet({"/bin/true"});
    floor += Clock::now() - start;
  }

  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("  %u cores: first batch %7.1f ms (target <= 100)  stream %7.1f ms  list %7.1f ms (target <= 3000)\n",
              cores, milliseconds(firstBatch), milliseconds(streamEnd), milliseconds(listTime));
  std::printf("           scan %7.1f ms (target <= 300)  list %8.0f files/s  %zu items, %zu dated, %d scanned\n",
              milliseconds(scanTime), kFiles / (milliseconds(listTime) / 1000), items.size(), dated, stats.itemCount);
  std::printf(
      "           workers: stream %d, list %d, mean job %.1f ms; empty job start-to-exit %.2f ms (target <= 10; "
      "/bin/true %.2f ms)\n",
      streamWorkers.started, listWorkers.started,
      listWorkers.started ? milliseconds(listWorkers.total) / listWorkers.started : 0.0, milliseconds(starts) / kStarts,
      milliseconds(floor) / kStarts);
  std::printf("           peak RSS %.1f MiB  (%zu streamed, %zu warm)\n", usage.ru_maxrss / 1024.0, streamed,
              warm.size());
  std::printf("LIST_MS %.3f\n", milliseconds(listTime));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The child: restrict to the given number of cores, then measure.
  if (argc == 4 && std::string(argv[1]) == "--run") {
    const unsigned cores = static_cast<unsigned>(std::atoi(argv[3]));
    restrictToFirstCores(cores);
    return runOn(argv[2], cores);
  }

  gchar* made = g_dir_make_tmp("lumarex-library-scan-XXXXXX", nullptr);
  if (!made) return 1;
  const fs::path dir = made;
  g_free(made);
  const fs::path album = dir / "album";
  if (!makeAlbum(album)) return 1;

  std::printf("library_scan: one album of %d JPEGs (half with dated names), warm cache\n", kFiles);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  double fastestList = 1e12;
  for (unsigned cores : {2u, std::thread::hardware_concurrency()}) {
    std::string out;
    if (!runQuiet({self, "--run", album.string(), std::to_string(cores)}, &out)) return 1;
    auto marker = out.find("LIST_MS ");
    std::fputs(out.substr(0, marker).c_str(), stdout);
    if (marker != std::string::npos) fastestList = std::min(fastestList, std::atof(out.c_str() + marker + 8));
  }

  // exiftool over the same folder, warm.
  runQuiet({"exiftool", "-fast", "-r", "-DateTimeOriginal", "-j", album.string()});
  const auto toolStart = Clock::now();
  const bool toolOk = runQuiet({"exiftool", "-fast", "-r", "-DateTimeOriginal", "-j", album.string()});
  const double tool = milliseconds(Clock::now() - toolStart);
  if (toolOk) {
    std::printf("  exiftool -fast -r -DateTimeOriginal -j: %.1f ms, %.0f files/s\n", tool, kFiles / (tool / 1000));
    std::printf("  ratio (exiftool / fastest listMediaItems): %.1fx (target >= 5x)\n", tool / fastestList);
  } else {
    std::printf("  exiftool failed\n");
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
