#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vips/vips8>

#include "media/image/exif_block.hpp"
#include "media/image/exif_orientation.hpp"
#include "media/image/media_transform.hpp"

// The image codec layer over libvips: header reading, decoding the first
// frame by content, the pixel operations of edits and encoding by file name.
namespace lumarex {

// Starts libvips once per process: untrusted loaders (ImageMagick and the
// like) blocked, a bounded thread count, no operation cache (it would keep
// decoded rasters alive after the job that made them), and large buffers
// handed back to the system when freed. Called before any decoding.
void ensureImageCodec();

// Width, height and frame count (at least 1) of an encoded image as its
// header tells them.
struct ImageHeaderInfo {
  int width = 0;
  int height = 0;
  int frames = 1;
  bool operator==(const ImageHeaderInfo&) const = default;
};

// The header of an image libvips can read; none otherwise. Never throws.
std::optional<ImageHeaderInfo> readImageHeaderInfo(std::string_view bytes);

// The orientation the image's own EXIF states, any format libvips reads;
// none when the header cannot be read.
std::optional<ExifOrientation> readHeaderOrientation(std::string_view bytes);

// One decoded raster (8 bits per band, in memory) with the EXIF it came with.
struct DecodedImage {
  vips::VImage pixels;
  std::optional<ExifBlock> exif;

  int width() const { return pixels.width(); }
  int height() const { return pixels.height(); }
};

// What a decoder made of the bytes: an image, nothing, or a refusal because
// the header (or the decoded size) is over the pixel limit.
struct DecodeResult {
  std::optional<DecodedImage> image;
  bool tooLarge = false;

  static DecodeResult none() { return {}; }
  static DecodeResult refused() { return {std::nullopt, true}; }
};

bool exceedsPixelLimit(std::int64_t width, std::int64_t height);
// Throws MediaTooLargeException when the header states more pixels than the
// limit; a header that cannot be read is left to the decoders.
void refuseOversizedByHeader(std::string_view bytes);

// The first frame of any format libvips decodes, refused by header over the
// pixel limit; damaged data (truncated too) gives none. Never throws.
DecodeResult decodeWithCodec(std::string_view bytes);

// A raster of 8-bit samples copied from `data` (rows of `stride` bytes).
vips::VImage rasterFromMemory(const unsigned char* data, int width, int height, int bands, std::size_t stride);

// `stored` turned and mirrored as `orientation` says, so it looks as
// displayed.
vips::VImage orientedPixels(const vips::VImage& stored, ExifOrientation orientation);

// The pixels turned and mirrored as the EXIF orientation says, so they look
// as displayed; the EXIF then says 1.
void bakeOrientation(DecodedImage& image);

vips::VImage applyTransform(const vips::VImage& image, MediaTransform transform);
// Exactly width x height: area averaging (downscale) or bicubic.
vips::VImage resizeAveraging(const vips::VImage& image, int width, int height);
vips::VImage resizeBicubic(const vips::VImage& image, int width, int height);

// 8-bit sRGB or grey, alpha flattened onto white when `opaque`.
vips::VImage forEncoding(const vips::VImage& image, bool opaque);

// JPEG at `quality` without metadata, then `exif` as its APP1 segment when
// given (and not too long for one). Empty when encoding fails.
std::string encodeJpeg(const vips::VImage& image, int quality, const std::optional<ExifBlock>& exif);

// True when there is an encoder for the file name's ending.
bool canWriteInPlace(std::string_view fileName);

// The encoder chosen by the file name's ending; none when no encoder fits
// (the caller falls back to JPEG). JPEG is written at quality 100 with
// `exif`, WebP with it as an EXIF chunk, the other formats without metadata.
std::optional<std::string> encodeForFileName(const vips::VImage& image, std::string_view fileName,
                                             const std::optional<ExifBlock>& exif);

// The file name's ending from its last "." on, lower-cased; empty without one.
std::string lowerExtension(std::string_view fileName);

}  // namespace lumarex
