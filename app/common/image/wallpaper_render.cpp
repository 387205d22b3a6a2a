/*
 * Cuts a rectangle out of an encoded picture, shrinks it to fit a target size and encodes it as
 * JPEG. The work is done by a blocking function, which the coroutine runs on a worker. Unusable
 * input or a vips failure gives none, while a picture with too many pixels throws, so callers can
 * tell the two apart.
 */
#include "common/image/wallpaper_render.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vips/vips8>

#include "common/image/media_too_large_exception.hpp"
#include "core/async.hpp"
#include "engine/glib_handles.hpp"

namespace lumarex {
namespace {

using vips::VImage;

void ensureVips() {
  static std::once_flag once;
  // Workers may arrive together, so the set-up is guarded to run once.
  std::call_once(once, [] { VIPS_INIT("lumarex"); });
}

}  // namespace

std::optional<std::string> renderWallpaperBytesNow(const std::string& bytes, int left, int top, int width, int height,
                                                   int targetWidth, int targetHeight) {
  if (width < 1 || height < 1 || targetWidth < 1 || targetHeight < 1 || left < 0 || top < 0) return std::nullopt;
  ensureVips();
  // vips reads from the caller's bytes without copying them, so they must stay in place until the
  // JPEG is written.
  VImage image;
  try {
    // Only the header is read here; the pixels are decoded when needed.
    image = VImage::new_from_buffer(bytes.data(), bytes.size(), "",
                                    VImage::option()->set("access", VIPS_ACCESS_RANDOM)->set("fail", false));
  } catch (const vips::VError&) {
    return std::nullopt;
  }
  // The size comes from the header, so this stops a huge picture before its pixels are decoded.
  // The cast comes before the product because 70000 x 70000 does not fit an int.
  if (static_cast<std::int64_t>(image.width()) * image.height() > kMaxMediaPixels) throw MediaTooLargeException();
  try {
    // Turned first, so the rectangle is measured on the upright picture.
    image = image.autorot();
    if (left >= image.width() || top >= image.height()) return std::nullopt;
    // A rectangle that runs over the edge is cut short: left 900 and width 300 in a width of 1000
    // leave 100.
    int cropWidth = std::min(width, image.width() - left);
    int cropHeight = std::min(height, image.height() - top);
    image = image.extract_area(left, top, cropWidth, cropHeight);
    // The smaller ratio keeps the shape, and 1.0 prevents enlarging: 4000 x 3000 into 1920 x 1080
    // takes 0.36 and gives 1440 x 1080.
    double scale =
        std::min({static_cast<double>(targetWidth) / cropWidth, static_cast<double>(targetHeight) / cropHeight, 1.0});
    if (scale < 1.0) {
      // A very thin crop could round to 0, which is not a valid size.
      int outWidth = std::max(1, static_cast<int>(std::lround(cropWidth * scale)));
      int outHeight = std::max(1, static_cast<int>(std::lround(cropHeight * scale)));
      image = image.resize(static_cast<double>(outWidth) / cropWidth,
                           VImage::option()
                               ->set("vscale", static_cast<double>(outHeight) / cropHeight)
                               ->set("kernel", VIPS_KERNEL_LINEAR));
      // Trims any extra pixel that rounding inside the resize may add.
      if (image.width() > outWidth || image.height() > outHeight) {
        image = image.extract_area(0, 0, std::min(outWidth, image.width()), std::min(outHeight, image.height()));
      }
    }
    // JPEG has no alpha, so it is blended away over black, the vips default.
    if (image.has_alpha()) image = image.flatten();
    glib::Owned<void, g_free> out;
    std::size_t size = 0;
    image.write_to_buffer(".jpg", out.out(), &size, VImage::option()->set("Q", 92)->set("strip", true));
    // Copied into the string before out frees the buffer that vips allocated.
    return std::string(static_cast<const char*>(out.get()), size);
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

Task<std::optional<std::string>> renderWallpaperBytes(std::string bytes, int left, int top, int width, int height,
                                                      int targetWidth, int targetHeight) {
  // The job owns the bytes and numbers, so nothing in it refers to the caller's variables.
  auto job = [bytes = std::move(bytes), left, top, width, height, targetWidth, targetHeight] {
    return renderWallpaperBytesNow(bytes, left, top, width, height, targetWidth, targetHeight);
  };
  auto jpeg = co_await onWorker(std::move(job));
  co_return jpeg;
}

}  // namespace lumarex
