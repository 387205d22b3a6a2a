// Media readers against exiftool, as a timed CLI: 2,000 generated JPEGs with
// EXIF dates, a position and camera tags, read warm on one thread.
//   ours:     EXIF head read, tag parse and capture date per file
//   exiftool: exiftool -fast -j -n over the same files in one process
// Also the file-name date parse per name. Prints files/s and the ratio.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/metadata/capture_time.hpp"
#include "media/metadata/exif_head_bytes.hpp"
#include "media/metadata/exif_tags.hpp"
#include "media/metadata/media_dates.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex::bench;
using namespace lumarex::metadata;

constexpr int kFiles = 2000;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
  // The returned string belongs to the caller, so it is copied into dir before g_free releases it.
  gchar* made = g_dir_make_tmp("lumarex-media-bench-XXXXXX", nullptr);
  if (!made) return 1;
  const fs::path dir = made;
  g_free(made);
  const fs::path files = dir / "files";
  fs::create_directories(files);

  const fs::path base = dir / "base.jpg";
  // The || skips exiftool when convert has failed, as there would be no image to tag. In the
  // exiftool arguments #= passes the raw value, so -Orientation#=6 stores the number 6 instead of
  // looking up a description.
  if (!runQuiet({"convert", "-size", "64x48", "gradient:red-blue", "-strip", base.string()}) ||
      !runQuiet({"exiftool", "-q", "-overwrite_original", "-Make=Acme", "-Model=Acme One",
                 "-DateTimeOriginal=2023:01:05 10:15:00", "-CreateDate=2023:01:05 10:15:00",
                 "-ModifyDate=2023:01:06 08:00:00", "-GPSLatitude#=51.5", "-GPSLatitudeRef=N", "-GPSLongitude#=0.12",
                 "-GPSLongitudeRef=W", "-ExposureTime=1/250", "-FNumber=2.8", "-ISO=100", "-Orientation#=6",
                 base.string()})) {
    std::fprintf(stderr, "media_readers: needs ImageMagick and exiftool (make deps)\n");
    return 1;
  }
  // Each copy gets its own seconds in the original date.
  const std::string bytes = readWholeFile(base);
  // CreateDate was given the same text as DateTimeOriginal, and find returns the first match
  // alone, so one of the two equal dates is restamped and the other stays as it is in each copy.
  const auto at = bytes.find("2023:01:05 10:15:00");
  std::vector<fs::path> paths;
  for (int i = 0; i < kFiles; ++i) {
    std::string copy = bytes;
    if (at != std::string::npos) {
      // Nineteen characters and the terminating null. File 125 becomes 2023:01:05 10:02:05, and
      // the last one, 1999, becomes 10:33:19, so the minutes don't wrap and no two stamps are
      // equal.
      char stamp[20];
      std::snprintf(stamp, sizeof stamp, "2023:01:05 10:%02d:%02d", (i / 60) % 60, i % 60);
      // The new text must be exactly as long as the old one: EXIF finds its values by byte offset,
      // and a different length would shift all that follows.
      copy.replace(at, 19, stamp);
    }
    char name[32];
    std::snprintf(name, sizeof name, "photo_%04d.jpg", i);
    paths.push_back(files / name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next copy is made.
    std::ofstream(paths.back(), std::ios::binary).write(copy.data(), static_cast<std::streamsize>(copy.size()));
  }

  // Warm the page cache, then the best of three passes.
  for (const auto& p : paths) (void)readExifHeadBytes(p);
  double best = 1e9;
  int dated = 0;
  std::size_t tagCount = 0;
  // The counters start again in each pass, so the printed counts describe one pass and not the sum
  // of three, while best keeps the shortest time.
  for (int pass = 0; pass < 3; ++pass) {
    dated = 0;
    tagCount = 0;
    const auto start = Clock::now();
    for (const auto& p : paths) {
      const auto head = readExifHeadBytes(p);
      // A file without a head adds neither tags nor a date, yet the rate below still divides by
      // kFiles; the printed dated count shows whether the files were really parsed.
      if (!head) continue;
      const ExifTags tags = readExifTags(*head);
      tagCount += tags.size();
      if (imageTakenAtFromTags(tags)) ++dated;
    }
    best = std::min(best, seconds(Clock::now() - start));
  }

  // This is one run of a whole process, so its start-up is part of the time, spread over all the
  // files.
  const auto toolStart = Clock::now();
  const bool toolOk = runQuiet({"exiftool", "-fast", "-j", "-n", files.string()});
  const double tool = seconds(Clock::now() - toolStart);

  // File names: the two patterns over camera, phone and screenshot names.
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    char name[64];
    // Days stay within 1 to 28, so each date exists in every month. The last case carries no date
    // and makes the parser take its path for names without a match.
    switch (i % 4) {
      case 0:
        std::snprintf(name, sizeof name, "IMG_2023%02d%02d_1015%02d.jpg", i % 12 + 1, i % 28 + 1, i % 60);
        break;
      case 1:
        // The width of three is a minimum: file 1001 gives PXL_20230622_1015001001.jpg, with four
        // digits after the time.
        std::snprintf(name, sizeof name, "PXL_2023%02d%02d_101500%03d.jpg", i % 12 + 1, i % 28 + 1, i);
        break;
      case 2:
        std::snprintf(name, sizeof name, "Screenshot 2023-%02d-%02d at 10.15.00.png", i % 12 + 1, i % 28 + 1);
        break;
      default:
        std::snprintf(name, sizeof name, "holiday_%d.jpg", i);
        break;
    }
    names.emplace_back(name);
  }
  int named = 0;
  const int rounds = 20;
  const auto nameStart = Clock::now();
  // Twenty rounds give 40,000 parses, enough for a steady time per name. Adding up the results
  // also keeps the calls from being optimised away; named is divided by rounds when printed.
  for (int r = 0; r < rounds; ++r)
    for (const auto& n : names) named += parseMediaDateFromFileName(n).has_value();
  const double nameTime = seconds(Clock::now() - nameStart);

  // A best pass of 0.05 s would give 40,000 files/s, or 25 us per file.
  const double oursRate = kFiles / best, toolRate = kFiles / tool;
  std::printf("media_readers: %d JPEGs, warm cache, one thread\n", kFiles);
  std::printf("  ours      %9.0f files/s  %6.1f us/file  (%d dated, %.1f tags/file)\n", oursRate, best / kFiles * 1e6,
              dated, static_cast<double>(tagCount) / kFiles);
  if (toolOk) {
    std::printf("  exiftool  %9.0f files/s  %6.1f us/file  (-fast -j -n, one process)\n", toolRate,
                tool / kFiles * 1e6);
    std::printf("  ratio     %9.1fx  (target >= 10x; per file target <= 50 us)\n", oursRate / toolRate);
  } else {
    std::printf("  exiftool  failed\n");
  }
  std::printf("  file-name date parse  %.2f us/name  (%d of %d dated; target <= 5 us)\n",
              nameTime / (rounds * kFiles) * 1e6, named / rounds, kFiles);

  // With an error code remove_all reports failure without throwing, so a leftover folder can't
  // turn a finished run into a crash.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
