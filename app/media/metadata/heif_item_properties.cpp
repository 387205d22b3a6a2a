/*
 * Works out how a HEIF item is turned and mirrored, by joining two boxes: "ipco" holds the
 * properties, and "ipma" says which of them belong to which item, by position. itemPropertyIndices
 * gives an item's positions in listed order, and readHeifItemOrientation applies the matching
 * rotations and mirrors in that order, since swapping a turn and a flip can change the result.
 */
#include "media/metadata/heif_item_properties.hpp"

#include "media/metadata/big_endian.hpp"
#include "media/metadata/byte_source.hpp"
#include "media/metadata/media_box.hpp"

namespace lumarex::metadata {

std::vector<std::uint32_t> itemPropertyIndices(std::string_view ipma, std::uint32_t item) {
  BigEndianCursor cursor(ipma);
  const auto version = cursor.take(1);
  const auto flags = cursor.take(3);
  const auto count = cursor.take(4);
  if (!version || !flags || !count) return {};
  const std::size_t idWidth = *version < 1 ? 2 : 4;
  const std::size_t indexWidth = (*flags & 1) != 0 ? 2 : 1;
  // The top bit is a flag, not part of the index: 0x83 means property 3, as does 0x8003 in the
  // wide form.
  const std::uint64_t indexMask = indexWidth == 2 ? 0x7FFF : 0x7F;
  for (std::uint64_t entry = 0; entry < *count; ++entry) {
    const auto id = cursor.take(idWidth);
    const auto associations = cursor.take(1);
    if (!id || !associations) return {};
    // The indices of other items are read as well, since entries vary in length and the next one
    // starts where this ends.
    std::vector<std::uint32_t> indices;
    for (std::uint64_t i = 0; i < *associations; ++i) {
      const auto index = cursor.take(indexWidth);
      if (!index) return {};
      indices.push_back(static_cast<std::uint32_t>(*index & indexMask));
    }
    if (*id == item) return indices;
  }
  return {};
}

std::optional<ExifOrientation> readHeifItemOrientation(std::string_view bytes, std::uint32_t item) {
  try {
    const MemoryByteSource source(bytes);
    const auto meta = findBox(source, "meta", 0, source.length());
    if (!meta) return std::nullopt;
    // "meta" is a full box: its children follow the version and flags.
    const auto iprp = findBox(source, "iprp", meta->start + 4, meta->end);
    const auto ipco = iprp ? findBox(source, "ipco", iprp->start, iprp->end) : std::nullopt;
    const auto ipma = iprp ? findBox(source, "ipma", iprp->start, iprp->end) : std::nullopt;
    if (!ipco || !ipma) return std::nullopt;
    const auto properties = listBoxes(source, ipco->start, ipco->end);
    std::optional<ExifOrientation> orientation;
    for (const std::uint32_t index : itemPropertyIndices(readBoxRegion(source, *ipma), item)) {
      // Index 0 stands for no property; the others count from 1.
      if (index == 0 || index > properties.size()) continue;
      const auto& property = properties[index - 1];
      if (property.type != "irot" && property.type != "imir") continue;
      const auto value = readBigEndian(readBoxRegion(source, property.box), 0, 1);
      if (!value) return std::nullopt;
      ExifOrientation now = orientation.value_or(ExifOrientation{});
      if (property.type == "irot") {
        // Quarter turns anticlockwise.
        for (std::uint64_t turn = 0; turn < (*value & 3); ++turn) now = now.applying(MediaTransform::rotateLeft);
      } else {
        now = now.applying((*value & 1) != 0 ? MediaTransform::flipHorizontal : MediaTransform::flipVertical);
      }
      // Set even for a turn of 0, so that an item with such a property differs from one with none.
      orientation = now;
    }
    return orientation;
  } catch (...) {
    // Whatever the box reading throws ends as "no orientation".
    return std::nullopt;
  }
}

}  // namespace lumarex::metadata
