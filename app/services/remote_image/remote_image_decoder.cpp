#include "services/remote_image/remote_image_decoder.hpp"

#include <algorithm>
#include <cmath>

#include "media/image/image_codec.hpp"
#include "media/image/image_pixels.hpp"
#include "media/metadata/container_sniffing.hpp"

namespace lumarex {
namespace {

using namespace std::string_view_literals;

// The size that just covers the box at the picture's own aspect ratio, never
// larger than the picture.
std::pair<int, int> coverSize(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight) {
  const double scale = std::min(1.0, std::max(double(boxWidth) / pictureWidth, double(boxHeight) / pictureHeight));
  return {std::clamp(int(std::ceil(pictureWidth * scale)), 1, pictureWidth),
          std::clamp(int(std::ceil(pictureHeight * scale)), 1, pictureHeight)};
}

}  // namespace

std::optional<RemoteImageKind> sniffRemoteImageKind(std::string_view head) {
  switch (metadata::sniffImageContainerBytes(head.substr(0, 64))) {
    case metadata::ImageContainerKind::jpeg:
      return RemoteImageKind::jpeg;
    case metadata::ImageContainerKind::png:
      return RemoteImageKind::png;
    case metadata::ImageContainerKind::heif:
    case metadata::ImageContainerKind::other:
      break;
  }
  // RIFF, a little-endian length, then the WebP form type.
  if (head.size() >= 16 && head.starts_with("RIFF"sv) && head.substr(8, 4) == "WEBP"sv) return RemoteImageKind::webp;
  return std::nullopt;
}

RemoteImageOutcome decodeRemoteImage(std::string_view bytes, int width, int height) {
  if (!sniffRemoteImageKind(bytes)) return RemoteImageOutcome::failed(RemoteImageFailure::notAnImage);
  ensureImageCodec();
  const auto header = readImageHeaderInfo(bytes);
  if (!header) return RemoteImageOutcome::failed(RemoteImageFailure::undecodable);
  if (exceedsPixelLimit(header->width, header->height)) {
    return RemoteImageOutcome::failed(RemoteImageFailure::tooManyPixels);
  }
  // The header's sides come before the orientation is applied, so the square
  // of the box's longer side is covered: a quarter turn then still covers.
  const int boxSide = std::max({1, width, height});
  const auto [targetWidth, targetHeight] = coverSize(header->width, header->height, boxSide, boxSide);
  const int side = std::max(targetWidth, targetHeight);
  try {
    // The blob only borrows the bytes, which outlive the call.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    vips::VImage image;
    try {
      image = vips::VImage::thumbnail_buffer(blob, side,
                                             vips::VImage::option()->set("height", side)->set("size", VIPS_SIZE_DOWN));
    } catch (...) {
      vips_area_unref(VIPS_AREA(blob));
      throw;
    }
    vips_area_unref(VIPS_AREA(blob));
    if (exceedsPixelLimit(image.width(), image.height())) {
      return RemoteImageOutcome::failed(RemoteImageFailure::tooManyPixels);
    }
    if (auto pixels = pixelBufferOf(image)) return RemoteImageOutcome::of(std::move(*pixels));
  } catch (const vips::VError&) {
  }
  return RemoteImageOutcome::failed(RemoteImageFailure::undecodable);
}

}  // namespace lumarex
