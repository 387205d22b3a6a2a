#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The quick way to a thumbnail of an ordinary JPEG: libjpeg decodes it
// shrunk by the DCT (1/2 .. 1/8), an area average brings it to the exact
// size, the EXIF orientation is applied to the small picture and libjpeg
// encodes the result without metadata. A camera JPEG of 24 megapixels takes
// about half the time of the general pipeline this way.
namespace lumarex {

struct JpegThumbnailRequest {
  std::filesystem::path source;
  // The oriented thumbnail's size (see thumbnailSizeFor).
  int longestSide = 0;
  int quality = 0;
  bool operator==(const JpegThumbnailRequest&) const = default;
};

// The encoded thumbnail, or none whenever this way does not settle the
// picture and the general pipeline must: not a JPEG, CMYK or YCCK pixels,
// an embedded colour profile, anything libjpeg warns about (a file cut
// short, corrupt data), a size over the pixel limit. Never throws.
std::optional<std::string> quickJpegThumbnail(const JpegThumbnailRequest& request);

}  // namespace lumarex
