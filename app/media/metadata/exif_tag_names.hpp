#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The names of TIFF 6.0, EXIF 2.32 and GPS tags, as keys of the tag reader.
namespace lumarex::metadata {

enum class ExifGroup { image, exif, gps, interoperability, thumbnail };

// "Image", "EXIF", "GPS", "Interoperability" or "Thumbnail".
std::string_view exifGroupName(ExifGroup group);

// The standard name of `tag` in an IFD of `group`, or none for a tag the
// standards do not name.
std::optional<std::string_view> exifTagName(ExifGroup group, std::uint16_t tag);

}  // namespace lumarex::metadata
