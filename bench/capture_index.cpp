// The library capture index as a timed CLI: buildLibraryCaptureIndex over
// 10,000 generated files (JPEG with EXIF date and size, PNG and HEIC dated by
// their names, MP4 with movie and track headers), warm file cache, then
// 10,000 claims of device assets against the index.
//   targets: at least 5,000 files/s; 10,000 claims within 50 ms.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "media/metadata/library_capture_index.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::metadata;

// A multiple of four, so the switch in main makes 2,500 files of each kind.
constexpr int kFiles = 10'000;
constexpr std::int64_t kBaseSecond = 1'714'521'600;  // 2024-05-01 00:00:00 UTC

// Keeps only the low byte, which lets be16 pass v unmasked: 0x8769 gives 0x87 from the shift, then
// 0x69. The count constructor also keeps a zero byte as a character.
std::string u8(unsigned v) {
  return std::string(1, static_cast<char>(v & 0xFF));
}
std::string be16(unsigned v) {
  return u8(v >> 8) + u8(v);
}
std::string be32(std::uint32_t v) {
  return be16(v >> 16) + be16(v & 0xFFFF);
}
// The size field counts its own 4 bytes and the 4 of the type, so box("ftyp", "heic") starts with
// 12. The type must be exactly four characters.
std::string box(const std::string& type, const std::string& payload) {
  return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}
// The four zero bytes are version 0 and empty flags; version 0 is what makes the times in mvhd 32
// bits wide.
std::string fullBox(const std::string& type, const std::string& payload) {
  return box(type, std::string(4, '\0') + payload);
}

// Formats the second in UTC: kBaseSecond with "", "-", "" gives 20240501-000000. The text carries
// no zone, so main sets TZ to UTC for a reader that takes it as local time to reach the same
// second.
std::string civil(std::int64_t second, const char* dateSeparator, const char* between, const char* timeSeparator) {
  const time_t t = static_cast<time_t>(second);
  struct tm fields {};
  gmtime_r(&t, &fields);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%s%02d%s%02d%s%02d%s%02d%s%02d", fields.tm_year + 1900, dateSeparator,
                fields.tm_mon + 1, dateSeparator, fields.tm_mday, between, fields.tm_hour, timeSeparator, fields.tm_min,
                timeSeparator, fields.tm_sec);
  return text;
}

// A JPEG whose Exif IFD holds the capture date and the pixel size, with a
// small picture body behind it.
std::string jpeg(std::int64_t second) {
  // The added NUL brings the 19 characters to the 20 that the date entry declares.
  const std::string date = civil(second, ":", " ", ":") + '\0';
  // TIFF offsets count from the "MM": 8 header bytes, a 2-byte entry count, one 12-byte entry and
  // the 4-byte next-IFD offset put the Exif IFD at 26.
  const std::uint32_t exifAt = 8 + 2 + 12 + 4;
  std::string tiff = "MM" + be16(42) + be32(8) + be16(1) + be16(0x8769) + be16(4) + be32(1) + be32(exifAt) + be32(0);
  // 26 + 2 + 36 + 4 = 68, just past the three entries. Adding an entry means changing both this 3
  // and the count written below.
  const std::uint32_t dataAt = exifAt + 2 + 3 * 12 + 4;
  tiff += be16(3) + be16(0x9003) + be16(2) + be32(20) + be32(dataAt) + be16(0xA002) + be16(4) + be32(1) + be32(4000) +
          be16(0xA003) + be16(4) + be32(1) + be32(3000) + be32(0) + date;
  // The explicit length keeps both NULs; a plain C string would end after "Exif".
  const std::string app1 = std::string("Exif\0\0", 6) + tiff;
  // The segment length includes its own two bytes but not the marker: 94 bytes of app1 are written
  // as 96.
  return u8(0xFF) + u8(0xD8) + u8(0xFF) + u8(0xE1) + be16(static_cast<unsigned>(app1.size() + 2)) + app1 +
         std::string(4'000, '\x55') + u8(0xFF) + u8(0xD9);
}

std::string png() {
  return "\x89PNG\r\n\x1a\n" + be32(13) + "IHDR" + be32(1170) + be32(2532) + std::string(5, '\0') + be32(0) +
         std::string(3'000, '\0');
}

std::string heic() {
  return box("ftyp", "heic") + fullBox("meta", box("iprp", box("ipco", fullBox("ispe", be32(4032) + be32(3024))))) +
         box("mdat", std::string(4'000, '\0'));
}

std::string mp4(std::int64_t second) {
  // MP4 times count from 1904, not 1970. The sum, about 3.8 billion, fits only an unsigned 32-bit
  // field.
  const std::uint32_t created = static_cast<std::uint32_t>(second + 2'082'844'800);
  // With the 4 bytes fullBox adds, the width lands at offset 76 and the height at 80, both as
  // 16.16 fixed point.
  std::string tkhd(72, '\0');
  tkhd += be32(1920u << 16) + be32(1080u << 16);
  const std::string moov =
      fullBox("mvhd", be32(created) + be32(created) + std::string(80, '\0')) + box("trak", fullBox("tkhd", tkhd));
  return box("ftyp", "isom") + box("mdat", std::string(4'000, '\0')) + box("moov", moov);
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  gchar* made = g_dir_make_tmp("lumarex-capture-bench-XXXXXX", nullptr);
  if (!made) return 1;
  // The path copies the text, so the GLib string can be freed right after.
  const fs::path dir = made;
  g_free(made);

  std::vector<std::string> paths;
  std::vector<CaptureFingerprint> offered;
  const std::string pngBytes = png(), heicBytes = heic();
  for (int i = 0; i < kFiles; ++i) {
    // Steps of 7 s keep every second distinct, so no two dated names collide and no two
    // fingerprints are equal.
    const std::int64_t second = kBaseSecond + i * 7;
    fs::path path;
    CaptureFingerprint device;
    switch (i % 4) {
      case 0:
        path = dir / ("DSC_" + std::to_string(i) + ".jpg");
        write(path, jpeg(second));
        // The sizes are given shorter side first, here and below, although this JPEG declares 4000
        // x 3000.
        device = {false, second, std::nullopt, 3000, 4000};
        break;
      case 1:
        path = dir / ("Screenshot_" + civil(second, "", "-", "") + ".png");
        write(path, pngBytes);
        device = {false, second, std::nullopt, 1170, 2532};
        break;
      case 2:
        path = dir / ("IMG_" + civil(second, "", "_", "") + ".HEIC");
        write(path, heicBytes);
        device = {false, second, std::nullopt, 3024, 4032};
        break;
      default:
        path = dir / ("clip_" + std::to_string(i) + ".mp4");
        write(path, mp4(second));
        device = {true, second, second + 1, 1080, 1920};
        break;
    }
    paths.push_back(path.string());
    offered.push_back(device);
  }

  // Warm the file cache, untimed.
  runUntilComplete(buildLibraryCaptureIndex(paths));

  const auto start = Clock::now();
  auto index = runUntilComplete(buildLibraryCaptureIndex(paths));
  const auto built = Clock::now() - start;
  // A build of 2,000 ms gives exactly 5,000 files/s.
  const double filesPerSecond = kFiles / (millis(built) / 1000.0);
  std::printf("capture_index: %d files (JPEG, PNG, HEIC, MP4), %zu filed\n", kFiles, index->length());
  std::printf("  build:  %.1f ms, %.0f files/s (target >= 5000) %s\n", millis(built), filesPerSecond,
              filesPerSecond >= 5000 ? "ok" : "BELOW TARGET");

  const auto claimStart = Clock::now();
  int claimed = 0;
  for (const auto& print : offered) claimed += index->claim(print) ? 1 : 0;
  const auto claiming = Clock::now() - claimStart;
  std::printf("  claims: %d of %zu claimed in %.2f ms (target <= 50 ms) %s\n", claimed, offered.size(),
              millis(claiming), millis(claiming) <= 50 ? "ok" : "ABOVE TARGET");

  // The error code overload keeps a failed cleanup from throwing and from changing the exit
  // status.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  // Only an unclaimed fingerprint fails the run here; a missed time target is just printed.
  return claimed == kFiles ? 0 : 1;
}
