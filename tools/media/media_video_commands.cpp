/*
 * Extracts a video frame to a JPEG and prints a file's media details as JSON. Both commands check
 * their arguments, set the numeric locale, then start an asynchronous job and block in
 * runUntilComplete until it has finished.
 */
#include "media/media_video_commands.hpp"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/async.hpp"
#include "core/local_time.hpp"
#include "media/video/video_frame_extractor.hpp"
#include "models/media_kinds.hpp"
#include "services/media_details/local_media_details_loader.hpp"

namespace lumarex::media_tool {
namespace {

constexpr int kExitUsage = 64;
constexpr int kJpegQuality = 85;

}  // namespace

int frameCommand(int argc, char** argv) {
  int side = 0;
  // The count is tested first, so argv[4] is read only when it exists.
  if (argc != 5 || std::from_chars(argv[4], argv[4] + std::strlen(argv[4]), side).ec != std::errc()) {
    std::fputs("usage: lumarex-media frame VIDEO OUT.jpg SIDE\n", stderr);
    return kExitUsage;
  }
  // Keeps "." as the C library's decimal point, set before the extractor is created.
  std::setlocale(LC_NUMERIC, "C");
  PlayerVideoFrameExtractor extractor;
  const bool written = runUntilComplete(extractor.extractFrame(argv[2], argv[3], side, kJpegQuality));
  return written ? 0 : 1;
}

int detailsCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: lumarex-media details FILE\n", stderr);
    return kExitUsage;
  }
  std::setlocale(LC_NUMERIC, "C");
  std::error_code error;
  // The error_code overload reports failure without throwing. The name, path and video flag below
  // all derive from this one absolute path.
  const std::string path = std::filesystem::absolute(argv[2], error).string();
  LocalMediaSource source{
      .fileName = std::string(pathBaseName(path)),
      .path = path,
      .isVideo = mediaTypeForPath(path) == AlbumMediaType::video,
  };
  const auto details = runUntilComplete(loadPlatformLocalMediaDetails(source, true));
  std::puts(details.toJson().dump(2).c_str());
  return 0;
}

}  // namespace lumarex::media_tool
