/*
 * Cuts a rectangle out of a picture, shrinks it to the screen and encodes it as JPEG. Decoding
 * goes first to the worker chain and, only if that yields no picture, to the engine; both feed the
 * same render step. Too many pixels travels as an exception through every layer, while other
 * failures inside the guarded steps become an empty result. The blocking and the task version
 * follow the same steps in the same order.
 */
#include "media/image/wallpaper_render.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/async.hpp"
#include "media/image/engine_image_codec.hpp"
#include "media/image/image_decode_chain.hpp"
#include "media/image/media_too_large_exception.hpp"

namespace lumarex {
namespace {

constexpr int kWallpaperQuality = 92;

struct WallpaperRequest {
  std::string bytes;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int targetWidth = 0;
  int targetHeight = 0;
};

// Checks what can be known before decoding; whether the rectangle meets the picture is settled in
// render().
bool validArguments(const WallpaperRequest& r) {
  return r.width >= 1 && r.height >= 1 && r.targetWidth >= 1 && r.targetHeight >= 1 && r.left >= 0 && r.top >= 0;
}

std::optional<std::string> render(DecodedImage image, const WallpaperRequest& r) {
  // Must come before the crop, because the rectangle is given in pixels of the upright picture.
  bakeOrientation(image);
  vips::VImage pixels = image.pixels;
  if (r.left >= pixels.width() || r.top >= pixels.height()) return std::nullopt;
  // A rectangle that runs over the edge is clipped, not refused: left 900 and width 300 in a
  // picture 1000 wide leave 100.
  const int cropWidth = std::min(r.width, pixels.width() - r.left);
  const int cropHeight = std::min(r.height, pixels.height() - r.top);
  if (cropWidth < 1 || cropHeight < 1) return std::nullopt;
  try {
    pixels = pixels.extract_area(r.left, r.top, cropWidth, cropHeight);
    // The smaller ratio makes both sides fit, and 1.0 rules out enlarging: a 4000x3000 crop for
    // 1920x1080 gives min(0.48, 0.36, 1) = 0.36, so 1440x1080.
    const double scale = std::min(
        {static_cast<double>(r.targetWidth) / cropWidth, static_cast<double>(r.targetHeight) / cropHeight, 1.0});
    if (scale < 1.0) {
      const int outWidth = std::max(1, static_cast<int>(std::lround(cropWidth * scale)));
      const int outHeight = std::max(1, static_cast<int>(std::lround(cropHeight * scale)));
      pixels = resizeAveraging(pixels, outWidth, outHeight);
    }
    // The desktop picture carries no metadata at all: no EXIF, no position.
    std::string jpeg = encodeJpeg(pixels, kWallpaperQuality, std::nullopt);
    if (jpeg.empty()) return std::nullopt;
    return jpeg;
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

struct WorkerOutcome {
  std::optional<std::string> jpeg;
  // Set only when decoding gave no picture. A failed render leaves it false, so the engine does
  // not repeat a crop that cannot work.
  bool needsEngine = false;
};

WorkerOutcome renderOnWorker(const WallpaperRequest& r) {
  DecodeResult decoded = decodeWithWorkerChain(r.bytes);
  if (decoded.tooLarge) throw MediaTooLargeException();
  if (!decoded.image) return WorkerOutcome{std::nullopt, true};
  return WorkerOutcome{render(std::move(*decoded.image), r), false};
}

std::optional<std::string> renderWithEngine(const WallpaperRequest& r) {
  bool tooLarge = false;
  auto pixels = decodeImageWithEngine(r.bytes, &tooLarge);
  if (tooLarge) throw MediaTooLargeException();
  if (!pixels) return std::nullopt;
  return render(DecodedImage{*pixels, std::nullopt}, r);
}

}  // namespace

std::optional<std::string> renderWallpaperBytesNow(const std::string& bytes, int left, int top, int width, int height,
                                                   int targetWidth, int targetHeight) {
  const WallpaperRequest request{bytes, left, top, width, height, targetWidth, targetHeight};
  if (!validArguments(request)) return std::nullopt;
  // Stands outside the try, so what it throws reaches the caller instead of turning into an empty
  // result.
  refuseOversizedByHeader(request.bytes);
  try {
    WorkerOutcome outcome = renderOnWorker(request);
    if (!outcome.needsEngine) return outcome.jpeg;
    return renderWithEngine(request);
  } catch (const MediaTooLargeException&) {
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

Task<std::optional<std::string>> renderWallpaperBytes(std::string bytes, int left, int top, int width, int height,
                                                      int targetWidth, int targetHeight) {
  // Shared, so the worker's lambda copies a pointer and not the image, and the bytes are still
  // there for the engine afterwards.
  auto request = std::make_shared<const WallpaperRequest>(
      WallpaperRequest{std::move(bytes), left, top, width, height, targetWidth, targetHeight});
  if (!validArguments(*request)) co_return std::nullopt;
  refuseOversizedByHeader(request->bytes);
  WorkerOutcome outcome;
  try {
    outcome = co_await onWorker([request] { return renderOnWorker(*request); });
  } catch (const MediaTooLargeException&) {
    throw;
  } catch (...) {
    co_return std::nullopt;
  }
  if (!outcome.needsEngine) co_return std::move(outcome.jpeg);
  try {
    // Runs after the worker step has ended, outside the callable given to onWorker.
    co_return renderWithEngine(*request);
  } catch (const MediaTooLargeException&) {
    throw;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace lumarex
