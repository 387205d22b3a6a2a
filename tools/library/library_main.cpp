// lumarex-library: the local library's helpers from the command line.
//
//   lumarex-library kind FILE...
//   lumarex-library list [--stream] DIR
//
// prints one JSON line per FILE: {"path", "kind" ("image", "video" or null),
// "mime" (or null), "raw", "hidden"}, where "hidden" tells whether the file
// lies in a hidden place below the working folder, as an album scan rooted
// there would judge it. Only the names are looked at, never the files.
//
// `list` lists DIR as the folder of an album with the id "cli", through the
// desktop storage backend (image capture times from the killable worker
// beside this program): one JSON object {"items": [...], "count"} in the
// album's order, or with --stream one JSON line {"batch": n, "items": [...]}
// per batch as the walk delivers it, then {"done": true, "count"}. A folder
// that cannot be listed ends the program with status 1.
//
// `scan DIR [--support DIR2]` runs the album store's first load with DIR as
// the albums folder and DIR2 as the application support folder (its boxes
// and private album root; a fresh temporary folder, removed at exit, when
// not given). It takes no instance lock, so never point DIR2 at the app's
// own support folder while the app runs. It prints one JSON object
// {"albumsFolder", "albumCount", "itemCount", "albums": [...]} in the
// store's album order. A DIR that is not a readable folder ends it with
// status 2.
#include <dirent.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/main_context.hpp"
#include "media/library/media_paths.hpp"
#include "models/album_media_type.hpp"
#include "models/media_kinds.hpp"
#include "repositories/albums/album_repository.hpp"
#include "services/library/platform_album_storage_backend.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace {

constexpr const char* kUsage =
    "usage: lumarex-library kind FILE...\n       lumarex-library list [--stream] DIR\n"
    "       lumarex-library scan DIR [--support DIR2]\n";
constexpr const char* kAlbumId = "cli";

std::string jsonLine(const nlohmann::ordered_json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::ordered_json itemsJson(const std::vector<lumarex::AlbumMediaItem>& items) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& item : items) list.push_back(item.toJson());
  return list;
}

int listAll(lumarex::AlbumStorageBackend& backend, const std::string& folder) {
  auto items = lumarex::runUntilComplete(backend.listMediaItems(kAlbumId, folder));
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["items"] = itemsJson(items);
  answer["count"] = items.size();
  std::cout << jsonLine(answer) << '\n';
  return 0;
}

int listStream(lumarex::AlbumStorageBackend& backend, const std::string& folder) {
  std::size_t batches = 0;
  std::size_t count = 0;
  bool ended = false;
  std::exception_ptr failure;
  auto subscription = backend.streamMediaItemBatches(kAlbumId, folder)
                          .listen(
                              [&](std::vector<lumarex::AlbumMediaItem> items) {
                                nlohmann::ordered_json line = nlohmann::ordered_json::object();
                                line["batch"] = ++batches;
                                line["items"] = itemsJson(items);
                                count += items.size();
                                std::cout << jsonLine(line) << '\n' << std::flush;
                              },
                              [&](std::exception_ptr error) {
                                failure = error;
                                ended = true;
                              },
                              [&] { ended = true; });
  while (!ended) lumarex::iterateCurrentContext(true);
  if (failure) std::rethrow_exception(failure);
  nlohmann::ordered_json done = nlohmann::ordered_json::object();
  done["done"] = true;
  done["count"] = count;
  std::cout << jsonLine(done) << '\n';
  return 0;
}

int list(int argc, char** argv) {
  bool stream = false;
  std::optional<std::string> folder;
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--stream" && !stream) {
      stream = true;
    } else if (!folder) {
      folder = argument;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!folder) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto backend = lumarex::createPlatformAlbumStorageBackend();
  try {
    const int status = stream ? listStream(*backend, *folder) : listAll(*backend, *folder);
    std::cout.flush();
    return std::cout ? status : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumarex-library: %s\n", e.what());
    return 1;
  }
}

// A folder made for this run and removed with everything in it at the end.
class RunFolder {
 public:
  RunFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumarex-library-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool isReadableFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  ::closedir(dir);
  return true;
}

nlohmann::ordered_json optionalText(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

int scan(int argc, char** argv) {
  std::optional<std::string> folder;
  std::optional<std::string> support;
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--support" && i + 1 < argc && !support) {
      support = argv[++i];
    } else if (!folder) {
      folder = argument;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!folder) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string albumsFolder = lumarex::absolutePath(*folder);
  if (!isReadableFolder(albumsFolder)) {
    std::fprintf(stderr, "lumarex-library: %s is not a readable folder\n", folder->c_str());
    return 2;
  }
  RunFolder temporary;
  const std::string supportFolder = support ? lumarex::absolutePath(*support) : temporary.path();
  if (supportFolder.empty()) {
    std::fputs("lumarex-library: no temporary folder could be made\n", stderr);
    return 1;
  }
  try {
    std::filesystem::create_directories(supportFolder);
    lumarex::AppInstanceLock lock;
    lumarex::AppBoxOpener boxes(lock);
    boxes.rootAt(supportFolder);
    lumarex::SystemClock clock;
    auto backend = std::make_unique<lumarex::IoAlbumStorageBackend>(lumarex::IoAlbumStorageBackend::Options{
        .imageTakenAt = lumarex::killableImageTakenAtJob(lumarex::KillableWorker::platform()),
        .supportDirectory = supportFolder});
    // DIR is the albums folder whatever the environment says of a home.
    lumarex::AlbumRepositoryOptions options;
    options.defaultFolder = [albumsFolder]() -> lumarex::Task<lumarex::DefaultAlbumsFolderConfiguration> {
      co_return lumarex::DefaultAlbumsFolderConfiguration{true, albumsFolder};
    };
    lumarex::AlbumRepository repository(
        boxes, std::move(backend), clock, [albumsFolder] { return std::optional<std::string>(albumsFolder); }, options);
    auto albums = lumarex::runUntilComplete(repository.loadAlbums());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::int64_t items = 0;
    for (const auto& album : albums) {
      items += album.itemCount;
      nlohmann::ordered_json entry = nlohmann::ordered_json::object();
      entry["id"] = album.id;
      entry["title"] = album.title;
      entry["directoryPath"] = optionalText(album.directoryPath);
      entry["storageType"] = std::string(lumarex::AlbumStorageTypeStorage::storageName(album.storageType));
      entry["itemCount"] = album.itemCount;
      entry["imageCount"] = album.imageCount;
      entry["videoCount"] = album.videoCount;
      entry["storageBytes"] = album.storageBytes;
      entry["previewPath"] = optionalText(album.previewPath);
      list.push_back(std::move(entry));
    }
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    answer["albumsFolder"] = albumsFolder;
    answer["albumCount"] = albums.size();
    answer["itemCount"] = items;
    answer["albums"] = std::move(list);
    std::cout << jsonLine(answer) << '\n';
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumarex-library: %s\n", e.what());
    return 1;
  }
}

nlohmann::ordered_json kindLine(std::string_view path) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line["path"] = std::string(path);
  auto kind = lumarex::mediaTypeForPath(path);
  line["kind"] = kind ? nlohmann::ordered_json(std::string(lumarex::AlbumMediaTypeStorage::storageName(*kind)))
                      : nlohmann::ordered_json(nullptr);
  auto mime = lumarex::mimeTypeForPath(path);
  line["mime"] = mime ? nlohmann::ordered_json(std::string(*mime)) : nlohmann::ordered_json(nullptr);
  line["raw"] = lumarex::isRawImagePath(path);
  line["hidden"] = lumarex::isHiddenMediaPath(path, ".");
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "list") return list(argc, argv);
  if (command == "scan") return scan(argc, argv);
  if (command != "kind") {
    std::fprintf(stderr, "lumarex-library: unknown command \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    // A name that is not UTF-8 is shown with U+FFFD in place of its bad bytes.
    std::cout << kindLine(argv[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
