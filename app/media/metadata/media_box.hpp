#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/metadata/byte_source.hpp"

// The walker over boxes of the ISO base media file format (HEIF images, MP4
// and QuickTime videos). Numbers in boxes are big-endian.
namespace lumarex::metadata {

// The payload range of one box: from just behind its header to one past its
// last byte, as absolute file offsets.
struct MediaBox {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const MediaBox&) const = default;
};

// At most this many boxes are examined per search.
inline constexpr int kMaxBoxesPerSearch = 64;
// At most this many payload bytes are read from one box.
inline constexpr std::size_t kMaxBoxRegionBytes = 1'048'576;

// The first box of `type` (four bytes) among the sibling boxes that begin at
// `start` and lie within `end`, or none. Inconsistent boxes (short header, a
// size that is 0 or less, a box running past the range, a header larger than
// its box) end the search with none. Read errors of the file are thrown.
std::optional<MediaBox> findBox(const ByteSource& source, std::string_view type, std::int64_t start, std::int64_t end);

// A box met in a listing: its four-byte type and payload range.
struct TypedMediaBox {
  std::string type;
  MediaBox box;
  bool operator==(const TypedMediaBox&) const = default;
};

// The sibling boxes that begin at `start` and lie within `end`, in file
// order, at most kMaxBoxesPerSearch of them; the listing ends before the
// first inconsistent box (the rules of findBox). Read errors are thrown.
std::vector<TypedMediaBox> listBoxes(const ByteSource& source, std::int64_t start, std::int64_t end);

// The box's payload, at most kMaxBoxRegionBytes of it (fewer at the end of
// the file). Read errors of the file are thrown.
std::string readBoxRegion(const ByteSource& source, const MediaBox& box);

// The creation time of an "mvhd" box in seconds since 1970 (the box counts
// from 1904 in UTC); none for a payload too short for its version or a time
// at or before 1970. Read errors of the file are thrown.
std::optional<std::uint64_t> movieHeaderUnixSeconds(const ByteSource& source, const MediaBox& mvhd);

}  // namespace lumarex::metadata
