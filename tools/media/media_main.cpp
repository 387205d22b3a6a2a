// lumarex-media: what the media readers find in one file.
//   lumarex-media meta FILE   one JSON object: container, capture date,
//                             orientation, position, origin and EXIF tags
//   lumarex-media frame VIDEO OUT.jpg SIDE
//                             a JPEG of one frame; exit 0 when written, 1 not
//   lumarex-media details FILE
//                             one JSON object: the media details and sections
// Exit 0 with the object, 2 when FILE cannot be read, 64 on a usage error.
// Damaged content is no error: its fields are null or {}.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/unique_fd.hpp"
#include "image_commands.hpp"
#include "media/media_video_commands.hpp"
#include "media/metadata/capture_time.hpp"
#include "media/metadata/container_sniffing.hpp"
#include "media/metadata/exif_head_bytes.hpp"
#include "media/metadata/exif_tags.hpp"
#include "media/metadata/media_coordinates.hpp"
#include "media/metadata/media_dates.hpp"
#include "media/metadata/media_origin.hpp"
#include "models/media_kinds.hpp"

namespace {

using namespace lumarex;
using namespace lumarex::metadata;

constexpr int kExitUnreadable = 2;
constexpr int kExitUsage = 64;

int usage() {
  std::fputs("usage: lumarex-media meta FILE | frame VIDEO OUT.jpg SIDE | details FILE\n", stderr);
  return kExitUsage;
}

// Why the file cannot be read, or none when it can.
std::optional<std::string> unreadableReason(const char* path) {
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::string(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::string(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
  return std::nullopt;
}

std::string containerName(const char* path) {
  const ImageContainerKind image = sniffImageContainer(path);
  if (image != ImageContainerKind::other) return std::string(imageContainerKindName(image));
  if (const auto video = sniffVideoContainer(path)) return std::string(videoContainerKindName(*video));
  return "other";
}

std::string formatSeconds(Moment moment) {
  const localtime::CivilTime c = localtime::toLocal(moment);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return buffer;
}

std::optional<Moment> captureDate(const char* path, const ExifTags& tags) {
  const std::string_view base = pathBaseName(path);
  if (auto fromName = parseMediaDateFromFileName(base)) return fromName;
  if (mediaTypeForPath(path) == AlbumMediaType::video) return readVideoTakenAt(path);
  // The tags were read from the same head bytes this reader would read.
  return imageTakenAtFromTags(tags);
}

nlohmann::ordered_json orientation(const ExifTags& tags) {
  const auto text = exifTagText(tags, "Image Orientation");
  if (!text) return nullptr;
  int value = 0;
  const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
  if (result.ec != std::errc() || result.ptr != text->data() + text->size() || value < 1 || value > 8) return nullptr;
  return value;
}

std::string absolutePath(const char* path) {
  gchar* absolute = g_canonicalize_filename(path, nullptr);
  std::string out(absolute);
  g_free(absolute);
  return out;
}

int meta(const char* path) {
  if (const auto reason = unreadableReason(path)) {
    std::fprintf(stderr, "lumarex-media: cannot read %s: %s\n", path, reason->c_str());
    return kExitUnreadable;
  }
  const auto head = readExifHeadBytes(path);
  const ExifTags tags = head ? readExifTags(*head) : ExifTags{};

  nlohmann::ordered_json out;
  out["container"] = containerName(path);
  const auto taken = captureDate(path, tags);
  out["captureDate"] = taken ? nlohmann::ordered_json(formatSeconds(*taken)) : nlohmann::ordered_json(nullptr);
  out["orientation"] = orientation(tags);
  if (const auto position = readCoordinates(tags)) {
    out["gps"] = {{"latitude", position->latitude}, {"longitude", position->longitude}};
  } else {
    out["gps"] = nullptr;
  }
  out["origin"] = mediaOriginName(classifyMediaOrigin(absolutePath(path)));
  nlohmann::ordered_json exif = nlohmann::ordered_json::object();
  for (const auto& [key, value] : tags) {
    const auto text = exifTagText(tags, key);
    if (!text || *text == "[]" || *text == "{}") continue;
    exif[key] = *text;
  }
  out["exif"] = std::move(exif);
  const std::string json = out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::fwrite(json.data(), 1, json.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "frame") == 0) return media_tool::frameCommand(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "details") == 0) return media_tool::detailsCommand(argc, argv);
  if (argc >= 2 && lumarex::tools::isImageCommand(argv[1])) return lumarex::tools::runImageCommand(argc, argv);
  if (argc != 3 || std::strcmp(argv[1], "meta") != 0) return usage();
  return meta(argv[2]);
}
