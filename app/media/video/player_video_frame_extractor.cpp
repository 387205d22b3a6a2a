/*
 * Makes a JPEG thumbnail from an early frame of a video by driving a hidden player. Requests take
 * turns in a process-wide queue; each one checks the container, loads the file, seeks, takes a raw
 * screenshot, works out its row layout, and then encodes and writes it on workers. One deadline
 * bounds the work with the player, which is followed by polling its properties. An extraction that
 * fails or throws comes out as false, and its output path is then cleared.
 */
#include <charconv>
#include <vips/vips8>

#include "core/async_queue.hpp"
#include "core/files.hpp"
#include "core/on_worker.hpp"
#include "core/timers.hpp"
#include "media/image/image_codec.hpp"
#include "media/metadata/container_sniffing.hpp"
#include "media/video/hidden_player.hpp"
#include "media/video/player_properties.hpp"
#include "media/video/video_frame_extractor.hpp"

namespace lumarex {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

// Every decoder of the app refuses images above this many pixels.
constexpr long long kMaxPixels = 80'000'000;
constexpr milliseconds kPollPause{30};
// Separate from the deadline, so a player still gets time to end after the deadline has run out.
constexpr milliseconds kDisposalCap{2000};

// The app's one libvips set-up, so the loaders it blocks stay unasked here too.
void initVips() {
  ensureImageCodec();
}

// `to_chars` takes no notice of the locale, so 0.3 gives "0.300", with the point that libmpv's
// seek command expects.
std::string threeDecimals(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  return std::string(buffer, result.ptr);
}

// One extraction's clock: every wait gets what is left of the deadline.
class DeadlineClock {
 public:
  explicit DeadlineClock(milliseconds deadline) : end_(Steady::now() + deadline) {}
  bool expired() const { return Steady::now() >= end_; }
  milliseconds left() const {
    // Past the end this gives 0, never a negative limit.
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(end_ - Steady::now()));
  }

 private:
  Steady::time_point end_;
};

// True only when the track list is known and holds no video track.
bool knownToHaveNoVideo(MediaPlayer& player) {
  // No format, or an empty track list below, means the file is not open yet. That is not known, so
  // the answer is false and the caller goes on polling.
  if (player.property("file-format").value_or("").empty()) return false;
  const long long count = integerProperty(player, "track-list/count").value_or(0);
  if (count == 0) return false;
  for (long long i = 0; i < count; ++i) {
    if (player.property("track-list/" + std::to_string(i) + "/type") == "video") return false;
  }
  return true;
}

struct Request {
  std::filesystem::path source;
  std::filesystem::path output;
  int longestSide = 0;
  int quality = 0;
};

// Takes references, so the player, the request, the clock and the flag must outlive the task;
// `extractOnce` keeps them in its frame while it awaits.
Task<bool> grabWithPlayer(MediaPlayer& player, const Request& request, const DeadlineClock& clock,
                          const bool& errorSeen) {
  GLibTimers timers;
  for (const auto& [name, value] : kHiddenPlayerProperties) {
    co_await player.setProperty(std::string(name), std::string(value), clock.left());
  }
  co_await player.command({"loadfile", mediaFileUri(std::filesystem::absolute(request.source)), "replace"},
                          clock.left());

  // The reply to loadfile does not mean the file is open, so the width is polled until the video's
  // parameters are known.
  long long width = 0;
  while (true) {
    if (clock.expired()) co_return false;
    width = integerProperty(player, "video-params/w").value_or(0);
    if (width > 0) break;
    // An error alone is not enough: log lines reach the error listener too, and the file may still
    // play. Only a player that has also gone idle has given the file up.
    if (errorSeen && player.property("idle-active") == "yes") co_return false;
    if (knownToHaveNoVideo(player)) co_return false;
    co_await delay(timers, kPollPause);
  }
  const long long height = integerProperty(player, "video-params/h").value_or(0);
  if (width * height > kMaxPixels) co_return false;

  const double duration = realProperty(player, "duration").value_or(0);
  // Aims one second in, or at 30% of clips of up to 1.5 s: 10 s gives 1.0 and 1 s gives 0.3. An
  // unknown duration counts as 0, so no seek is made.
  const double target = duration > 1.5 ? 1.0 : 0.3 * duration;
  if (target > 0.05) {
    co_await player.command({"seek", threeDecimals(target), "absolute+exact"}, clock.left());
    int counted = 0;
    while (true) {
      if (clock.expired()) co_return false;
      const bool seeking = player.property("seeking") == "yes";
      const double position = realProperty(player, "time-pos").value_or(-1);
      if (!seeking && position >= target - 0.1) break;
      // After 20 polls with no seek running, the next one accepts the position as it is, so a file
      // that never reports the target still yields a frame.
      if (!seeking && ++counted > 20) break;
      co_await delay(timers, kPollPause);
    }
  }

  // libmpv hands out screenshots with the stream's rotation already applied,
  // so a quarter turn swaps the candidate sizes and the frame is not turned
  // a second time.
  const int rotation = static_cast<int>(integerProperty(player, "video-params/rotate").value_or(0));
  // Adding 180 lifts a negative remainder: -90 and 270 both give 90, a quarter turn, while 180
  // gives 0.
  const bool quarterTurn = ((rotation % 180) + 180) % 180 == 90;
  auto sizeOf = [&player, quarterTurn](const char* w, const char* h) {
    const FrameSize size{static_cast<int>(integerProperty(player, w).value_or(0)),
                         static_cast<int>(integerProperty(player, h).value_or(0))};
    return quarterTurn ? FrameSize{size.height, size.width} : size;
  };
  // The second pair is the display size, which differs from the first when pixels are not square.
  // Whichever first fits the byte count is used.
  const std::vector<FrameSize> candidates{sizeOf("video-params/w", "video-params/h"),
                                          sizeOf("video-params/dw", "video-params/dh")};

  std::optional<FrameLayout> layout;
  // Runs inside `screenshotRaw`, before the pixels are copied, and leaves the layout it found for
  // the encoding below.
  auto accept = [&](const RawScreenshotInfo& info) {
    if (info.reportedWidth * info.reportedHeight > kMaxPixels) return false;
    layout = rawFrameLayout(info.byteCount, candidates);
    return layout.has_value();
  };
  std::optional<RawScreenshot> shot;
  while (true) {
    if (clock.expired()) co_return false;
    shot = player.screenshotRaw(accept);
    // None means no picture is ready yet, so it is tried again; a refused one ends the loop and
    // fails below.
    if (shot) break;
    co_await delay(timers, kPollPause);
  }
  if (shot->refused || !layout) co_return false;

  auto jpeg = co_await onWorker([pixels = std::move(shot->bytes), layout = *layout, request] {
    return encodeVideoFrameThumbnail(pixels, layout.width, layout.height, layout.stride, request.longestSide,
                                     request.quality, 0);
  });
  // The last look at the clock: once the write starts, the deadline no longer stops it.
  if (!jpeg || clock.expired()) co_return false;
  co_await onWorker(Lane::io, [output = request.output, bytes = std::move(*jpeg)] {
    files::writeAtomically(output, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644);
  });
  co_return true;
}

Task<bool> extractOnce(Request request, milliseconds deadline) {
  if (request.longestSide <= 0) co_return false;
  // Looking at the container first spares starting a player for other files. The clock starts only
  // after this.
  const auto kind =
      co_await onWorker(Lane::io, [source = request.source] { return metadata::sniffVideoContainer(source); });
  if (!kind) co_return false;
  const DeadlineClock clock(deadline);
  if (!MediaPlayerKit::initialize()) co_return false;

  auto player = MediaPlayerKit::create(hiddenPlayerSettings());
  bool errorSeen = false;
  player->onError([&errorSeen](const std::string&) { errorSeen = true; });
  // Kept and rethrown after the disposal, because a catch block cannot contain `co_await` and the
  // player has to be ended on both paths.
  std::exception_ptr error;
  bool written = false;
  try {
    if (player->backend() == MediaPlayerBackend::libmpv) {
      written = co_await grabWithPlayer(*player, request, clock, errorSeen);
    }
  } catch (...) {
    error = std::current_exception();
  }
  // The listener writes to a local of this frame, so it is taken off before the player ends.
  player->onError({});
  co_await player->dispose(kDisposalCap);
  if (error) std::rethrow_exception(error);
  co_return written;
}

// The one queue of the process: at most one hidden player exists at a time,
// whichever extractor asked for it.
AsyncQueue& extractionQueue() {
  static AsyncQueue queue;
  return queue;
}

}  // namespace

// Works back from the byte count to the row length and accepts up to 255 bytes of padding. For 854
// x 480 and 1,658,880 bytes the stride is 3,456; a row needs 3,416, so 40 bytes are padding and it
// fits. Earlier candidates win.
std::optional<FrameLayout> rawFrameLayout(std::size_t byteCount, std::span<const FrameSize> candidates) {
  for (const auto& candidate : candidates) {
    if (candidate.width <= 0 || candidate.height <= 0) continue;
    const auto height = static_cast<std::size_t>(candidate.height);
    if (byteCount % height != 0) continue;
    const std::size_t stride = byteCount / height;
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(candidate.width);
    if (stride >= rowBytes && stride < rowBytes + 256) return FrameLayout{candidate.width, candidate.height, stride};
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> encodeVideoFrameThumbnail(std::span<const std::uint8_t> pixels, int width,
                                                                   int height, std::size_t stride, int longestSide,
                                                                   int quality, int rotationDegrees) {
  if (width <= 0 || height <= 0 || longestSide <= 0) return std::nullopt;
  if (static_cast<long long>(width) * height > kMaxPixels) return std::nullopt;
  const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
  // Dividing avoids the overflow that stride * height could cause. The first test ensures that
  // `stride` is not zero.
  if (stride < rowBytes || pixels.size() / stride < static_cast<std::size_t>(height)) return std::nullopt;
  initVips();
  // B, G, R, A rows with padding become tight R, G, B rows.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      out[3 * x] = row[4 * x + 2];
      out[3 * x + 1] = row[4 * x + 1];
      out[3 * x + 2] = row[4 * x];
    }
  }
  try {
    // libvips reads these pixels in place, up to the final write, so `rgb` must outlive the image.
    vips::VImage image = vips::VImage::new_from_memory(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (longestSide < std::max(width, height)) {
      // The longer side sets the scale: 1920 x 1080 with a limit of 320 gives 1/6, so 320 x 180.
      // Smaller pictures are not enlarged.
      const double scale =
          width < height ? static_cast<double>(longestSide) / height : static_cast<double>(longestSide) / width;
      image = image.resize(scale, vips::VImage::option()->set("kernel", VIPS_KERNEL_LINEAR));
    }
    // Brings the angle into 0 to 359: -90 becomes 270 and 450 becomes 90.
    const int turn = ((rotationDegrees % 360) + 360) % 360;
    if (turn == 90) {
      image = image.rot(VIPS_ANGLE_D90);
    } else if (turn == 180) {
      image = image.rot(VIPS_ANGLE_D180);
    } else if (turn == 270) {
      image = image.rot(VIPS_ANGLE_D270);
    } else if (turn != 0) {
      image = image.rotate(turn);
    }
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(".jpg", &buffer, &size, vips::VImage::option()->set("Q", quality)->set("strip", true));
    std::vector<std::uint8_t> jpeg(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    // libvips allocates this buffer with GLib, so GLib frees it.
    g_free(buffer);
    if (jpeg.empty()) return std::nullopt;
    return jpeg;
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

PlayerVideoFrameExtractor::PlayerVideoFrameExtractor(std::chrono::milliseconds deadline) : deadline_(deadline) {}

Task<bool> PlayerVideoFrameExtractor::extractFrame(std::filesystem::path sourcePath, std::filesystem::path outputPath,
                                                   int longestSide, int quality) {
  // Copied before the first wait, so nothing after it needs the extractor itself.
  const auto deadline = deadline_;
  // Held to the end of the coroutine, so a failed output is dealt with before the next extraction
  // starts. Time spent waiting for it does not count towards the deadline.
  auto turn = co_await extractionQueue().acquire();
  bool written = false;
  try {
    written = co_await extractOnce(Request{sourcePath, outputPath, longestSide, quality}, deadline);
  } catch (...) {
    written = false;
  }
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
  }
  co_return written;
}

std::unique_ptr<VideoFrameExtractor> platformCreateVideoFrameExtractor() {
  return std::make_unique<PlayerVideoFrameExtractor>();
}

}  // namespace lumarex
