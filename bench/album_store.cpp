// The album store as a timed CLI: a generated albums folder of 500 albums of
// 20 small distinct JPEGs each, warm cache, once restricted to 2 cores and
// once on all of them (each in a child process of its own, so peak memory is
// the run's own, over a fresh support folder):
//   first      loadAlbums on an empty store (discovery and scans)
//   unchanged  loadAlbums again with nothing changed on disk
//   persisted  loadPersistedAlbums (the stored list, no folder touched)
// with the bytes each step appended to the box "albums" (zero means the
// step wrote nothing) and the peak RSS.
#include <glib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "repositories/albums/album_repository.hpp"
#include "services/library/platform_album_storage_backend.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/box_store/box.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex::bench;
using namespace lumarex;

constexpr int kAlbums = 500;
constexpr int kFilesPerAlbum = 20;

bool makeLibrary(const fs::path& albums) {
  const fs::path base = albums.parent_path() / "base.jpg";
  if (!runQuiet({"convert", "-size", "32x24", "gradient:red-blue", "-strip", base.string()})) {
    std::fprintf(stderr, "album_store: needs ImageMagick (make deps)\n");
    return false;
  }
  std::ifstream in(base, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (int a = 0; a < kAlbums; ++a) {
    const fs::path folder = albums / ("Album " + std::to_string(a));
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerAlbum; ++f) {
      // Bytes after the end-of-image marker make every file distinct.
      const std::string tail = std::to_string(a * kFilesPerAlbum + f);
      std::ofstream out(folder / ("photo_" + std::to_string(f) + ".jpg"), std::ios::binary);
      out << bytes << tail;
    }
  }
  return true;
}

int runOn(const fs::path& albums, unsigned cores) {
  gchar* made = g_dir_make_tmp("lumarex-album-store-support-XXXXXX", nullptr);
  if (!made) return 1;
  const fs::path support = made;
  g_free(made);

  AppInstanceLock lock;
  AppBoxOpener boxes(lock);
  boxes.rootAt(support);
  SystemClock clock;
  auto backend = std::make_unique<IoAlbumStorageBackend>(IoAlbumStorageBackend::Options{
      .imageTakenAt = killableImageTakenAtJob(KillableWorker::platform()), .supportDirectory = support});
  const std::string folder = albums.string();
  AlbumRepositoryOptions options;
  options.defaultFolder = [folder]() -> Task<DefaultAlbumsFolderConfiguration> {
    co_return DefaultAlbumsFolderConfiguration{true, folder};
  };
  AlbumRepository repository(
      boxes, std::move(backend), clock, [folder] { return std::optional(folder); }, options);
  auto box = runUntilComplete(boxes.open(AlbumRepository::kBoxName));
  auto boxLength = [&] {
    runUntilComplete(box->whenIdle());
    return box->fileLength();
  };

  auto length = boxLength();
  auto start = Clock::now();
  const auto first = runUntilComplete(repository.loadAlbums());
  const auto firstTime = Clock::now() - start;
  const auto firstBytes = boxLength() - length;

  length = boxLength();
  start = Clock::now();
  const auto again = runUntilComplete(repository.loadAlbums());
  const auto againTime = Clock::now() - start;
  const auto againBytes = boxLength() - length;

  start = Clock::now();
  const auto persisted = runUntilComplete(repository.loadPersistedAlbums());
  const auto persistedTime = Clock::now() - start;

  std::int64_t items = 0;
  for (const auto& album : first) items += album.itemCount;
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("  %u cores: first load %7.1f ms (target <= 1500), %zu albums, %lld items, box +%llu bytes\n", cores,
              milliseconds(firstTime), first.size(), static_cast<long long>(items),
              static_cast<unsigned long long>(firstBytes));
  std::printf("           unchanged reload %7.1f ms (target <= 300), box +%llu bytes (%s)\n", milliseconds(againTime),
              static_cast<unsigned long long>(againBytes), againBytes == 0 ? "0 writes" : "WROTE");
  std::printf("           persisted load %7.2f ms (target <= 20), %zu albums; peak RSS %.1f MiB\n",
              milliseconds(persistedTime), persisted.size(), usage.ru_maxrss / 1024.0);
  std::error_code ignored;
  fs::remove_all(support, ignored);
  return again.size() == first.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--run") {
    const unsigned cores = static_cast<unsigned>(std::atoi(argv[3]));
    restrictToFirstCores(cores);
    return runOn(argv[2], cores);
  }

  gchar* made = g_dir_make_tmp("lumarex-album-store-XXXXXX", nullptr);
  if (!made) return 1;
  const fs::path dir = made;
  g_free(made);
  const fs::path albums = dir / "albums";
  if (!makeLibrary(albums)) return 1;
  // Warm the page cache over the whole tree.
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(albums)) files += entry.is_regular_file();

  std::printf("album_store: %d albums of %d JPEGs (%zu files), warm cache\n", kAlbums, kFilesPerAlbum, files);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  int status = 0;
  for (unsigned cores : {2u, std::thread::hardware_concurrency()}) {
    std::string out;
    if (!runQuiet({self, "--run", albums.string(), std::to_string(cores)}, &out)) status = 1;
    std::fputs(out.c_str(), stdout);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
