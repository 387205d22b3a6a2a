#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "media/image/media_transform.hpp"

// Byte-level work on a JPEG's APP1 "Exif" segment: finding it, rewriting the
// orientation in place (the compressed pixels are never touched) and
// inserting or replacing the segment. Every operation works on a copy.
namespace lumarex {

struct ExifSegmentLocation {
  std::size_t marker = 0;  // the APP1 marker's first byte
  std::size_t tiff = 0;    // the TIFF header (marker + 10)
  std::size_t end = 0;     // just past the segment
  bool operator==(const ExifSegmentLocation&) const = default;
};

// The APP1 "Exif" segment met before the first scan, or none.
std::optional<ExifSegmentLocation> findExifSegment(std::string_view jpeg);

// A copy of `jpeg` whose IFD0 orientation shows the image with `transform`
// applied: the value rewritten in place, or, when IFD0 has no orientation,
// a new IFD0 with one appended to the TIFF block. None when the structure is
// not as expected or the segment would outgrow 65,535 bytes.
std::optional<std::string> patchExifOrientation(std::string_view jpeg, const ExifSegmentLocation& segment,
                                                MediaTransform transform);

// A copy of `jpeg` carrying `tiff` as its APP1 "Exif" segment, in place of
// the one it has or right after SOI. None when `jpeg` does not start with SOI
// or the segment would be longer than 65,535 bytes.
std::optional<std::string> withExifSegment(std::string_view jpeg, std::string_view tiff);

// The lossless rotate or flip of a JPEG: the orientation patched, or a new
// EXIF block holding only the orientation when the file has none. None when
// neither works (the caller re-encodes).
std::optional<std::string> losslessJpegTransform(std::string_view jpeg, MediaTransform transform);

}  // namespace lumarex
