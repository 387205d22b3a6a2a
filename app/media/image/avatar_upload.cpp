/*
 * Turns the bytes of a chosen picture into an upload. The picture is decoded, turned upright,
 * cropped to a square, shrunk if needed and encoded again, in that order. When decoding gives no
 * usable image, notDecodable looks at the container's brands to decide between passing the bytes
 * on and giving no result.
 */
#include "media/image/avatar_upload.hpp"

#include <algorithm>
#include <array>

#include "core/async.hpp"
#include "media/image/image_codec.hpp"

namespace lumarex {
namespace {

constexpr int kAvatarSide = 512;
constexpr int kAvatarQuality = 85;
constexpr std::size_t kBrandScanFallback = 64;
constexpr std::array<std::string_view, 11> kHeifBrands{"heic", "heix", "hevc", "hevx", "heim", "heis",
                                                       "hevm", "hevs", "mif1", "msf1", "heif"};

std::optional<PreparedAvatarPhoto> notDecodable(std::string_view bytes) {
  if (isHeifContainer(bytes)) return PreparedAvatarPhoto{std::string(bytes), "avatar.heic", false};
  return std::nullopt;
}

}  // namespace

bool isHeifContainer(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(4, 4) != "ftyp") return false;
  std::size_t boxSize = 0;
  // The box size is big-endian: bytes 00 00 00 18 give 24.
  for (std::size_t i = 0; i < 4; ++i) boxSize = (boxSize << 8) | static_cast<std::uint8_t>(bytes[i]);
  std::size_t scanned = boxSize;
  // Sizes below 16 cannot hold the full header with its minor version, and a size past the input
  // cannot be followed, so a bounded prefix is scanned instead.
  if (boxSize < 16 || boxSize > bytes.size()) scanned = std::min(kBrandScanFallback, bytes.size());
  // The major brand is at 8 and the minor version at 12, so the first step jumps to the compatible
  // brands at 16.
  for (std::size_t at = 8; at + 4 <= scanned; at += (at == 8 ? 8 : 4)) {
    const std::string_view brand = bytes.substr(at, 4);
    if (std::find(kHeifBrands.begin(), kHeifBrands.end(), brand) != kHeifBrands.end()) return true;
  }
  return false;
}

std::optional<PreparedAvatarPhoto> prepareAvatarUploadSync(std::string_view bytes) {
  DecodeResult decoded = decodeWithCodec(bytes);
  if (!decoded.image || decoded.image->width() <= 0 || decoded.image->height() <= 0) return notDecodable(bytes);
  DecodedImage image = std::move(*decoded.image);
  bakeOrientation(image);
  vips::VImage pixels = image.pixels;
  const int side = std::min(pixels.width(), pixels.height());
  // An 800 x 600 picture gives side 600, cut from left 100 and top 0.
  if (pixels.width() != pixels.height())
    pixels = pixels.extract_area((pixels.width() - side) / 2, (pixels.height() - side) / 2, side, side);
  if (side > kAvatarSide) pixels = resizeAveraging(pixels, kAvatarSide, kAvatarSide);
  std::optional<ExifBlock> exif = std::move(image.exif);
  // The pixels are already upright, so a viewer obeying a leftover tag would turn them again.
  if (exif) exif->removeIfd0Tag(kExifTagOrientation);
  std::string jpeg = encodeJpeg(pixels, kAvatarQuality, exif);
  if (jpeg.empty()) throw std::runtime_error("The account photo could not be encoded");
  return PreparedAvatarPhoto{std::move(jpeg), "avatar.jpg", true};
}

Task<std::optional<PreparedAvatarPhoto>> prepareAvatarUpload(std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  co_return co_await onWorker([shared] { return prepareAvatarUploadSync(*shared); });
}

}  // namespace lumarex
