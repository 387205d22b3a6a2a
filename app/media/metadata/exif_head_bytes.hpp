#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "media/metadata/byte_source.hpp"
#include "media/metadata/media_box.hpp"

// The bytes of a file in which its EXIF block lies, for the EXIF tag reader:
// a HEIF image's Exif item, else the head of the file. Blocking file reads:
// callers run these on a worker lane.
namespace lumarex::metadata {

// The most bytes taken from the head of a file or from one Exif item.
inline constexpr std::size_t kExifHeadBytes = 65'536;

// The EXIF-bearing bytes of the file at `path`, possibly empty, or none when
// the file cannot be read. Files whose bytes 4 to 7 are "ftyp" give their
// HEIF Exif item (empty when there is none, never the plain head); every
// other file gives its first kExifHeadBytes. Never throws.
std::optional<std::string> readExifHeadBytes(const std::filesystem::path& path);

// The Exif item of an ISO media file, from its TIFF header on; empty when
// there is no usable item. Read errors of the file are thrown.
std::string readHeifExifBlock(const ByteSource& source);

// The item id of the "Exif" item in an "iinf" box, or none.
std::optional<std::uint32_t> findExifItemId(const ByteSource& source, const MediaBox& iinf);

// The byte range of the first extent with a length above 0 of item `itemId`
// in an "iloc" box, or none (also for truncated or inconsistent data).
std::optional<MediaBox> findItemExtent(const ByteSource& source, const MediaBox& iloc, std::uint32_t itemId);

}  // namespace lumarex::metadata
