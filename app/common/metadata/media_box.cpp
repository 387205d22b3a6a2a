/*
 * Walks sibling boxes from header to header until one has the wanted four-character type, and
 * reads a box's payload up to a fixed cap. Sizes come from the data, so each is checked against
 * the end of the search before the position moves.
 */
#include "common/metadata/media_box.hpp"

#include <algorithm>
#include <limits>

#include "common/metadata/big_endian.hpp"

namespace lumarex::metadata {

std::optional<MediaBox> findBox(const ByteSource& source, std::string_view type, std::int64_t start, std::int64_t end) {
  std::int64_t position = start;
  for (int examined = 0; examined < kMaxBoxesPerSearch; ++examined) {
    if (position < 0 || position > end - 8) return std::nullopt;
    const std::string head = source.read(position, 8);
    if (head.size() < 8) return std::nullopt;
    std::uint64_t size = *readBigEndian(head, 0, 4);
    std::int64_t headerLength = 8;
    if (size == 1) {
      const std::string large = source.read(position + 8, 8);
      if (large.size() < 8) return std::nullopt;
      size = *readBigEndian(large, 0, 8);
      headerLength = 16;
      // A 64-bit size beyond the signed range counts as negative.
      if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    } else if (size == 0) {
      size = static_cast<std::uint64_t>(end - position);
    }
    if (size == 0) return std::nullopt;
    // Compared before the addition below, so position plus size cannot overflow.
    if (size > static_cast<std::uint64_t>(end - position)) return std::nullopt;
    const std::int64_t boxEnd = position + static_cast<std::int64_t>(size);
    // The size includes its header: at position 100, size 24 with an 8-byte header gives the
    // payload 108 to 124. Size 4 would end inside the header; refusing it also keeps the walk
    // moving forward.
    if (boxEnd < position + headerLength) return std::nullopt;
    if (std::string_view(head).substr(4, 4) == type) return MediaBox{position + headerLength, boxEnd};
    position = boxEnd;
  }
  return std::nullopt;
}

std::string readBoxRegion(const ByteSource& source, const MediaBox& box) {
  if (box.end <= box.start) return {};
  const auto length = static_cast<std::uint64_t>(box.end - box.start);
  return source.read(box.start, static_cast<std::size_t>(std::min<std::uint64_t>(length, kMaxBoxRegionBytes)));
}

}  // namespace lumarex::metadata
