// One album mutation in a library of 1,000 albums as a timed CLI, over
// generated folders of small files on a real temporary folder: deleting one
// album and renaming one through the albums state, each with the time it
// took and how many album folders the store scanned again for it. Usage:
// album_delete [--albums N] (default 1000).
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "fakes/forwarding_album_backend.hpp"
#include "providers/albums/albums_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/tag_repository.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::bench;

// The desktop backend, counting the album folders it scans.
class ScanCountingBackend final : public testing::ForwardingAlbumBackend {
 public:
  using ForwardingAlbumBackend::ForwardingAlbumBackend;

  std::size_t scans = 0;

  // Not a coroutine itself: the count rises as soon as the call is made, and the inner backend's
  // task is handed back unchanged.
  Task<AlbumDirectoryStats> scanDirectory(std::string folderPath) override {
    ++scans;
    return inner().scanDirectory(std::move(folderPath));
  }
};

// The albums state over `root` as the app builds it, with its boxes in
// `support`.
struct Library {
  Library(const fs::path& root, const fs::path& support) {
    boxes.rootAt(support);
    IoAlbumStorageBackend::Options backendOptions;
    backendOptions.supportDirectory = support;
    // Answers one null per path, so three paths give [null, null, null]. No image is opened for
    // its date, which keeps that work out of the timings.
    backendOptions.imageTakenAt = [](std::vector<std::string> paths) -> Task<std::optional<nlohmann::json>> {
      co_return nlohmann::json(std::vector<std::nullptr_t>(paths.size(), nullptr));
    };
    auto counting = std::make_unique<ScanCountingBackend>(backendOptions);
    // The plain pointer is taken before ownership moves into the repository. It stays usable for
    // reading the count as long as `albums` keeps the backend alive.
    backend = counting.get();
    const std::string rootPath = root.string();
    AlbumRepositoryOptions options;
    options.defaultFolder = [rootPath]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, rootPath};
    };
    albums = std::make_unique<AlbumRepository>(
        boxes, std::move(counting), clock, [rootPath] { return std::optional(rootPath); }, options);
    state = std::make_unique<AlbumsProvider>(AlbumsProvider::Services{*albums, tags, boxes, clock, timers, support});
  }
  // Runs the main loop, blocking between events, until the state has no work left. The body of a
  // destructor runs before the members go, so pending work still finds all of them alive.
  ~Library() {
    while (!state->idle()) g_main_context_iteration(nullptr, TRUE);
  }

  // The order of the members matters. They are destroyed from the last to the first, so `state`
  // goes before the repository, tags, boxes, timers and clock it was given, and `boxes` goes
  // before the `lock` it was built on.
  SystemClock clock;
  GLibTimers timers;
  AppInstanceLock lock;
  AppBoxOpener boxes{lock};
  ScanCountingBackend* backend = nullptr;
  std::unique_ptr<AlbumRepository> albums;
  TagRepository tags{boxes};
  std::unique_ptr<AlbumsProvider> state;
};

void makeAlbum(const fs::path& folder, int files) {
  fs::create_directories(folder);
  // Each file holds just its index as text, so the content is no real JPEG; only the name looks
  // like one.
  for (int i = 0; i < files; ++i) std::ofstream(folder / ("IMG_" + std::to_string(10000 + i) + ".jpg")) << i;
}

// Runs one task to its end on this thread and drops its result. The scan count is a difference, so
// earlier steps don't show: 1000 before and 1003 after prints 3. The number of albums is read
// after the task and shows its effect.
template <typename T>
void report(const char* step, Library& library, Task<T> task) {
  const std::size_t scansBefore = library.backend->scans;
  const auto start = Steady::now();
  runUntilComplete(std::move(task));
  const auto took = Steady::now() - start;
  std::printf("  %-28s %8.1f ms, %5zu album folders scanned, %zu albums listed\n", step, milliseconds(took),
              library.backend->scans - scansBefore, library.state->albums().size());
}

}  // namespace

int main(int argc, char** argv) {
  int albumCount = 1000;
  // Stopping one short of the end keeps argv[i + 1] in range; a trailing --albums without a number
  // is ignored and the default stays.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--albums") == 0) albumCount = std::max(2, std::atoi(argv[i + 1]));
  }
  gchar* made = g_dir_make_tmp("lumarex-album-delete-XXXXXX", nullptr);
  if (!made) return 1;
  const fs::path dir = made;
  g_free(made);
  const fs::path root = dir / "albums";
  const fs::path support = dir / "support";
  fs::create_directories(support);
  for (int a = 0; a < albumCount; ++a) makeAlbum(root / ("Album " + std::to_string(a)), 5);

  std::printf("album_delete: %d generated albums of 5 files, warm cache\n", albumCount);
  int status = 0;
  {
    // The inner scope ends the library, and with it the wait for pending work, before the folders
    // beneath it are removed.
    Library library(root, support);
    report("first load", library, library.state->load());
    // Taken once after the load, so that indices 0, 1 and 2 name three different albums. Asking
    // the state again after a delete could shift them.
    const auto albums = library.state->albums();
    report("delete one album", library, library.state->deleteAlbum(albums.at(0).id));
    report("delete another album", library, library.state->deleteAlbum(albums.at(1).id));
    report("rename one album", library, library.state->renameAlbum(albums.at(2).id, "Renamed"));
    report("full reload (for comparison)", library, library.state->reload());
    // Two albums were deleted and the rename keeps the count, so 1000 albums must end as 998;
    // anything else makes the exit status 1.
    if (library.state->albums().size() != static_cast<std::size_t>(albumCount - 2)) status = 1;
  }
  std::error_code ignored;
  // The error_code form doesn't throw, so a failed clean-up leaves the exit status as it was.
  fs::remove_all(dir, ignored);
  return status;
}
