/*
 * Finds the moment of capture stored inside an image or a video. Images go from head bytes to tags
 * to a parsed date. Videos go from the "moov" box to a recording time text and, failing that, to
 * the movie header. The functions that take a path turn every exception into none, while those
 * that take a source let read errors through to them. `now` is passed down throughout, as the
 * reference for judging whether a time is plausible.
 */
#include "media/metadata/capture_time.hpp"

#include <array>
#include <charconv>
#include <limits>

#include "media/metadata/big_endian.hpp"
#include "media/metadata/exif_head_bytes.hpp"
#include "media/metadata/metadata_text.hpp"
#include "media/metadata/pattern.hpp"

namespace lumarex::metadata {
namespace {

// Seconds from 1904-01-01 (the movie header's epoch) to 1970-01-01.

const Pattern& recordingTimePattern() {
  // Groups 1 to 6 are year to second. The fraction is optional, but a zone must follow, as in
  // "2023-05-01T10:20:30+0200"; neither is captured. The pattern is built once, on first use.
  static const Pattern pattern(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:[+-]\d{2}:?\d{2}|Z))");
  return pattern;
}

// A group that is missing or did not take part in the match gives 0.
int groupNumber(const Pattern::Groups& groups, std::size_t i) {
  int value = 0;
  if (i < groups.size() && groups[i]) std::from_chars(groups[i]->data(), groups[i]->data() + groups[i]->size(), value);
  return value;
}

// Whether the lower-cased extension of the base name is one of `wanted`.
bool hasExtension(const std::filesystem::path& path, std::initializer_list<std::string_view> wanted) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden file, so a file named just ".mp4" has no extension here.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = asciiLowerCased(std::string_view(name).substr(dot));
  for (std::string_view w : wanted)
    if (extension == w) return true;
  return false;
}

}  // namespace

std::optional<Moment> imageTakenAtFromTags(const ExifTags& tags, Moment now) {
  for (std::string_view key : {"EXIF DateTimeOriginal", "EXIF DateTimeDigitized", "Image DateTime"}) {
    const auto text = exifTagText(tags, key);
    if (!text) continue;
    // A tag that is present but not accepted does not end the search: the next key still gets its
    // turn.
    if (auto taken = parseExifDateTime(*text, now)) return taken;
  }
  return std::nullopt;
}

std::optional<Moment> readImageTakenAt(const std::filesystem::path& path, Moment now) {
  try {
    const auto head = readExifHeadBytes(path);
    if (!head || head->empty()) return std::nullopt;
    return imageTakenAtFromTags(readExifTags(*head), now);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Moment> readQuickTimeCaptureWallClock(const ByteSource& source, const MediaBox& moov, Moment now) {
  for (std::string_view type : {"meta", "udta"}) {
    const auto box = findBox(source, type, moov.start, moov.end);
    if (!box) continue;
    const std::string payload = readBoxRegion(source, *box);
    const auto groups = recordingTimePattern().firstMatch(payload);
    // Each refusal in this loop moves on to the next box type, so an unusable text in "meta" does
    // not hide a good one in "udta".
    if (!groups) continue;
    const int year = groupNumber(*groups, 1), month = groupNumber(*groups, 2), day = groupNumber(*groups, 3);
    const Moment built = localtime::fromLocal(
        {year, month, day, groupNumber(*groups, 4), groupNumber(*groups, 5), groupNumber(*groups, 6), 0});
    // The pattern checks digits, not the calendar. Reading the moment back exposes a date such as
    // 02-30 that comes out as another day.
    const localtime::CivilTime back = localtime::toLocal(built);
    if (back.month != month || back.day != day) continue;
    if (!isPlausibleCaptureTime(built, back.year, now)) continue;
    return built;
  }
  return std::nullopt;
}

std::optional<Moment> readMovieHeaderDate(const ByteSource& source, const MediaBox& mvhd, Moment now) {
  const auto created = movieHeaderUnixSeconds(source, mvhd);
  if (!created) return std::nullopt;
  const std::uint64_t unixSeconds = *created;
  // A 64-bit creation time can lie far beyond what a moment holds; such a
  // time is in the future anyway.
  const auto nowSeconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  // The negative check must come first, because the cast would turn a negative `now` into a huge
  // limit. Comparing unsigned values before building the Moment keeps huge header times out of the
  // signed conversion. One day ahead is allowed.
  if (nowSeconds < 0 || unixSeconds > static_cast<std::uint64_t>(nowSeconds) + 86'400) return std::nullopt;
  const Moment moment{std::chrono::seconds(static_cast<std::int64_t>(unixSeconds))};
  if (!isPlausibleCaptureTime(moment, localtime::toLocal(moment).year, now)) return std::nullopt;
  return moment;
}

std::optional<Moment> readVideoTakenAt(const std::filesystem::path& path, Moment now) {
  if (!hasExtension(path, {".mp4", ".m4v", ".mov", ".3gp"})) return std::nullopt;
  try {
    const auto file = FileByteSource::open(path);
    if (!file) return std::nullopt;
    const auto moov = findBox(*file, "moov", 0, file->length());
    if (!moov) return std::nullopt;
    // The movie header is consulted only if no recording text was accepted, because that text
    // holds the local time at the place of recording.
    if (auto wallClock = readQuickTimeCaptureWallClock(*file, *moov, now)) return wallClock;
    const auto mvhd = findBox(*file, "mvhd", moov->start, moov->end);
    if (!mvhd) return std::nullopt;
    return readMovieHeaderDate(*file, *mvhd, now);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace lumarex::metadata
