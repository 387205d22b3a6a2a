/*
 * Turns the GPS tag texts into signed decimal degrees. `readCoordinate` splits one text into
 * degrees, minutes and seconds, `parsePiece` reads each as a decimal or a fraction, and the
 * reference tag can flip the sign. `readCoordinates` does this for latitude and longitude and
 * gives a position only when both succeed.
 */
#include "media/metadata/media_coordinates.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/trim_white_space.hpp"
#include "media/metadata/metadata_text.hpp"

namespace lumarex::metadata {
namespace {

// The whole text must be a number, so "12x" gives none. `std::from_chars` takes no leading plus,
// hence its removal.
std::optional<double> parseReal(std::string_view text) {
  text = trimWhiteSpace(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal, or a numerator "/" denominator with a denominator other than 0.
std::optional<double> parsePiece(std::string_view piece) {
  const auto slash = piece.find('/');
  if (slash == std::string_view::npos) return parseReal(piece);
  const auto numerator = parseReal(piece.substr(0, slash));
  const auto denominator = parseReal(piece.substr(slash + 1));
  if (!numerator || !denominator || *denominator == 0) return std::nullopt;
  return *numerator / *denominator;
}

std::optional<double> readCoordinate(const ExifTags& tags, const char* key, const char* refKey, double limit,
                                     std::string_view negativeRef) {
  const auto text = exifTagText(tags, key);
  if (!text) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::string cleaned;
  for (char c : *text)
    if (c != '[' && c != ']') cleaned.push_back(c);
  std::string_view rest = cleaned;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view piece = trimWhiteSpace(rest.substr(0, comma));
    if (!piece.empty()) pieces.push_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (pieces.empty()) return std::nullopt;
  const auto degrees = parsePiece(pieces[0]);
  if (!degrees) return std::nullopt;
  // Only the degrees are required: missing or unreadable minutes and seconds count as 0.
  const double minutes = pieces.size() > 1 ? parsePiece(pieces[1]).value_or(0) : 0;
  const double seconds = pieces.size() > 2 ? parsePiece(pieces[2]).value_or(0) : 0;
  // "[48, 51, 2448/100]" gives 48 + 0.85 + 0.0068 = 48.8568.
  double value = *degrees + minutes / 60 + seconds / 3600;
  // A not-a-number value would pass the comparison with `limit`, so it needs its own check;
  // `parseReal` accepts the text "nan".
  if (!std::isfinite(value) || value > limit) return std::nullopt;
  // Without a reference tag, or with a text other than `negativeRef`, the value keeps its sign.
  // Case and surrounding blanks do not matter: " s" counts as "S".
  if (const auto it = tags.find(refKey); it != tags.end()) {
    if (asciiUpperCased(trimWhiteSpace(it->second)) == negativeRef) value = -value;
  }
  return value;
}

}  // namespace

std::string toString(const MediaCoordinates& coordinates) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "MediaCoordinates(%.6f, %.6f)", coordinates.latitude, coordinates.longitude);
  return buffer;
}

std::optional<MediaCoordinates> readCoordinates(const ExifTags& tags) {
  const auto latitude = readCoordinate(tags, "GPS GPSLatitude", "GPS GPSLatitudeRef", 90, "S");
  const auto longitude = readCoordinate(tags, "GPS GPSLongitude", "GPS GPSLongitudeRef", 180, "W");
  if (!latitude || !longitude) return std::nullopt;
  // Both must be 0: a place that is only on the equator or only on the prime meridian is kept.
  if (*latitude == 0 && *longitude == 0) return std::nullopt;
  return MediaCoordinates{*latitude, *longitude};
}

}  // namespace lumarex::metadata
