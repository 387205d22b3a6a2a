#include "media/metadata/image_header_size.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "media/metadata/big_endian.hpp"
#include "media/metadata/byte_source.hpp"
#include "media/metadata/container_sniffing.hpp"
#include "media/metadata/exif_tags.hpp"
#include "media/metadata/heif_item_properties.hpp"
#include "media/metadata/jpeg_segments.hpp"
#include "media/metadata/media_box.hpp"

namespace lumarex::metadata {
namespace {

std::optional<MediaPixelSize> sized(std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::int32_t>::max();
  if (width == 0 || height == 0 || width > kLargest || height > kLargest) return std::nullopt;
  return MediaPixelSize{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
}

// `width` bytes (at most 4) at `at`, little-endian; none past the end.
std::optional<std::uint32_t> readLittleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  if (at > bytes.size() || bytes.size() - at < width) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// `count` bytes at `at`, fewer at the end, none past it.
std::string_view piece(std::string_view bytes, std::size_t at, std::size_t count) {
  return at > bytes.size() ? std::string_view() : bytes.substr(at, count);
}

bool isFrameHeader(std::uint8_t marker) {
  // SOF0 to SOF15 but DHT, JPG and DAC, which share the range.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<MediaPixelSize> jpegSize(std::string_view bytes) {
  std::optional<MediaPixelSize> size;
  forEachJpegSegment(bytes, [&size](const JpegSegment& segment) {
    if (!isFrameHeader(segment.marker)) return true;
    // Precision, then the height and the width.
    const auto height = readBigEndian(segment.payload, 1, 2);
    const auto width = readBigEndian(segment.payload, 3, 2);
    if (height && width) size = sized(*width, *height);
    return false;
  });
  return size;
}

std::optional<MediaPixelSize> pngSize(std::string_view bytes) {
  if (piece(bytes, 12, 4) != "IHDR") return std::nullopt;
  const auto width = readBigEndian(bytes, 16, 4);
  const auto height = readBigEndian(bytes, 20, 4);
  if (!width || !height) return std::nullopt;
  return sized(*width, *height);
}

std::optional<MediaPixelSize> gifSize(std::string_view bytes) {
  const auto width = readLittleEndian(bytes, 6, 2);
  const auto height = readLittleEndian(bytes, 8, 2);
  if (!width || !height) return std::nullopt;
  return sized(*width, *height);
}

// The first chunk of a WebP file decides: a lossy or lossless bitstream, or
// the extended header with the canvas size.
std::optional<MediaPixelSize> webpSize(std::string_view bytes) {
  const std::string_view chunk = piece(bytes, 12, 4);
  constexpr std::size_t data = 20;
  if (chunk == "VP8 ") {
    // A key frame: three bytes of frame tag, the start code, then 14-bit
    // sizes (the top two bits scale).
    if (piece(bytes, data + 3, 3) != "\x9D\x01\x2A") return std::nullopt;
    const auto width = readLittleEndian(bytes, data + 6, 2);
    const auto height = readLittleEndian(bytes, data + 8, 2);
    if (!width || !height) return std::nullopt;
    return sized(*width & 0x3FFF, *height & 0x3FFF);
  }
  if (chunk == "VP8L") {
    if (bytes.size() <= data || static_cast<std::uint8_t>(bytes[data]) != 0x2F) return std::nullopt;
    const auto bits = readLittleEndian(bytes, data + 1, 4);
    if (!bits) return std::nullopt;
    return sized((*bits & 0x3FFF) + 1, ((*bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") {
    const auto width = readLittleEndian(bytes, data + 4, 3);
    const auto height = readLittleEndian(bytes, data + 7, 3);
    if (!width || !height) return std::nullopt;
    return sized(*width + 1, *height + 1);
  }
  return std::nullopt;
}

// IFD0's ImageWidth and ImageLength, through the EXIF tag reader.
std::optional<MediaPixelSize> tiffSize(std::string_view bytes) {
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
  for (const auto& tag : readExifTagList(bytes)) {
    if (tag.group != ExifGroup::image || (tag.number != 0x0100 && tag.number != 0x0101)) continue;
    std::uint64_t value = 0;
    const auto* end = tag.text.data() + tag.text.size();
    if (std::from_chars(tag.text.data(), end, value).ptr != end) continue;
    auto& slot = tag.number == 0x0100 ? width : height;
    if (!slot) slot = value;
  }
  if (!width || !height) return std::nullopt;
  return sized(*width, *height);
}

std::optional<MediaPixelSize> bmpSize(std::string_view bytes) {
  const auto header = readLittleEndian(bytes, 14, 4);
  if (!header) return std::nullopt;
  if (*header == 12) {
    // The old OS/2 header: 16-bit sizes.
    const auto width = readLittleEndian(bytes, 18, 2);
    const auto height = readLittleEndian(bytes, 20, 2);
    if (!width || !height) return std::nullopt;
    return sized(*width, *height);
  }
  if (*header < 40) return std::nullopt;
  const auto width = readLittleEndian(bytes, 18, 4);
  const auto height = readLittleEndian(bytes, 22, 4);
  if (!width || !height) return std::nullopt;
  // A negative height stores the rows top-down.
  const std::int64_t signedHeight = static_cast<std::int32_t>(*height);
  return sized(static_cast<std::int32_t>(*width) > 0 ? *width : 0,
               static_cast<std::uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight));
}

std::optional<MediaPixelSize> spatialExtent(const ByteSource& source, const MediaBox& ispe) {
  const std::string payload = readBoxRegion(source, ispe);
  // Version and flags, then the 32-bit width and height.
  const auto width = readBigEndian(payload, 4, 4);
  const auto height = readBigEndian(payload, 8, 4);
  if (!width || !height) return std::nullopt;
  return sized(*width, *height);
}

// The size of the primary item as shown: its "ispe", with width and height
// swapped when its "irot" turns it a quarter. A file that associates no
// properties with the primary item gives its largest "ispe".
std::optional<MediaPixelSize> heifSize(std::string_view bytes) {
  const MemoryByteSource source(bytes);
  const auto meta = findBox(source, "meta", 0, source.length());
  if (!meta) return std::nullopt;
  // "meta" is a full box: its children follow the version and flags.
  const std::int64_t start = meta->start + 4;
  const auto iprp = findBox(source, "iprp", start, meta->end);
  const auto ipco = iprp ? findBox(source, "ipco", iprp->start, iprp->end) : std::nullopt;
  if (!ipco) return std::nullopt;
  const auto properties = listBoxes(source, ipco->start, ipco->end);

  std::optional<std::uint64_t> primary;
  if (const auto pitm = findBox(source, "pitm", start, meta->end)) {
    const std::string payload = readBoxRegion(source, *pitm);
    const auto version = readBigEndian(payload, 0, 1);
    if (version) primary = readBigEndian(payload, 4, *version == 0 ? 2 : 4);
  }
  const auto ipma = findBox(source, "ipma", iprp->start, iprp->end);
  if (primary && ipma) {
    std::optional<MediaPixelSize> size;
    bool quarterTurn = false;
    for (const std::uint32_t index :
         itemPropertyIndices(readBoxRegion(source, *ipma), static_cast<std::uint32_t>(*primary))) {
      if (index == 0 || index > properties.size()) continue;
      const auto& property = properties[index - 1];
      if (property.type == "ispe" && !size) size = spatialExtent(source, property.box);
      if (property.type == "irot") {
        const auto angle = readBigEndian(readBoxRegion(source, property.box), 0, 1);
        quarterTurn = angle && (*angle & 1) != 0;
      }
    }
    if (size && quarterTurn) std::swap(size->width, size->height);
    if (size) return size;
  }
  std::optional<MediaPixelSize> largest;
  for (const auto& property : properties) {
    if (property.type != "ispe") continue;
    const auto size = spatialExtent(source, property.box);
    if (size && (!largest || size->width * size->height > largest->width * largest->height)) largest = size;
  }
  return largest;
}

}  // namespace

std::optional<MediaPixelSize> readImageHeaderSize(std::string_view bytes) {
  try {
    switch (sniffImageContainerBytes(bytes.substr(0, 64))) {
      case ImageContainerKind::jpeg:
        return jpegSize(bytes);
      case ImageContainerKind::png:
        return pngSize(bytes);
      case ImageContainerKind::heif:
        return heifSize(bytes);
      case ImageContainerKind::other:
        break;
    }
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return gifSize(bytes);
    if (bytes.starts_with("RIFF") && piece(bytes, 8, 4) == "WEBP") return webpSize(bytes);
    if (bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4)))
      return tiffSize(bytes);
    if (bytes.starts_with("BM")) return bmpSize(bytes);
  } catch (const std::exception&) {
    // Memory bytes raise nothing but allocation failures: no size then.
  }
  return std::nullopt;
}

}  // namespace lumarex::metadata
