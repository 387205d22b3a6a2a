/*
 * Rotates or flips a JPEG by editing its EXIF orientation and copying the compressed data
 * unchanged. losslessJpegTransform looks for an Exif segment and patches it, or builds a small
 * block and inserts that when there is none. An ExifSegmentLocation counts from the start of the
 * file and fits only the bytes it was found in, while offsets inside the TIFF block count from its
 * header.
 */
#include "media/image/jpeg_exif_segment.hpp"

#include <cstdint>

#include "media/image/exif_block.hpp"
#include "media/image/exif_orientation.hpp"

namespace lumarex {
namespace {

// A segment's length field is two bytes wide and counts itself but not the marker before it.
constexpr std::size_t kMaxSegmentLength = 0xFFFF;

std::uint8_t byteAt(std::string_view data, std::size_t at) {
  return static_cast<std::uint8_t>(data[at]);
}

std::size_t bigEndian16(std::string_view data, std::size_t at) {
  return (static_cast<std::size_t>(byteAt(data, at)) << 8) | byteAt(data, at + 1);
}

// Reads and writes numbers in the block's byte order, at offsets from `base`. It refers to the
// caller's string, which must outlive it, and callers check ranges beforehand. The bytes 06 00
// read as 6 when little-endian, as 00 06 do when big-endian.
class TiffNumbers {
 public:
  TiffNumbers(std::string& bytes, std::size_t base, bool little) : bytes_(bytes), base_(base), little_(little) {}
  std::uint32_t read(std::size_t at, std::size_t width) const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
      value = (value << 8) | static_cast<std::uint8_t>(bytes_[base_ + at + (little_ ? width - 1 - i : i)]);
    return value;
  }
  void write(std::size_t at, std::size_t width, std::uint32_t value) {
    for (std::size_t i = 0; i < width; ++i)
      bytes_[base_ + at + (little_ ? i : width - 1 - i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }

 private:
  std::string& bytes_;
  std::size_t base_;
  bool little_;
};

std::string encoded(std::uint32_t value, std::size_t width, bool little) {
  std::string out(width, '\0');
  TiffNumbers(out, 0, little).write(0, width, value);
  return out;
}

int identityTagAfter(MediaTransform transform) {
  return ExifOrientation{}.applying(transform).tagValue();
}

}  // namespace

std::optional<ExifSegmentLocation> findExifSegment(std::string_view jpeg) {
  if (jpeg.size() < 4 || byteAt(jpeg, 0) != 0xFF || byteAt(jpeg, 1) != 0xD8) return std::nullopt;
  std::size_t p = 2;
  while (p + 4 <= jpeg.size() && byteAt(jpeg, p) == 0xFF) {
    std::uint8_t marker = byteAt(jpeg, p + 1);
    // Extra 0xFF bytes may pad the space before a marker; this leaves `p` on the last of them.
    while (marker == 0xFF && p + 2 < jpeg.size()) {
      ++p;
      marker = byteAt(jpeg, p + 1);
    }
    // These markers stand alone, with no length field to step over.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      p += 2;
      continue;
    }
    // After the end of the image or the start of a scan there are no more header segments to walk.
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    // Skipping padding may have moved `p`, so the loop's own bounds check no longer covers the
    // length field.
    if (p + 4 > jpeg.size()) return std::nullopt;
    const std::size_t length = bigEndian16(jpeg, p + 2);
    if (length < 2 || p + 2 + length > jpeg.size()) return std::nullopt;
    // The minimum of 16 is 2 length bytes, 6 for the identifier and 8 for the TIFF header. Other
    // data, such as XMP, also uses APP1, so a segment without the identifier is passed over.
    if (marker == 0xE1 && length >= 16 && jpeg.substr(p + 4, 6) == std::string_view("Exif\0\0", 6))
      return ExifSegmentLocation{p, p + 10, p + 2 + length};
    p += 2 + length;
  }
  return std::nullopt;
}

std::optional<std::string> patchExifOrientation(std::string_view jpeg, const ExifSegmentLocation& segment,
                                                MediaTransform transform) {
  if (segment.end > jpeg.size() || segment.tiff + 8 > segment.end) return std::nullopt;
  const std::size_t t = segment.tiff;
  const std::size_t s = segment.end - t;
  bool little = false;
  if (jpeg.substr(t, 2) == "II")
    little = true;
  else if (jpeg.substr(t, 2) != "MM")
    return std::nullopt;
  std::string out(jpeg);
  TiffNumbers tiff(out, t, little);
  if (tiff.read(2, 2) != 42) return std::nullopt;
  // Held in 64 bits so that adding to an offset near the 32-bit maximum cannot wrap past the
  // checks below.
  const std::uint64_t o = tiff.read(4, 4);
  if (o < 8 || o + 2 > s) return std::nullopt;
  const std::uint64_t n = tiff.read(static_cast<std::size_t>(o), 2);
  // The entries and the 4-byte link to the next IFD must fit: 10 entries at offset 8 need 8 + 2 +
  // 120 + 4 = 134 bytes.
  if (o + 2 + 12 * n + 4 > s) return std::nullopt;

  for (std::uint64_t i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(o + 2 + 12 * i);
    if (tiff.read(at, 2) != kExifTagOrientation) continue;
    const std::uint32_t type = tiff.read(at + 2, 2);
    // Only a single SHORT (3) or LONG (4) is accepted; either is stored in the entry itself, at
    // byte 8.
    if ((type != 3 && type != 4) || tiff.read(at + 4, 4) != 1) return std::nullopt;
    // The width must follow the type, since a big-endian SHORT fills the first two bytes of the
    // four-byte field.
    const std::size_t width = type == 3 ? 2 : 4;
    const auto current = ExifOrientation::fromTagValue(static_cast<int>(tiff.read(at + 8, width)));
    tiff.write(at + 8, width, static_cast<std::uint32_t>(current.applying(transform).tagValue()));
    return out;
  }

  // No orientation in IFD0: a new IFD0 with it goes at the end of the block;
  // the old one stays, unreferenced, so no other offset changes meaning.
  const std::size_t pad = s % 2;
  // The 6 covers the entry count and the link to the next IFD; going from 10 to 11 entries without
  // padding adds 138 bytes.
  const std::size_t newLength = bigEndian16(jpeg, segment.marker + 2) + pad + 12 * (n + 1) + 6;
  if (newLength > kMaxSegmentLength) return std::nullopt;
  std::string block(pad, '\0');
  block += encoded(static_cast<std::uint32_t>(n + 1), 2, little);
  std::string entry = encoded(kExifTagOrientation, 2, little) + encoded(3, 2, little) + encoded(1, 4, little) +
                      encoded(static_cast<std::uint32_t>(identityTagAfter(transform)), 2, little) +
                      std::string(2, '\0');
  bool placed = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(o + 2 + 12 * i);
    // TIFF wants entries in ascending tag order, so the new one goes before the first higher tag.
    // The others are copied byte for byte: their offsets count from the TIFF header, which does
    // not move.
    if (!placed && tiff.read(at, 2) > kExifTagOrientation) {
      block += entry;
      placed = true;
    }
    block += std::string(jpeg.substr(t + at, 12));
  }
  if (!placed) block += entry;
  block += std::string(jpeg.substr(static_cast<std::size_t>(t + o + 2 + 12 * n), 4));

  // Inserting at the end leaves earlier positions valid, so the length and the header's IFD offset
  // can still be patched at their old places.
  out.insert(segment.end, block);
  out[segment.marker + 2] = static_cast<char>((newLength >> 8) & 0xFF);
  out[segment.marker + 3] = static_cast<char>(newLength & 0xFF);
  TiffNumbers(out, t, little).write(4, 4, static_cast<std::uint32_t>(s + pad));
  return out;
}

std::optional<std::string> withExifSegment(std::string_view jpeg, std::string_view tiff) {
  if (jpeg.size() < 2 || byteAt(jpeg, 0) != 0xFF || byteAt(jpeg, 1) != 0xD8) return std::nullopt;
  const std::size_t length = 2 + 6 + tiff.size();
  if (length > kMaxSegmentLength) return std::nullopt;
  std::string segment{'\xFF', '\xE1', static_cast<char>((length >> 8) & 0xFF), static_cast<char>(length & 0xFF)};
  segment += std::string_view("Exif\0\0", 6);
  segment += tiff;
  std::string out;
  out.reserve(jpeg.size() + segment.size());
  if (const auto existing = findExifSegment(jpeg)) {
    out.append(jpeg.substr(0, existing->marker));
    out += segment;
    out.append(jpeg.substr(existing->end));
  } else {
    out.append(jpeg.substr(0, 2));
    out += segment;
    out.append(jpeg.substr(2));
  }
  return out;
}

std::optional<std::string> losslessJpegTransform(std::string_view jpeg, MediaTransform transform) {
  // A failed patch is returned as it is; replacing the segment instead would discard its other
  // metadata.
  if (const auto segment = findExifSegment(jpeg)) return patchExifOrientation(jpeg, *segment, transform);
  ExifBlock block;
  block.littleEndian = false;
  block.setOrientation(identityTagAfter(transform));
  return withExifSegment(jpeg, writeExifBlock(block));
}

}  // namespace lumarex
