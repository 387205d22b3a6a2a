// lumarex-library: the local library's helpers from the command line.
//
//   lumarex-library kind FILE...
//
// prints one JSON line per FILE: {"path", "kind" ("image", "video" or null),
// "mime" (or null), "raw", "hidden"}, where "hidden" tells whether the file
// lies in a hidden place below the working folder, as an album scan rooted
// there would judge it. Only the names are looked at, never the files.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/library/media_paths.hpp"
#include "models/album_media_type.hpp"
#include "models/media_kinds.hpp"

namespace {

constexpr const char* kUsage = "usage: lumarex-library kind FILE...\n";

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
