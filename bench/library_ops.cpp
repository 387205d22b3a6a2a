// Album file operations as a timed CLI, over real folders on the disk that
// holds /var/tmp:
//   import      importFiles of N files of M MB from a source folder
//   move        moveLocalFilesToAlbum to a second album on the same file
//               system (renames)
//   move-xfs    moveLocalFilesToAlbum to an album on a tmpfs (flushed,
//               checked copies), only when run as root: the tmpfs is mounted
//               in a private mount namespace of this process
// Each line gives files/s and MB/s. Usage: library_ops [--files N] [--mb M]
// (defaults 1000 files of 2 MB).
#include <glib.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex;

// Builds a throwaway album library under /var/tmp, fills a source folder with generated files, and
// times the repository as it imports them into one album, moves them to a second and, if a tmpfs
// could be mounted, moves them on to a third. Each step works on the files the step before it left
// behind, so the order is fixed. Listing and setup stay outside the clock. A failed move or an
// exception turns the exit status to 1, and the scratch folders are removed in either case.
struct Settings {
  int files = 1000;
  int megabytes = 2;
};

// A private mount namespace with a tmpfs in it; must run before any thread
// starts, since a namespace change reaches only the calling thread.
std::optional<fs::path> mountPrivateTmpfs(std::uint64_t bytes) {
  if (::geteuid() != 0) return std::nullopt;
  // A new namespace starts as a copy whose mounts may still be shared with the host. Making the
  // whole tree private stops the tmpfs mounted below from appearing outside this process.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::fprintf(stderr, "no private mount namespace: %s\n", std::strerror(errno));
    return std::nullopt;
  }
  gchar* made = g_dir_make_tmp("lumarex-library-ops-tmpfs-XXXXXX", nullptr);
  if (!made) return std::nullopt;
  const fs::path point = made;
  g_free(made);
  // A plain number is a limit in bytes for tmpfs.
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    std::fprintf(stderr, "no tmpfs: %s\n", std::strerror(errno));
    return std::nullopt;
  }
  return point;
}

// Both rates divide by the same wall time: 1000 files and 2000 MB in 4 s give 250 files/s and 500
// MB/s.
void report(const char* step, int files, double megabytes, Clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  std::printf("%-9s %6d files %8.0f MB %8.3f s %10.0f files/s %9.1f MB/s\n", step, files, megabytes, seconds,
              files / seconds, megabytes / seconds);
}

// Lists the folder as it is on disk now, in no particular order, and skips dot files. Only the
// album, path and name are filled in; the other fields keep their defaults.
std::vector<AlbumMediaItem> itemsIn(const std::string& folder, const std::string& albumId) {
  std::vector<AlbumMediaItem> items;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    AlbumMediaItem item;
    item.albumId = albumId;
    item.path = entry.path().string();
    item.fileName = name;
    items.push_back(std::move(item));
  }
  return items;
}

int run(const Settings& settings) {
  // Widened before the shift, because 2048 MB would already overflow a 32-bit int. The default 2
  // gives 2,097,152 bytes.
  const std::uint64_t fileBytes = static_cast<std::uint64_t>(settings.megabytes) << 20;
  const double totalMegabytes = static_cast<double>(settings.files) * settings.megabytes;
  // Room for the whole payload plus 64 MiB. With the defaults that is 2,097,152,000 + 67,108,864
  // bytes.
  const auto tmpfs = mountPrivateTmpfs(fileBytes * settings.files + (64u << 20));

  const fs::path base = fs::path("/var/tmp") / ("lumarex-library-ops-" + std::to_string(::getpid()));
  fs::create_directories(base / "source");
  fs::create_directories(base / "support");
  const std::string albumsRoot = (base / "albums").string();
  fs::create_directories(albumsRoot);
  {
    std::string bytes(fileBytes, '\0');
    // A repeating pattern instead of zeros: the first bytes are 0, 1, 2, and larger values wrap to
    // their low eight bits.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) >> 7);
    for (int i = 0; i < settings.files; ++i) {
      // Stamps a different number into the start of the shared buffer, so no two files are
      // identical. The buffer holds at least 1 MiB, so the 32-byte bound always fits.
      std::snprintf(bytes.data(), 32, "file %d", i);
      std::ofstream(base / "source" / ("IMG_" + std::to_string(10000 + i) + ".jpg"), std::ios::binary) << bytes;
    }
  }

  // Locals are destroyed in reverse, so the repository declared further down goes before the
  // clock, the boxes and the lock.
  AppInstanceLock lock;
  AppBoxOpener boxes(lock);
  boxes.rootAt(base / "support");
  SystemClock clock;
  auto backend = std::make_unique<IoAlbumStorageBackend>(IoAlbumStorageBackend::Options{
      .imageTakenAt = [](std::vector<std::string> paths) -> Task<std::optional<nlohmann::json>> {
        // One null per path, so three paths give [null, null, null]. No image is opened for a
        // capture date, which keeps that cost out of the timings.
        co_return nlohmann::json(std::vector<std::nullptr_t>(paths.size(), nullptr));
      },
      .supportDirectory = base / "support"});
  AlbumRepositoryOptions options;
  options.defaultFolder = [albumsRoot]() -> Task<DefaultAlbumsFolderConfiguration> {
    co_return DefaultAlbumsFolderConfiguration{true, albumsRoot};
  };
  AlbumRepository repository(
      boxes, std::move(backend), clock, [albumsRoot] { return std::optional(albumsRoot); }, options);

  int status = 0;
  try {
    const Album from = runUntilComplete(repository.createEmptyAlbum("From")).album;
    const Album to = runUntilComplete(repository.createEmptyAlbum("To")).album;

    std::vector<ImportedAsset> assets;
    for (const auto& entry : fs::directory_iterator(base / "source"))
      assets.push_back({entry.path().filename().string(), entry.path().string(), std::nullopt});
    auto start = Clock::now();
    // Drives the task to its end on this thread, so the interval covers the whole import and not
    // just its start.
    runUntilComplete(repository.importFiles(assets, from.id, std::nullopt, false));
    report("import", settings.files, totalMegabytes, Clock::now() - start);

    // The move needs the paths inside the album folder, not those of the source folder.
    auto items = itemsIn(*from.directoryPath, from.id);
    start = Clock::now();
    auto moved = runUntilComplete(repository.moveLocalFilesToAlbum(items, {}, to.id));
    report("move", static_cast<int>(moved.succeeded.size()), totalMegabytes, Clock::now() - start);
    // The comma puts the message and the status under one condition. The run goes on, and the line
    // above counts only the files that moved.
    if (!moved.failed.empty()) std::fprintf(stderr, "%zu moves failed\n", moved.failed.size()), status = 1;

    if (tmpfs) {
      fs::create_directories(*tmpfs / "Across");
      const Album across = runUntilComplete(repository.addLinkedFolder((*tmpfs / "Across").string())).album;
      // Listed afresh, because the earlier items still name paths in the first album, which the
      // move has emptied of the files it took.
      items = itemsIn(*to.directoryPath, to.id);
      start = Clock::now();
      moved = runUntilComplete(repository.moveLocalFilesToAlbum(items, {}, across.id));
      report("move-xfs", static_cast<int>(moved.succeeded.size()), totalMegabytes, Clock::now() - start);
      if (!moved.failed.empty()) std::fprintf(stderr, "%zu moves failed\n", moved.failed.size()), status = 1;
    } else {
      std::printf("move-xfs  skipped: needs root for a tmpfs in a private mount namespace\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "library_ops: %s\n", e.what());
    status = 1;
  }
  // The overloads taking an error code don't throw on file system errors, so one failed removal
  // can't skip the rest of the cleanup.
  std::error_code ignored;
  fs::remove_all(base, ignored);
  // The lazy unmount works even while something still holds the mount open. It has to come first,
  // since a directory can't be removed while a file system is mounted on it.
  if (tmpfs) {
    ::umount2(tmpfs->c_str(), MNT_DETACH);
    fs::remove(*tmpfs, ignored);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  // Arguments are read in pairs, so a last flag without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    // Text that isn't a number gives 0 and ends in the usage message, like a negative value.
    const int value = std::atoi(argv[i + 1]);
    if (value <= 0) {
      std::fprintf(stderr, "usage: library_ops [--files N] [--mb M]\n");
      return 2;
    }
    if (flag == "--files") {
      settings.files = value;
    } else if (flag == "--mb") {
      settings.megabytes = value;
    } else {
      std::fprintf(stderr, "usage: library_ops [--files N] [--mb M]\n");
      return 2;
    }
  }
  return run(settings);
}
