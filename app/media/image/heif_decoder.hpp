#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/task.hpp"
#include "media/image/exif_block.hpp"
#include "media/image/image_codec.hpp"
#include "media/image/native_library.hpp"

// HEIF and HEIC through libheif, opened at run time ("libheif.so.1", then
// "libheif.so") and never linked: the primary image as 8-bit RGBA with the
// file's own EXIF (orientation set to 1, as libheif applies the file's
// transforms itself), or its embedded thumbnail. Pictures of more than 8
// bits per sample come out as 8-bit.
namespace lumarex {

// The bands of a decoded primary: always four, or three when the file has
// no alpha (a quarter less memory, for callers that drop alpha anyway).
enum class HeifBands { rgba, rgbUnlessAlpha };

class HeifDecoder {
 public:
  // The library is looked up on first use, once; absence is remembered too.
  explicit HeifDecoder(OpenNativeLibrary open = openNativeLibrary);
  ~HeifDecoder();
  HeifDecoder(const HeifDecoder&) = delete;
  HeifDecoder& operator=(const HeifDecoder&) = delete;

  bool available() const;
  // None for anything but a decodable HEIF within the pixel limit; never
  // throws. `refused` in the result marks an image over the limit.
  DecodeResult decode(std::string_view bytes, HeifBands bands = HeifBands::rgba) const;
  // The embedded thumbnail of the primary image, as the primary is shown:
  // its own turn and mirror when it has them, else the primary's. None
  // unless its longer side reaches `longestSide` (or the primary's, for a
  // smaller primary) and its shape is the primary's; without EXIF, 8-bit RGB
  // (RGBA when it has alpha). Never throws.
  std::optional<DecodedImage> decodeThumbnail(std::string_view bytes, int longestSide) const;

  struct Library;

 private:
  std::unique_ptr<NativeLibraryOnce<Library>> library_;
};

// The one decoder of the process.
const HeifDecoder& platformHeifDecoder();
bool platformHeifDecoderAvailable();
std::optional<DecodedImage> decodePlatformHeifSync(std::string_view bytes);
// The same as a task; the work runs on the thread that awaits it.
Task<std::optional<DecodedImage>> decodePlatformHeif(std::string bytes);

// The EXIF structure in a HEIF "Exif" metadata block (a 4-byte big-endian
// offset to the TIFF header, counted from byte 4), or none.
std::optional<ExifBlock> parseHeifExifBlock(std::string_view block);

}  // namespace lumarex
