/*
 * Builds a small record of capture time and pixel size, either from a media file or from a device
 * asset, so that the two can be compared. readCaptureFingerprint chooses the video or the image
 * route by the lower-cased extension. Both routes try the data inside the file first and then a
 * date in the file name, and give none if neither yields a time. Wall seconds are calendar fields
 * counted as if they were UTC, so they may only be compared with other wall seconds, not with the
 * utc field. Exceptions from either route end in readCaptureFingerprint as none.
 */
#include "media/metadata/capture_fingerprint.hpp"

#include <charconv>
#include <chrono>

#include "media/metadata/big_endian.hpp"
#include "media/metadata/byte_source.hpp"
#include "media/metadata/exif_head_bytes.hpp"
#include "media/metadata/exif_tags.hpp"
#include "media/metadata/media_box.hpp"
#include "media/metadata/metadata_text.hpp"

namespace lumarex::metadata {
namespace {

using namespace std::chrono;

// Seconds from 1904-01-01 (the movie header's epoch) to 1970-01-01.
// The latest second a stored time may name (100,000,000 days past 1970).
constexpr std::uint64_t kLatestRepresentableSecond = localtime::kMaxTimeMs / 1000;
// Damaged files can chain any number of boxes: only this many are examined.
constexpr int kMaxTracks = 16;
constexpr int kMaxSpatialExtents = 32;

// A movie header time beyond what a date can hold: the file gives nothing.
struct UnrepresentableTime {};

// Counts from the first of the month and adds day - 1, so 2023-02-31 becomes 1 February plus 30
// days, which is 3 March. No time zone enters: 1970-01-02 00:00:00 gives 86400.
std::int64_t civilSecond(int year, int month, int day, int hour, int minute, int second) {
  // Days beyond the month's end run into the next month.
  const sys_days date =
      sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) / 1) + days(day - 1);
  return date.time_since_epoch().count() * 86'400 + hour * 3'600 + minute * 60 + second;
}

bool hasAnyExtension(std::string_view extension, std::initializer_list<std::string_view> wanted) {
  for (std::string_view w : wanted)
    if (extension == w) return true;
  return false;
}

// Keeps the dot, as the extension lists do: "IMG_1.HEIC" gives ".heic". A name without a dot gives
// an empty string, which matches no list entry.
std::string lowerExtension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return asciiLowerCased(std::string_view(name).substr(dot));
}

// Empty text is refused too, so an accepted field has at least one digit for number() to read.
bool isDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

// Callers check the text with isDigits first. The fields are at most four digits wide, so the
// value cannot overflow an int.
int number(std::string_view digits) {
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// "YYYY:MM:DD HH:MM:SS" (":" or "-" in the date, " " or "T" between), with
// anything behind it; none out of the ranges or before 1990.
std::optional<std::int64_t> exifWallSecond(std::string_view text) {
  // Nineteen characters is the full length of the pattern. This check keeps the fixed positions
  // below in range, the last being the seconds at 17 and 18.
  if (text.size() < 19) return std::nullopt;
  auto field = [&](std::size_t at, std::size_t width) -> std::optional<int> {
    const auto digits = text.substr(at, width);
    if (!isDigits(digits)) return std::nullopt;
    return number(digits);
  };
  const auto dateSeparator = [](char c) { return c == ':' || c == '-'; };
  if (!dateSeparator(text[4]) || !dateSeparator(text[7]) || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const auto year = field(0, 4), month = field(5, 2), day = field(8, 2), hour = field(11, 2), minute = field(14, 2),
             second = field(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Day 31 passes for every month and civilSecond then rolls it over. An unset date of all zeros
  // fails on the year.
  if (*year < 1990 || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  return civilSecond(*year, *month, *day, *hour, *minute, *second);
}

// "+HH:MM" or "-HH:MM" exactly, in seconds.
std::optional<std::int64_t> offsetSeconds(std::string_view text) {
  // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-08:00" gives -28800. The sign is applied to
  // hours and minutes together, at the end.
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  if (!isDigits(text.substr(1, 2)) || !isDigits(text.substr(4, 2))) return std::nullopt;
  const std::int64_t seconds = number(text.substr(1, 2)) * 3'600 + number(text.substr(4, 2)) * 60;
  return text[0] == '-' ? -seconds : seconds;
}

// The first key that is present decides, whether or not its text can be parsed later.
std::optional<std::string> firstTag(const ExifTags& tags, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys)
    if (auto text = exifTagText(tags, key)) return text;
  return std::nullopt;
}

// A tag counts only if its whole text is an integer from 1 to INT32_MAX. Otherwise the next key is
// tried, so "4000 px" is passed over. The result 0 stands for unknown, as in CaptureFingerprint.
int positiveTag(const ExifTags& tags, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    const auto text = exifTagText(tags, key);
    if (!text) continue;
    long long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error == std::errc() && end == text->data() + text->size() && value >= 1 && value <= INT32_MAX)
      return static_cast<int>(value);
  }
  return 0;
}

// The parsed moment is turned back into local calendar fields, which puts it on the same scale as
// the seconds from exifWallSecond.
std::optional<std::int64_t> fileNameWallSecond(const std::filesystem::path& path, localtime::Moment now) {
  const auto moment = parseMediaDateTimeFromFileName(path.filename().string(), now);
  if (!moment) return std::nullopt;
  return wallClockSecondOf(*moment);
}

struct Size {
  int width = 0;
  int height = 0;
};

std::optional<Size> heifSize(const std::filesystem::path& path) {
  const auto file = FileByteSource::open(path);
  if (!file) return std::nullopt;
  const auto meta = findBox(*file, "meta", 0, file->length());
  if (!meta) return std::nullopt;
  // "meta" is a full box: four bytes of version and flags come before its children, so the search
  // has to start behind them. "iprp" and "ipco" have no such prefix.
  const auto iprp = findBox(*file, "iprp", meta->start + 4, meta->end);
  if (!iprp) return std::nullopt;
  const auto ipco = findBox(*file, "ipco", iprp->start, iprp->end);
  if (!ipco) return std::nullopt;
  std::optional<Size> best;
  std::int64_t at = ipco->start;
  // Each round searches from the end of the previous "ispe", so the loop walks through all of them
  // up to the limit.
  for (int i = 0; i < kMaxSpatialExtents; ++i) {
    const auto ispe = findBox(*file, "ispe", at, ipco->end);
    if (!ispe) break;
    at = ispe->end;
    const std::string payload = readBoxRegion(*file, *ispe);
    // The payload is version and flags, width and height, four bytes each. The reads below are
    // dereferenced unchecked and rely on these 12 bytes.
    if (payload.size() < 12) continue;
    const auto width = *readBigEndian(payload, 4, 4), height = *readBigEndian(payload, 8, 4);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) continue;
    // A HEIF file can describe thumbnails and tiles as well as the main picture, so the largest
    // area wins and the first of equals stays. Both sides are below 2^31, so the 64-bit product
    // cannot overflow.
    if (!best || width * height > static_cast<std::uint64_t>(best->width) * static_cast<std::uint64_t>(best->height))
      best = Size{static_cast<int>(width), static_cast<int>(height)};
  }
  return best;
}

// 0xC4, 0xC8 and 0xCC lie inside the range but are not frame headers: they are Huffman tables, a
// reserved marker and arithmetic coding conditions. Reading a size from them would give nonsense.
bool isStartOfFrame(std::uint8_t marker) {
  return (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
         (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF);
}

std::optional<Size> headBytesSize(std::string_view bytes) {
  // Twenty-four bytes cover the PNG signature (8), the length and type of the first chunk (8), and
  // its width and height (4 each), so the PNG reads below stay in range.
  if (bytes.size() < 24) return std::nullopt;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  if (byte(0) == 137 && byte(1) == 80 && byte(2) == 78 && byte(3) == 71) {
    const auto width = *readBigEndian(bytes, 16, 4), height = *readBigEndian(bytes, 20, 4);
    if (width > INT32_MAX || height > INT32_MAX) return std::nullopt;
    return Size{static_cast<int>(width), static_cast<int>(height)};
  }
  if (byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
  std::size_t at = 2;
  // A frame header is read up to at + 8, so this bound covers every read in the loop body.
  while (at + 9 < bytes.size()) {
    if (byte(at) != 0xFF) {
      ++at;
      continue;
    }
    const std::uint8_t marker = byte(at + 1);
    // These markers stand alone, without a length field. Reading one would take the bytes of the
    // next marker for a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    // After the end of the image or the start of the scan data no frame header can be expected any
    // more.
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    if (isStartOfFrame(marker)) {
      // Behind the marker come a two-byte length and one byte of sample precision, then height
      // before width. Hence the offsets 5 and 7.
      const auto height = *readBigEndian(bytes, at + 5, 2), width = *readBigEndian(bytes, at + 7, 2);
      if (width == 0 || height == 0) return std::nullopt;
      return Size{static_cast<int>(width), static_cast<int>(height)};
    }
    const auto length = *readBigEndian(bytes, at + 2, 2);
    // The length includes its own two bytes, so less than 2 is malformed. A segment at 2 with
    // length 16 leads to the next marker at 2 + 2 + 16 = 20.
    if (length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<CaptureFingerprint> imageFingerprint(const std::filesystem::path& path, std::string_view extension,
                                                   localtime::Moment now) {
  const auto head = readExifHeadBytes(path);
  ExifTags tags;
  if (head && !head->empty()) {
    // A failure here counts as having no tags. Without this inner catch it would reach
    // readCaptureFingerprint and lose the file name date as well.
    try {
      tags = readExifTags(*head);
    } catch (...) {
      tags.clear();
    }
  }
  CaptureFingerprint print;
  if (const auto text = firstTag(tags, {"EXIF DateTimeOriginal", "EXIF DateTimeDigitized", "Image DateTime"}))
    print.wall = exifWallSecond(*text);
  // An offset is looked up only for an EXIF time. UTC is the wall time minus the offset: 12:00 at
  // "+02:00" is 10:00 UTC. Without a usable offset, utc stays empty.
  if (print.wall) {
    const auto offsetText =
        firstTag(tags, {"EXIF OffsetTimeOriginal", "EXIF Tag 0x9011", "EXIF OffsetTime", "EXIF Tag 0x9010"});
    if (offsetText)
      if (const auto offset = offsetSeconds(*offsetText)) print.utc = *print.wall - *offset;
  } else {
    print.wall = fileNameWallSecond(path, now);
    if (!print.wall) return std::nullopt;
  }
  print.width = positiveTag(tags, {"EXIF ExifImageWidth", "Image ImageWidth"});
  print.height = positiveTag(tags, {"EXIF ExifImageLength", "Image ImageLength"});
  // If either side is missing, both are replaced, so that width and height come from the same
  // source. If no size is found, the tag values stay as they are.
  if (print.width == 0 || print.height == 0) {
    std::optional<Size> size;
    if (extension == ".heic" || extension == ".heif")
      size = heifSize(path);
    else if (head)
      size = headBytesSize(*head);
    if (size) print.width = size->width, print.height = size->height;
  }
  return print;
}

// The creation second of an "mvhd" payload; none when absent or
// implausible. Throws UnrepresentableTime for a time no date can hold.
std::optional<std::int64_t> movieCreationSecond(const ByteSource& file, const MediaBox& mvhd, localtime::Moment now) {
  const auto created = movieHeaderUnixSeconds(file, mvhd);
  if (!created) return std::nullopt;
  const std::uint64_t unixSeconds = *created;
  // The comparison is made on the unsigned value, before the cast to signed. The exception passes
  // through videoFingerprint to the catch in readCaptureFingerprint, so the file name is not tried
  // in this case.
  if (unixSeconds > kLatestRepresentableSecond) throw UnrepresentableTime{};
  const auto second = static_cast<std::int64_t>(unixSeconds);
  const auto utcYear = static_cast<int>(year_month_day(floor<days>(sys_seconds(seconds(second)))).year());
  const auto nowSecond = floor<seconds>(now).time_since_epoch().count();
  // Years before 1990 and times more than one day ahead of `now` count as unset. The caller then
  // falls back to the file name.
  if (utcYear < 1990 || second > nowSecond + 86'400) return std::nullopt;
  return second;
}

std::optional<Size> largestTrackSize(const ByteSource& file, const MediaBox& moov) {
  std::optional<Size> best;
  std::int64_t at = moov.start;
  for (int i = 0; i < kMaxTracks; ++i) {
    const auto trak = findBox(file, "trak", at, moov.end);
    if (!trak) break;
    at = trak->end;
    const auto tkhd = findBox(file, "tkhd", trak->start, trak->end);
    if (!tkhd) continue;
    const std::string payload = readBoxRegion(file, *tkhd);
    if (payload.empty()) continue;
    // Version 1 stores the two times and the duration in 64 bits instead of 32, which moves the
    // width 12 bytes further, from 76 to 88.
    const std::size_t widthAt = static_cast<std::uint8_t>(payload[0]) == 1 ? 88 : 76;
    if (payload.size() < widthAt + 8) continue;
    // Width and height are 16.16 fixed-point numbers. Taking the upper two bytes gives whole
    // pixels: 07 80 00 00 is 1920.
    const auto width = *readBigEndian(payload, widthAt, 2), height = *readBigEndian(payload, widthAt + 4, 2);
    // Tracks without a picture, such as sound, have a zero size and must not take part in the
    // comparison.
    if (width == 0 || height == 0) continue;
    if (!best || width * height > static_cast<std::uint64_t>(best->width) * static_cast<std::uint64_t>(best->height))
      best = Size{static_cast<int>(width), static_cast<int>(height)};
  }
  return best;
}

std::optional<CaptureFingerprint> videoFingerprint(const std::filesystem::path& path, std::string_view extension,
                                                   localtime::Moment now) {
  CaptureFingerprint print;
  print.video = true;
  // Only these extensions are parsed as ISO media boxes. The other video types get their time from
  // the file name and keep size 0.
  if (hasAnyExtension(extension, {".mp4", ".mov", ".m4v", ".3gp"})) {
    const auto file = FileByteSource::open(path);
    if (!file) return std::nullopt;
    if (const auto moov = findBox(*file, "moov", 0, file->length())) {
      if (const auto mvhd = findBox(*file, "mvhd", moov->start, moov->end))
        print.utc = movieCreationSecond(*file, *mvhd, now);
      if (const auto size = largestTrackSize(*file, *moov)) print.width = size->width, print.height = size->height;
    }
  }
  // The movie header gives an instant but no zone, so wall is left empty here. A size found above
  // is kept even if the time then comes from the file name.
  if (print.utc) return print;
  print.wall = fileNameWallSecond(path, now);
  if (!print.wall) return std::nullopt;
  return print;
}

}  // namespace

std::int64_t wallClockSecondOf(localtime::Moment moment) {
  const localtime::CivilTime civil = localtime::toLocal(moment);
  return civilSecond(civil.year, civil.month, civil.day, civil.hour, civil.minute, civil.second);
}

CaptureFingerprint CaptureFingerprint::fromDeviceAsset(const DeviceMediaAcquisitionAsset& asset) {
  CaptureFingerprint print;
  print.video = asset.isVideo();
  print.width = asset.width;
  print.height = asset.height;
  // A time below 1 counts as unknown, and both fields stay empty. Otherwise utc and wall name the
  // same second: 1999 ms gives utc 1.
  if (asset.createdAtMs >= 1) {
    print.utc = asset.createdAtMs / 1000;
    print.wall = wallClockSecondOf(localtime::Moment(milliseconds(asset.createdAtMs)));
  }
  return print;
}

std::string CaptureFingerprint::toString() const {
  const auto value = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("null"); };
  return "CaptureFingerprint(video: " + std::string(video ? "true" : "false") + ", wall: " + value(wall) +
         ", utc: " + value(utc) + ", " + std::to_string(width) + "x" + std::to_string(height) + ")";
}

std::optional<CaptureFingerprint> readCaptureFingerprint(const std::filesystem::path& path, localtime::Moment now) {
  try {
    const std::string extension = lowerExtension(path);
    // Every other extension, including none at all, takes the image route.
    if (hasAnyExtension(extension, {".mp4", ".mov", ".m4v", ".3gp", ".avi", ".mkv", ".webm", ".mts"}))
      return videoFingerprint(path, extension, now);
    return imageFingerprint(path, extension, now);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace lumarex::metadata
