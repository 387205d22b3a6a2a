/*
 * Boils a file's EXIF GPS position down to one line of text, with failures of any kind folded into
 * the marker text so that no exception leaves the reader.
 */
#include "media/metadata/position_text.hpp"

#include <charconv>

#include "media/metadata/exif_head_bytes.hpp"
#include "media/metadata/exif_tags.hpp"

namespace lumarex::metadata {

namespace {

void appendShortest(std::string& text, double value) {
  // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308, so
  // 32 always suffice. to_chars ignores the locale, which keeps the comma free as the separator,
  // and it writes no terminator.
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

}  // namespace

std::string positionText(const MediaCoordinates& coordinates) {
  std::string text;
  appendShortest(text, coordinates.latitude);
  text += ',';
  appendShortest(text, coordinates.longitude);
  return text;
}

std::optional<std::string> readPositionText(const std::filesystem::path& path) {
  try {
    const auto head = readExifHeadBytes(path);
    if (!head) return std::string(kUnreadablePosition);
    if (head->empty()) return std::nullopt;
    const ExifTags tags = readExifTags(*head);
    if (tags.empty()) return std::nullopt;
    const auto coordinates = readCoordinates(tags);
    if (!coordinates) return std::nullopt;
    return positionText(*coordinates);
  } catch (...) {
    return std::string(kUnreadablePosition);
  }
}

}  // namespace lumarex::metadata
