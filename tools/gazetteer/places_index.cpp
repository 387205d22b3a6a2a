/*
 * Runs the location indexer over one folder from the command line and prints a line of counts. The
 * arguments are parsed and the folder is tried first, so that usage errors and unreadable folders
 * end with their own exit codes before anything is created. The stores then open in the support
 * folder, the folder's items are listed, and the indexer runs to its end on this thread's wait.
 * Exceptions from that run become a message and exit code 1.
 */
#include "gazetteer/places_index.hpp"

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/async.hpp"
#include "gazetteer/json_text.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/media_location_repository.hpp"
#include "services/intelligence/media_location_indexer.hpp"
#include "services/intelligence/place_list.hpp"
#include "services/library/platform_album_storage_backend.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "storage/instance/app_preferences.hpp"

namespace lumarex::places {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUnreadableFolder = 2;
constexpr int kExitUsage = 64;
constexpr const char* kAlbumId = "cli";

// A folder made for this run and removed with everything in it at the end.
class RunFolder {
 public:
  // mkdtemp replaces the X's in place and creates the folder. If it fails the path stays empty,
  // which indexFolder checks.
  RunFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumarex-places-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~RunFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Opening the folder tests at once that it exists, is a directory and may be read.
bool isReadableFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  ::closedir(dir);
  return true;
}

int index(const std::string& folder, const std::string& support, const std::filesystem::path& list) {
  std::filesystem::create_directories(support);
  // Declared before the objects built on it, so it is destroyed after them.
  AppInstanceLock lock;
  AppBoxOpener boxes(lock);
  boxes.rootAt(support);
  AppPreferences preferences(support, lock);
  MediaLocationRepository store(boxes);
  PlaceList placeList(list);
  MediaLocationIndexer indexer({.store = store,
                                .placeList = placeList,
                                .openPreferences = [&preferences] { return preferences.open(); },
                                .readChunk = killablePositionChunkJob(KillableWorker::platform())});
  auto backend = createPlatformAlbumStorageBackend();
  auto items = runUntilComplete(backend->listMediaItems(kAlbumId, folder));
  // The clock starts after the listing, so "seconds" covers the indexer's run alone.
  const auto started = std::chrono::steady_clock::now();
  const auto progress = runUntilComplete(indexer.index(std::move(items), [] { return false; }, {}));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto counts = runUntilComplete(store.counts());
  std::cout << "{\"done\":" << progress.done << ",\"total\":" << progress.total << ",\"examined\":" << counts.examined
            << ",\"located\":" << counts.located << ",\"named\":" << counts.named
            << ",\"seconds\":" << numberText(seconds) << "}\n";
  std::cout.flush();
  // Tested after the flush, so output that could not be written makes the run fail.
  return std::cout ? 0 : kExitFailed;
}

}  // namespace

int indexFolder(const std::vector<std::string>& arguments, const std::filesystem::path& list) {
  std::optional<std::string> folder;
  std::optional<std::string> support;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--support" && i + 1 < arguments.size() && !support) {
      support = arguments[++i];
    } else if (!folder) {
      folder = arguments[i];
    } else {
      // A second folder clears the first, which leads to the usage message below.
      folder.reset();
      break;
    }
  }
  if (!folder) {
    std::cerr << "usage: lumarex-places index DIR [--support DIR2]\n";
    return kExitUsage;
  }
  const std::string albumFolder = absolutePath(*folder);
  if (!isReadableFolder(albumFolder)) {
    std::cerr << "lumarex-places: " << *folder << " is not a readable folder\n";
    return kExitUnreadableFolder;
  }
  // Made even when a support folder is given, and then simply unused. It outlives the call to
  // index, so the stores in it are gone before it is removed.
  RunFolder temporary;
  const std::string supportFolder = support ? absolutePath(*support) : temporary.path();
  if (supportFolder.empty()) {
    std::cerr << "lumarex-places: no temporary folder could be made\n";
    return kExitFailed;
  }
  try {
    return index(albumFolder, supportFolder, list);
  } catch (const std::exception& e) {
    std::cerr << "lumarex-places: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace lumarex::places
