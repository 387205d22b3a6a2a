#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "media/image/exif_orientation.hpp"

// The item properties of a HEIF file ("iprp" in "meta"), read from its bytes
// without an image library.
namespace lumarex::metadata {

// The property indices (1-based, into "ipco") of item `item` in the payload
// of an "ipma" box, in the order the box lists them; none for an item it
// does not list or a box cut short.
std::vector<std::uint32_t> itemPropertyIndices(std::string_view ipma, std::uint32_t item);

// How item `item` is turned and mirrored for display: its "irot" and "imir"
// properties, composed in the order its "ipma" entry lists them, "imir" read
// as libheif reads it (axis 1 mirrors left to right, axis 0 top to bottom).
// None when the item has neither property of its own, or the file's item
// properties cannot be read. Never throws.
std::optional<ExifOrientation> readHeifItemOrientation(std::string_view bytes, std::uint32_t item);

}  // namespace lumarex::metadata
