/*
 * Fetches the part of an image file in which EXIF data is to be found. A file that starts with an
 * "ftyp" box is searched through its "meta" box: "iinf" names the EXIF item, "iloc" tells where
 * its bytes lie, and the block behind its small prefix is returned. Any other file gives its first
 * kExifHeadBytes. An empty string means that the boxes led to no EXIF block, while none means that
 * the file could not be opened or read.
 */
#include "media/metadata/exif_head_bytes.hpp"

#include <algorithm>
#include <limits>

#include "media/metadata/big_endian.hpp"

namespace lumarex::metadata {

std::optional<std::uint32_t> findExifItemId(const ByteSource& source, const MediaBox& iinf) {
  const std::string payload = readBoxRegion(source, iinf);
  if (payload.size() < 6) return std::nullopt;
  const auto version = static_cast<std::uint8_t>(payload[0]);
  // Version 0 has a 16-bit count and later versions a 32-bit one. The size check above guarantees
  // only six bytes, so the wider read may fail and then counts as no entries.
  const std::uint64_t count = version == 0 ? *readBigEndian(payload, 4, 2) : readBigEndian(payload, 4, 4).value_or(0);
  std::size_t entry = version == 0 ? 6 : 8;
  for (std::uint64_t looked = 0; looked < count && entry + 12 <= payload.size(); ++looked) {
    const std::uint64_t size = *readBigEndian(payload, entry, 4);
    // An entry needs 8 bytes of box header and 4 of version and flags. Refusing smaller sizes also
    // keeps the loop moving, since size 0 would stay on the same entry for ever.
    if (size < 12 || size > payload.size() - entry) return std::nullopt;
    const auto entryVersion = static_cast<std::uint8_t>(payload[entry + 8]);
    if (entryVersion == 2 || entryVersion == 3) {
      const std::size_t idWidth = entryVersion == 2 ? 2 : 4;
      // Behind the header come the item id and a two-byte protection index, then the type. It lies
      // at entry + 16 for version 2 and at entry + 18 for version 3.
      const std::size_t typeAt = entry + 12 + idWidth + 2;
      if (typeAt + 4 <= payload.size() && std::string_view(payload).substr(typeAt, 4) == "Exif") {
        return static_cast<std::uint32_t>(*readBigEndian(payload, entry + 12, idWidth));
      }
    }
    entry += static_cast<std::size_t>(size);
  }
  return std::nullopt;
}

namespace {

// a + b within the signed 64-bit range, else none.
std::optional<std::int64_t> addOffsets(std::uint64_t a, std::uint64_t b) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Subtracting from the maximum avoids the wrap-around that a + b could suffer before the
  // comparison.
  if (a > kMax || b > kMax - a) return std::nullopt;
  return static_cast<std::int64_t>(a + b);
}

}  // namespace

std::optional<MediaBox> findItemExtent(const ByteSource& source, const MediaBox& iloc, std::uint32_t itemId) {
  const std::string payload = readBoxRegion(source, iloc);
  if (payload.size() < 8) return std::nullopt;
  const auto version = static_cast<std::uint8_t>(payload[0]);
  const auto sizes = static_cast<std::uint8_t>(payload[4]);
  const auto sizes2 = static_cast<std::uint8_t>(payload[5]);
  // Each half byte is the width of a field: 0x44 means four-byte offsets and four-byte lengths.
  const std::size_t offsetSize = sizes >> 4, lengthSize = sizes & 0x0F, baseOffsetSize = sizes2 >> 4;
  const std::size_t indexSize = version >= 1 ? (sizes2 & 0x0F) : 0;
  // The format allows 0, 4 or 8 bytes; anything wider cannot be a number.
  if (offsetSize > 8 || lengthSize > 8 || baseOffsetSize > 8 || indexSize > 8) return std::nullopt;
  // Version 2 widens both the item count and the item ids from 16 to 32 bits.
  const std::size_t wideWidth = version >= 2 ? 4 : 2;
  BigEndianCursor cursor(payload, 6);
  const auto count = cursor.take(wideWidth);
  if (!count) return std::nullopt;
  // The count comes from the file and may be far too large, so the loop also ends when the payload
  // runs out.
  for (std::uint64_t looked = 0; looked < *count && cursor.position() + 8 <= payload.size(); ++looked) {
    const auto id = cursor.take(wideWidth);
    if (version >= 1) cursor.skip(2);  // construction method: every extent is taken as a file offset
    cursor.skip(2);                    // data reference index
    const auto base = cursor.take(baseOffsetSize);
    const auto extents = cursor.take(2);
    if (!id || !base || !extents) return std::nullopt;
    // Entries vary in length, so the extents of other items must be read too, just to reach the
    // next entry.
    for (std::uint64_t e = 0; e < *extents; ++e) {
      if (indexSize > 0 && !cursor.skip(indexSize)) return std::nullopt;
      const auto offset = cursor.take(offsetSize);
      const auto length = cursor.take(lengthSize);
      if (!offset || !length) return std::nullopt;
      // The first extent of the item that is not empty is returned; later ones are not joined to
      // it. MediaBox serves here as a plain start and end in the file.
      if (*id == itemId && *length > 0) {
        const auto start = addOffsets(*base, *offset);
        if (!start) return std::nullopt;
        const auto end = addOffsets(static_cast<std::uint64_t>(*start), *length);
        if (!end) return std::nullopt;
        return MediaBox{*start, *end};
      }
    }
  }
  return std::nullopt;
}

std::string readHeifExifBlock(const ByteSource& source) {
  const auto meta = findBox(source, "meta", 0, source.length());
  if (!meta) return {};
  // The children of "meta" start behind its four bytes of version and flags.
  const auto iinf = findBox(source, "iinf", meta->start + 4, meta->end);
  const auto iloc = findBox(source, "iloc", meta->start + 4, meta->end);
  if (!iinf || !iloc) return {};
  const auto id = findExifItemId(source, *iinf);
  if (!id) return {};
  const auto extent = findItemExtent(source, *iloc, *id);
  if (!extent) return {};
  const auto length = static_cast<std::uint64_t>(extent->end - extent->start);
  const std::string item = source.read(extent->start, std::min<std::uint64_t>(length, kExifHeadBytes));
  if (item.size() < 8) return {};
  // The item starts with a four-byte distance from the end of that field to the TIFF header. With
  // the usual "Exif" and two zero bytes in between it is 6, so the block starts at 6 + 4 = 10.
  const std::uint64_t tiffAt = *readBigEndian(item, 0, 4) + 4;
  // The distance comes from the file. substr would throw for a position past the end.
  if (tiffAt >= item.size()) return {};
  return item.substr(static_cast<std::size_t>(tiffAt));
}

std::optional<std::string> readExifHeadBytes(const std::filesystem::path& path) {
  try {
    const auto file = FileByteSource::open(path);
    if (!file) return std::nullopt;
    const std::string head = file->read(0, 12);
    // The content decides, not the extension, so a HEIF file named ".jpg" is still read through
    // its boxes.
    if (head.size() >= 8 && std::string_view(head).substr(4, 4) == "ftyp") return readHeifExifBlock(*file);
    return file->read(0, kExifHeadBytes);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace lumarex::metadata
