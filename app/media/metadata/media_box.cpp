/*
 * Walks the sibling boxes of a file range by their headers alone. `boxAt` decodes and checks one
 * header, and both `findBox` and `listBoxes` go from box to box by taking the end of one payload
 * as the start of the next header. The ranges they give are absolute offsets, so a caller can
 * search inside a box by passing its payload range back in, read it with `readBoxRegion`, or hand
 * an "mvhd" range to `movieHeaderUnixSeconds`.
 */
#include "media/metadata/media_box.hpp"

#include <algorithm>
#include <limits>

#include "media/metadata/big_endian.hpp"

namespace lumarex::metadata {
namespace {

// The box at `position`, or none when it is inconsistent within `end`.
std::optional<TypedMediaBox> boxAt(const ByteSource& source, std::int64_t position, std::int64_t end) {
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
    // Size 0 means the box runs to the end of the range.
    size = static_cast<std::uint64_t>(end - position);
  }
  if (size == 0) return std::nullopt;
  // Checked while still unsigned, so the cast and the sum below stay in range: position plus size
  // is at most `end`.
  if (size > static_cast<std::uint64_t>(end - position)) return std::nullopt;
  const std::int64_t boxEnd = position + static_cast<std::int64_t>(size);
  // A declared size of 5 would end inside its own 8-byte header. Passing this check also means
  // that each step moves at least 8 bytes ahead, so a walk cannot stand still.
  if (boxEnd < position + headerLength) return std::nullopt;
  return TypedMediaBox{head.substr(4, 4), MediaBox{position + headerLength, boxEnd}};
}

}  // namespace

std::optional<MediaBox> findBox(const ByteSource& source, std::string_view type, std::int64_t start, std::int64_t end) {
  std::int64_t position = start;
  for (int examined = 0; examined < kMaxBoxesPerSearch; ++examined) {
    const auto found = boxAt(source, position, end);
    if (!found) return std::nullopt;
    if (found->type == type) return found->box;
    position = found->box.end;
  }
  return std::nullopt;
}

std::vector<TypedMediaBox> listBoxes(const ByteSource& source, std::int64_t start, std::int64_t end) {
  std::vector<TypedMediaBox> boxes;
  std::int64_t position = start;
  while (boxes.size() < static_cast<std::size_t>(kMaxBoxesPerSearch)) {
    auto found = boxAt(source, position, end);
    if (!found) break;
    position = found->box.end;
    boxes.push_back(std::move(*found));
  }
  return boxes;
}

std::string readBoxRegion(const ByteSource& source, const MediaBox& box) {
  if (box.end <= box.start) return {};
  const auto length = static_cast<std::uint64_t>(box.end - box.start);
  return source.read(box.start, static_cast<std::size_t>(std::min<std::uint64_t>(length, kMaxBoxRegionBytes)));
}

std::optional<std::uint64_t> movieHeaderUnixSeconds(const ByteSource& source, const MediaBox& mvhd) {
  constexpr std::uint64_t kMovieEpochOffset = 2'082'844'800;
  const std::string head = source.read(mvhd.start, 20);
  if (head.size() < 12) return std::nullopt;
  std::uint64_t created = 0;
  // The first byte is the version: 1 stores the time in 8 bytes, anything else is read as 4, both
  // behind the 4 bytes of version and flags.
  if (static_cast<std::uint8_t>(head[0]) == 1) {
    if (head.size() < 20) return std::nullopt;
    created = *readBigEndian(head, 4, 8);
  } else {
    created = *readBigEndian(head, 4, 4);
  }
  // The offset is 24,107 days of 86,400 seconds; a smaller value would wrap around in the unsigned
  // subtraction.
  if (created <= kMovieEpochOffset) return std::nullopt;
  return created - kMovieEpochOffset;
}

}  // namespace lumarex::metadata
