#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/metadata/exif_tag_names.hpp"

// Our EXIF tag reader: the tags of the EXIF block in a JPEG APP1 "Exif"
// segment, a PNG eXIf chunk, a WebP EXIF chunk or a bare TIFF header, as
// printable texts keyed by group and tag name ("EXIF DateTimeOriginal").
// Maker notes are not parsed. Bad data never throws; the tags that could be
// read are given.
namespace lumarex::metadata {

// At most this many entries are read from one IFD.
inline constexpr std::size_t kMaxIfdEntries = 1'000;
// Lists longer than this end in ", ...]".
inline constexpr std::size_t kMaxListedValues = 64;

struct ExifTag {
  ExifGroup group = ExifGroup::image;
  std::uint16_t number = 0;
  // The group name, a blank and the tag name, or "<group> Tag 0xABCD".
  std::string key;
  // Valid UTF-8: ASCII up to the first NUL, integers in decimal, rationals
  // "n/d" ("n" when d is 1), several values "[a, b]", UNDEFINED as text when
  // every byte is printable ASCII, else as a byte list.
  std::string text;
  bool operator==(const ExifTag&) const = default;
};

// Tag key to printable text; keys in code-point order.
using ExifTags = std::map<std::string, std::string>;

// Every tag, in the order met (IFD0, its Exif, GPS and Interoperability
// IFDs, then IFD1). A value whose data lies outside `bytes` is left out.
std::vector<ExifTag> readExifTagList(std::string_view bytes);

// The same as a map; the first of two tags with one key wins.
ExifTags readExifTags(std::string_view bytes);

// The tag's text trimmed of white space; none when the tag is missing or
// the trimmed text is empty.
std::optional<std::string> exifTagText(const ExifTags& tags, std::string_view key);

}  // namespace lumarex::metadata
