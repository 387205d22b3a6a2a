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
#include <cstdio>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/library/media_paths.hpp"
#include "core/async.hpp"
#include "core/log.hpp"
#include "core/main_context.hpp"
#include "models/album_media_type.hpp"
#include "models/media_kinds.hpp"
#include "services/library/platform_album_storage_backend.hpp"

namespace {

constexpr const char* kUsage = "usage: lumarex-library kind FILE...\n       lumarex-library list [--stream] DIR\n";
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
