/*
 * Builds the details shown for one image from its path and what the caller already knows.
 * parseImageDetails reads the useful bytes of the file, and imageDetailsFromBytes takes EXIF tags,
 * IPTC entries and the header size from them, with a chain of fallbacks for each field. For a JPEG
 * the reading stops at the scan header; other files are read from the start up to the limit.
 * Failures to open or read the file are thrown. The request can also travel as JSON.
 */
#include "media/metadata/image_details_parse.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "core/trim_white_space.hpp"
#include "media/metadata/exif_tags.hpp"
#include "media/metadata/image_header_size.hpp"
#include "media/metadata/iptc_entries.hpp"
#include "media/metadata/media_dates.hpp"
#include "media/metadata/metadata_text.hpp"

namespace lumarex::metadata {
// Declared ahead because leadingPixelCount calls it before its definition further down.
std::optional<std::int64_t> pixelCountFromText(std::string_view text);

namespace {

// Owns a file descriptor and closes it on every way out, exceptions included. Copying is barred,
// as two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Appends up to `count` bytes from the file's current position; answers how
// many came.
std::size_t appendFrom(int fd, std::string& out, std::size_t count) {
  const std::size_t start = out.size();
  out.resize(start + count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, out.data() + start + got, count - got);
    // A signal can interrupt a read before data came; that is no error, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "read");
    // The end of the file: the string is then cut back to what was really read.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(start + got);
  return got;
}

// A JPEG's segments up to and including the scan header: the entropy-coded
// data after it holds no metadata.
void readJpegHead(int fd, std::string& bytes, std::size_t limit) {
  while (bytes.size() < limit) {
    // Takes marker and length together. Between rounds the file position equals bytes.size(), so
    // `bytes` stays an exact copy of the start of the file; the seeks below restore this after
    // reading too far.
    if (appendFrom(fd, bytes, std::min<std::size_t>(4, limit - bytes.size())) < 4) return;
    const std::size_t at = bytes.size() - 4;
    if (static_cast<std::uint8_t>(bytes[at]) != 0xFF) return;
    const auto marker = static_cast<std::uint8_t>(bytes[at + 1]);
    if (marker == 0xD9) return;
    if (marker == 0xFF) {
      // A fill byte: the marker starts one byte later.
      ::lseek(fd, -3, SEEK_CUR);
      // Keeps one of the four bytes; the seek by -3 puts the file just behind it.
      bytes.resize(at + 1);
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      // No length: the two bytes read as one belong to what follows.
      ::lseek(fd, -2, SEEK_CUR);
      // Keeps the two marker bytes; the other two are read again as the start of the next marker.
      bytes.resize(at + 2);
      continue;
    }
    const std::size_t length =
        (static_cast<std::uint8_t>(bytes[at + 2]) << 8) | static_cast<std::uint8_t>(bytes[at + 3]);
    if (length < 2) return;
    // The length includes its own two bytes, which have been read already.
    appendFrom(fd, bytes, std::min(length - 2, limit - bytes.size()));
    // The scan header ends the walk: image data follows it.
    if (marker == 0xDA) return;
  }
}

std::optional<std::int64_t> leadingPixelCount(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return pixelCountFromText(*text);
}

// Reads a number from exactly `count` characters. The whole piece must be used up: "1a" stops
// after the 1 and gives none.
std::optional<int> digitsAt(std::string_view text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return std::nullopt;
  int value = 0;
  const auto piece = text.substr(from, count);
  const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (result.ec != std::errc() || result.ptr != piece.data() + piece.size()) return std::nullopt;
  return value;
}

// Joins the IPTC date and time: "20240315" with "143005" gives 15 March 2024, 14:30:05. Without a
// readable date there is no result, but a missing or unreadable time part counts as 0.
std::optional<localtime::Moment> iptcDate(const std::map<std::string, std::string>& iptc) {
  const auto date = iptc.find("Date Created");
  if (date == iptc.end() || date->second.size() < 8) return std::nullopt;
  const auto year = digitsAt(date->second, 0, 4);
  const auto month = digitsAt(date->second, 4, 2);
  const auto day = digitsAt(date->second, 6, 2);
  if (!year || !month || !day) return std::nullopt;
  localtime::CivilTime civil{.year = *year, .month = *month, .day = *day};
  const auto time = iptc.find("Time Created");
  if (time != iptc.end() && time->second.size() >= 6) {
    civil.hour = digitsAt(time->second, 0, 2).value_or(0);
    civil.minute = digitsAt(time->second, 2, 2).value_or(0);
    civil.second = digitsAt(time->second, 4, 2).value_or(0);
  }
  // The civil time is taken as local time; a zone offset behind the six time digits is not read.
  return localtime::fromLocal(civil);
}

// A missing key and a null both mean no time, matching the nulls that toJson writes.
std::optional<localtime::Moment> optionalMicros(const nlohmann::json& json, const char* key) {
  if (!json.contains(key) || json.at(key).is_null()) return std::nullopt;
  return localtime::Moment(std::chrono::microseconds(json.at(key).get<std::int64_t>()));
}

}  // namespace

// Times go out as bare tick counts, which optionalMicros reads back as microseconds, so both sides
// must keep to that unit.
nlohmann::json ImageDetailsRequest::toJson() const {
  nlohmann::json json{
      {"fileName", fileName}, {"path", path}, {"sizeBytes", sizeBytes}, {"includeSections", includeSections}};
  json["modified"] = modified ? nlohmann::json(modified->time_since_epoch().count()) : nlohmann::json();
  json["takenAt"] = takenAt ? nlohmann::json(takenAt->time_since_epoch().count()) : nlohmann::json();
  return json;
}

// Apart from the two times, a missing key or a wrong type throws.
ImageDetailsRequest ImageDetailsRequest::fromJson(const nlohmann::json& json) {
  return ImageDetailsRequest{
      .fileName = json.at("fileName").get<std::string>(),
      .path = json.at("path").get<std::string>(),
      .sizeBytes = json.at("sizeBytes").get<std::int64_t>(),
      .modified = optionalMicros(json, "modified"),
      .takenAt = optionalMicros(json, "takenAt"),
      .includeSections = json.at("includeSections").get<bool>(),
  };
}

std::string readImageDetailsBytes(const std::string& path, std::size_t limit) {
  // Non-blocking so that a FIFO in the library never stalls the worker.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the one read even if the path
  // is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) throw std::system_error(errno, std::generic_category(), "stat " + path);
  if (!S_ISREG(info.st_mode)) throw std::system_error(EINVAL, std::generic_category(), "not a regular file");
  std::string bytes;
  appendFrom(fd.get(), bytes, std::min<std::size_t>(2, limit));
  if (bytes.size() == 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF && static_cast<std::uint8_t>(bytes[1]) == 0xD8) {
    readJpegHead(fd.get(), bytes, limit);
  } else {
    // The first two bytes have been read and count towards the limit.
    const auto wanted = std::min<std::size_t>(limit, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    if (wanted > bytes.size()) appendFrom(fd.get(), bytes, wanted - bytes.size());
  }
  return bytes;
}

// Takes the first run of digits: "[4032, 3024]" gives 4032. Zero and numbers too large for 64 bits
// give none.
std::optional<std::int64_t> pixelCountFromText(std::string_view text) {
  const auto first = text.find_first_of("0123456789");
  if (first == std::string_view::npos) return std::nullopt;
  const auto end = text.find_first_not_of("0123456789", first);
  const std::string_view digits = text.substr(first, end == std::string_view::npos ? end : end - first);
  std::int64_t value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec != std::errc() || value <= 0) return std::nullopt;
  return value;
}

// Avoids naming the maker twice: "Acme" and "ACME Z1" give "ACME Z1", while "Acme" and "Z1" give
// "Acme Z1". With one part empty the other stands alone.
std::optional<std::string> joinCamera(std::string_view make, std::string_view model) {
  make = trimWhiteSpace(make);
  model = trimWhiteSpace(model);
  if (make.empty() && model.empty()) return std::nullopt;
  if (make.empty()) return std::string(model);
  if (model.empty()) return std::string(make);
  if (asciiLowerCased(model).starts_with(asciiLowerCased(make))) return std::string(model);
  return std::string(make) + " " + std::string(model);
}

// Does no file access itself, so it can be run on bytes from elsewhere.
LocalMediaDetails imageDetailsFromBytes(const ImageDetailsRequest& request, std::string_view bytes) {
  std::map<std::string, std::string> exif;
  for (const auto& [key, text] : readExifTags(bytes)) {
    const std::string value(trimWhiteSpace(text));
    // "[]" is what the tag reader prints for a value with a count of 0. Dropping such tags here
    // lets the fallbacks below treat them as missing.
    if (value.empty() || value == "[]" || value == "{}") continue;
    exif[key] = value;
  }
  const auto iptc = readIptcEntries(bytes);
  auto tag = [&exif](const char* key) -> std::optional<std::string> {
    const auto found = exif.find(key);
    if (found == exif.end()) return std::nullopt;
    return found->second;
  };

  LocalMediaDetails details;
  details.fileName = request.fileName;
  details.path = request.path;
  details.sizeBytes = request.sizeBytes;
  details.modified = request.modified;
  details.camera = joinCamera(tag("Image Make").value_or(""), tag("Image Model").value_or(""));
  details.focalLength = tag("EXIF FocalLength");
  details.exposure = tag("EXIF ExposureTime");
  if (!details.exposure) details.exposure = tag("EXIF ShutterSpeedValue");

  // The first date that parses wins, not the first that is present: an unreadable original date
  // still lets the later tags be tried.
  for (const char* key : {"EXIF DateTimeOriginal", "EXIF DateTimeDigitized", "Image DateTime"}) {
    if (const auto text = tag(key)) {
      if (const auto moment = parseExifDateTime(*text)) {
        details.taken = moment;
        break;
      }
    }
  }
  if (!details.taken) details.taken = iptcDate(iptc);
  // The caller's own time comes last, behind the dates stored in the file.
  if (!details.taken) details.taken = request.takenAt;

  // Width and height fall back separately, so one may come from a tag and the other from the image
  // header.
  details.width = leadingPixelCount(tag("EXIF ExifImageWidth"));
  if (!details.width) details.width = leadingPixelCount(tag("Image ImageWidth"));
  details.height = leadingPixelCount(tag("EXIF ExifImageLength"));
  if (!details.height) details.height = leadingPixelCount(tag("Image ImageLength"));
  if (!details.width || !details.height) {
    if (const auto header = readImageHeaderSize(bytes)) {
      if (!details.width) details.width = header->width;
      if (!details.height) details.height = header->height;
    }
  }

  // The sections hold the full entries and are filled on request; a kind without entries gets no
  // section.
  if (request.includeSections) {
    if (!exif.empty()) details.sections.push_back({LocalMediaMetadataSectionKind::exif, exif});
    if (!iptc.empty()) details.sections.push_back({LocalMediaMetadataSectionKind::iptc, iptc});
  }
  return details;
}

LocalMediaDetails parseImageDetails(const ImageDetailsRequest& request) {
  return imageDetailsFromBytes(request, readImageDetailsBytes(request.path));
}

}  // namespace lumarex::metadata
