// Frame grabs and image details as a timed CLI:
//   frames:  20 grabs of a generated 1080p 5 s clip through the frame
//            extractor (320 px, the thumbnail cache's call) beside
//            `ffmpeg -ss 1 -i CLIP -frames:v 1 -vf scale=320:-2` on the same
//            clip; medians and their ratio (ffmpeg / ours: above 1 is faster
//            than ffmpeg). Targets: ratio >= 0.5, median <= 400 ms.
//   details: 200 JPEGs through the media details, killable worker included;
//            median per call. Target: <= 30 ms.
// Figures only; it never fails on them.
#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "media/video/video_frame_extractor.hpp"
#include "services/media_details/local_media_details_loader.hpp"
#include "support/cli_bench.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex::bench;

// The steady clock never steps back when the system time is set, and the double keeps fractions of
// a millisecond.
double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its list by value, so sorting leaves the caller's order alone. The list must not be empty.
// An odd count gives the middle value; an even one the mean of the two middle ones, so 20 grabs
// average values[9] and values[10].
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main() {
  std::setlocale(LC_NUMERIC, "C");
  // mkdtemp writes the generated name over the X's in place, so the pattern has to be a writable
  // string.
  std::string pattern = (fs::temp_directory_path() / "lumarex-video-bench-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const fs::path clip = dir / "clip.mp4";
  if (!runQuiet({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                 "testsrc2=size=1920x1080:rate=30:duration=5", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                 "yuv420p", clip.string()})) {
    std::fprintf(stderr, "video_frames: needs ffmpeg with libx264 (make deps)\n");
    return 1;
  }

  constexpr int kGrabs = 20;
  std::vector<double> ours;
  std::vector<double> peer;
  int failed = 0;
  // One extractor serves all the grabs and is built before the clock starts, so its construction
  // is in no figure.
  PlayerVideoFrameExtractor extractor;
  for (int i = 0; i < kGrabs; ++i) {
    const auto start = Clock::now();
    // A failed grab is counted, and its time still enters the median.
    if (!runUntilComplete(extractor.extractFrame(clip, dir / "ours.jpg", 320, 80))) ++failed;
    ours.push_back(millisSince(start));
    // The peer runs in the same round as our grab, so a change in the machine's load touches both
    // lists alike. With -2 the height follows the width and stays even: 1080 * 320 / 1920 = 180.
    const auto peerStart = Clock::now();
    runQuiet({"ffmpeg", "-v", "error", "-nostdin", "-y", "-ss", "1", "-i", clip.string(), "-frames:v", "1", "-vf",
              "scale=320:-2", (dir / "peer.jpg").string()});
    peer.push_back(millisSince(peerStart));
  }
  const double oursMedian = median(ours);
  const double peerMedian = median(peer);
  std::printf("video frames: %d grabs of a 1920x1080 5 s H.264 clip to 320 px\n", kGrabs);
  std::printf("  extractor  median %7.1f ms  (%d failed)\n", oursMedian, failed);
  std::printf("  ffmpeg     median %7.1f ms  (one process per grab)\n", peerMedian);
  std::printf("  ratio      %.2fx  (ffmpeg / extractor; target >= 0.5x, median <= 400 ms)\n", peerMedian / oursMedian);

  constexpr int kImages = 200;
  const fs::path base = dir / "base.jpg";
  // The order matters: exiftool writes its tags into the picture that convert has just made, and
  // || skips it when convert fails.
  if (!runQuiet({"convert", "-size", "640x480", "gradient:red-blue", base.string()}) ||
      !runQuiet({"exiftool", "-q", "-overwrite_original", "-Make=Acme", "-Model=Acme One",
                 "-DateTimeOriginal=2023:01:05 10:15:00", "-IPTC:Keywords=bench", base.string()})) {
    std::fprintf(stderr, "video_frames: the details part needs ImageMagick and exiftool (make deps)\n");
    return 1;
  }
  std::vector<double> details;
  int withCamera = 0;
  for (int i = 0; i < kImages; ++i) {
    const fs::path path = dir / ("photo_" + std::to_string(i) + ".jpg");
    // Each call gets a path of its own, copied before the clock starts so that the copying is not
    // timed.
    fs::copy_file(base, path);
    const LocalMediaSource source{.fileName = path.filename().string(), .path = path.string()};
    const auto start = Clock::now();
    const auto result = runUntilComplete(loadPlatformLocalMediaDetails(source, true));
    details.push_back(millisSince(start));
    if (result.camera) ++withCamera;
  }
  std::printf("image details: %d JPEGs, killable worker per call\n", kImages);
  std::printf("  median %6.1f ms per call  (%d of %d with their camera; target <= 30 ms)\n", median(details),
              withCamera, kImages);

  // With an error code remove_all reports instead of throwing, so a failed cleanup leaves the exit
  // status at 0.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
