/*
 * Judges a file's origin from the text of its path. `segments` turns the path into trimmed,
 * lower-cased parts, and `classifyMediaOrigin` compares them with names and patterns that are all
 * written in lower case. Folders are looked at first, with a listed folder ahead of a camera
 * folder, and the file name decides only when no folder did.
 */
#include "media/metadata/media_origin.hpp"

#include <glib.h>

#include <array>
#include <vector>

#include "core/trim_white_space.hpp"
#include "media/metadata/metadata_text.hpp"
#include "media/metadata/pattern.hpp"

namespace lumarex::metadata {
namespace {

std::string lowerCased(std::string_view text) {
  // An empty view may have no data at all, which GLib refuses.
  if (text.empty()) return {};
  // `g_utf8_strdown` needs valid UTF-8, which a file name need not be; other texts get only their
  // ASCII letters lowered.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string out(lower);
    g_free(lower);
    return out;
  }
  return asciiLowerCased(text);
}

// Split at runs of "/" or "\"; ".", empty and blank segments dropped; each
// kept segment trimmed and lower-cased.
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // The equal case covers a path that ends in a separator, where `at` lands just behind the last
  // character and the rest is empty.
  while (at <= path.size()) {
    const auto next = path.find_first_of("/\\", at);
    const std::string_view raw = path.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    if (!raw.empty() && raw != ".") {
      std::string segment = lowerCased(trimWhiteSpace(raw));
      if (!segment.empty()) out.push_back(std::move(segment));
    }
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  return out;
}

// Compared with whole results of `segments`, so a `name` must be trimmed and in lower case to
// match.
struct ListedFolder {
  std::string_view name;
  MediaOrigin origin;
};

constexpr auto kListedFolders = std::to_array<ListedFolder>({
    {"screenshots", MediaOrigin::screenshot},
    {"screenshot", MediaOrigin::screenshot},
    {"screen shots", MediaOrigin::screenshot},
    {"screen recordings", MediaOrigin::screenRecording},
    {"screenrecorder", MediaOrigin::screenRecording},
    {"screenrecords", MediaOrigin::screenRecording},
    {"whatsapp", MediaOrigin::messaging},
    {"whatsapp images", MediaOrigin::messaging},
    {"whatsapp video", MediaOrigin::messaging},
    {"telegram", MediaOrigin::messaging},
    {"telegram images", MediaOrigin::messaging},
    {"signal", MediaOrigin::messaging},
    {"viber", MediaOrigin::messaging},
    {"messenger", MediaOrigin::messaging},
    {"wechat", MediaOrigin::messaging},
    {"line", MediaOrigin::messaging},
    {"threema", MediaOrigin::messaging},
    {"kik", MediaOrigin::messaging},
    {"download", MediaOrigin::download},
    {"downloads", MediaOrigin::download},
    {"bluetooth", MediaOrigin::download},
});

// Matches "100apple" or "101andro", but no folder with anything before or behind that.
const Pattern& cameraFolderPattern() {
  static const Pattern pattern(R"(^\d{3}(?:apple|andro)$)");
  return pattern;
}
// Matches "img-20230105-wa0001.jpg"; anything may follow the four digits.
const Pattern& whatsAppNamePattern() {
  static const Pattern pattern(R"(^(?:img|vid)-\d{8}-wa\d{4})");
  return pattern;
}
const Pattern& signalNamePattern() {
  static const Pattern pattern(R"(^signal-\d{4}-\d{2}-\d{2}-)");
  return pattern;
}
const Pattern& telegramNamePattern() {
  static const Pattern pattern(R"(^photo_\d{4}-\d{2}-\d{2}_)");
  return pattern;
}

bool startsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

}  // namespace

std::string_view mediaOriginName(MediaOrigin origin) {
  switch (origin) {
    case MediaOrigin::camera:
      return "camera";
    case MediaOrigin::screenshot:
      return "screenshot";
    case MediaOrigin::screenRecording:
      return "screenRecording";
    case MediaOrigin::messaging:
      return "messaging";
    case MediaOrigin::download:
      return "download";
    case MediaOrigin::unknown:
      return "unknown";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

std::string toString(MediaOrigin origin) {
  return "MediaOrigin." + std::string(mediaOriginName(origin));
}

MediaOrigin classifyMediaOrigin(std::string_view path, std::optional<std::string_view> relativePath) {
  // A blank relative path would yield no folders, so it counts as absent and the absolute path
  // supplies them.
  if (relativePath && trimWhiteSpace(*relativePath).empty()) relativePath.reset();
  const std::vector<std::string> pathSegments = segments(path);
  const std::vector<std::string> folderSource = relativePath ? segments(*relativePath) : pathSegments;
  if (pathSegments.empty() && folderSource.empty()) return MediaOrigin::unknown;
  // The check above ensures that the list used here is not empty.
  const std::string& name = pathSegments.empty() ? folderSource.back() : pathSegments.back();

  std::optional<MediaOrigin> listed;
  bool cameraFolder = false;
  // The last segment is the file name and is left out. Adding to `i`, rather than subtracting from
  // the unsigned size, keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < folderSource.size(); ++i) {
    const std::string& folder = folderSource[i];
    // There is no early exit, so a deeper listed folder overrides one above it:
    // "download/screenshots/a.png" is a screenshot.
    for (const auto& entry : kListedFolders)
      if (folder == entry.name) listed = entry.origin;
    if (cameraFolder) continue;
    cameraFolder = folder == "camera" || folder == "dcim" || cameraFolderPattern().firstMatch(folder).has_value();
  }
  // "dcim/screenshots/a.png" sets both results, and the listed folder wins.
  if (listed) return *listed;
  if (cameraFolder) return MediaOrigin::camera;

  if (startsWithAny(name, {"screenshot_", "screenshot ", "screen shot ", "scr_"})) return MediaOrigin::screenshot;
  if (whatsAppNamePattern().firstMatch(name) || signalNamePattern().firstMatch(name) ||
      telegramNamePattern().firstMatch(name)) {
    return MediaOrigin::messaging;
  }
  // "IMG_0001.jpg" ends here as camera, while "IMG-20230105-WA0001.jpg" has already been taken as
  // messaging.
  if (startsWithAny(name, {"img_", "pxl_", "dscf", "dsc", "_mg_"})) return MediaOrigin::camera;
  return MediaOrigin::unknown;
}

}  // namespace lumarex::metadata
