/*
 * Turns the bytes of a TIFF EXIF structure into lists of entries that own their value bytes, lets
 * single entries be replaced or removed, and lays the lists out again as a fresh structure.
 * parseExifBlock checks the header, then reads IFD0 and the directories its pointers name through
 * one Reader. Values stay in the block's own byte order, so `littleEndian` governs every later
 * read or write of them. The Exif and GPS pointers are not kept as entries, since writeExifBlock
 * makes new ones to suit the new layout.
 */
#include "media/image/exif_block.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace lumarex {
namespace {

constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kInteropPointer = 0xA005;
constexpr std::uint16_t kMakerNote = 0x927C;
// A directory that claims more entries is read up to this number and the rest is dropped.
constexpr std::size_t kMaxEntries = 1'000;

// Offsets into data outside the structure: never copied.
constexpr std::array<std::uint16_t, 7> kDroppedIfd0Tags{0x0111, 0x0117, 0x0144, 0x0145, 0x014A, 0x0201, 0x0202};

// Bytes taken by one value of a TIFF type. 0 marks an unknown type, whose length cannot be worked
// out, so readDirectory skips the entry.
std::size_t typeSize(std::uint16_t type) {
  switch (type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
      return 1;
    case 3:  // SHORT
    case 8:  // SSHORT
      return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
      return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
      return 8;
    default:
      return 0;
  }
}

// Reads unsigned integers in the block's byte order and gives none for a read that would pass the
// end. It only views the bytes, which must outlive it.
class Reader {
 public:
  Reader(std::string_view bytes, bool little) : bytes_(bytes), little_(little) {}
  std::optional<std::uint32_t> u16(std::size_t at) const { return number(at, 2); }
  std::optional<std::uint32_t> u32(std::size_t at) const { return number(at, 4); }

 private:
  std::optional<std::uint32_t> number(std::size_t at, std::size_t width) const {
    // The width is compared with what is left, not added to `at`, so a huge offset cannot wrap
    // around and pass.
    if (at > bytes_.size() || bytes_.size() - at < width) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      // Goes from the most significant byte down: little-endian 12 01 is read as 01, then 12,
      // giving 0x0112.
      const auto byte = static_cast<std::uint8_t>(bytes_[little_ ? at + width - 1 - i : at + i]);
      value = (value << 8) | byte;
    }
    return value;
  }
  std::string_view bytes_;
  bool little_;
};

struct Directory {
  std::vector<ExifEntry> entries;
  std::optional<std::uint32_t> exifOffset;
  std::optional<std::uint32_t> gpsOffset;
};

// None only when the count is unreadable or the offset falls inside the 8-byte header. A directory
// cut short keeps the entries read so far, and an entry that makes no sense is skipped alone.
std::optional<Directory> readDirectory(std::string_view tiff, const Reader& in, std::uint32_t offset) {
  const auto count = in.u16(offset);
  if (!count || offset < 8) return std::nullopt;
  Directory dir;
  const std::size_t n = std::min<std::size_t>(*count, kMaxEntries);
  for (std::size_t i = 0; i < n; ++i) {
    // Two bytes of count, then 12 per entry: tag at 0, type at 2, count at 4, value or offset at
    // 8. The third entry of a directory at 8 starts at 8 + 2 + 24 = 34.
    const std::size_t at = offset + 2 + 12 * i;
    const auto tag = in.u16(at);
    const auto type = in.u16(at + 2);
    const auto valueCount = in.u32(at + 4);
    if (!tag || !type || !valueCount) break;
    // Pointers are set aside, never stored as entries, so no stale offset can reach the writer
    // from here.
    if (*tag == kExifPointer || *tag == kGpsPointer) {
      if (const auto pointer = in.u32(at + 8)) (*tag == kExifPointer ? dir.exifOffset : dir.gpsOffset) = *pointer;
      continue;
    }
    const std::size_t size = typeSize(static_cast<std::uint16_t>(*type));
    if (size == 0 || *valueCount == 0) continue;
    // Computed in 64 bits: 0x20000000 values of 8 bytes would wrap to 0 in 32 bits and pass for a
    // short value.
    const std::uint64_t total = static_cast<std::uint64_t>(size) * *valueCount;
    std::size_t from = at + 8;
    // Up to 4 bytes sit in the entry itself, otherwise the field holds an offset from the start of
    // the block. Two SHORTs are inline, three are not.
    if (total > 4) {
      const auto pointer = in.u32(at + 8);
      if (!pointer) continue;
      from = *pointer;
    }
    if (from > tiff.size() || tiff.size() - from < total) continue;
    dir.entries.push_back(ExifEntry{static_cast<std::uint16_t>(*tag), static_cast<std::uint16_t>(*type), *valueCount,
                                    std::string(tiff.substr(from, static_cast<std::size_t>(total)))});
  }
  return dir;
}

void erase(std::vector<ExifEntry>& entries, std::uint16_t tag) {
  std::erase_if(entries, [tag](const ExifEntry& e) { return e.tag == tag; });
}

// The low `width` bytes of `value`; higher bits are dropped. 0x0112 in two bytes gives 12 01
// little-endian and 01 12 big-endian.
std::string encodeNumber(std::uint32_t value, std::size_t width, bool little) {
  std::string out(width, '\0');
  for (std::size_t i = 0; i < width; ++i) {
    const auto byte = static_cast<char>((value >> (8 * i)) & 0xFF);
    out[little ? i : width - 1 - i] = byte;
  }
  return out;
}

// Replaces the first entry with the same tag or appends. The position does not matter, because
// writeExifBlock sorts.
void put(std::vector<ExifEntry>& entries, ExifEntry entry) {
  for (auto& e : entries)
    if (e.tag == entry.tag) {
      e = std::move(entry);
      return;
    }
  entries.push_back(std::move(entry));
}

}  // namespace

std::optional<int> ExifBlock::orientation() const {
  for (const auto& e : ifd0) {
    if (e.tag != kExifTagOrientation || e.count != 1) continue;
    Reader in(e.value, littleEndian);
    // The number is not checked against 1 to 8; ExifOrientation::fromTagValue treats others as the
    // identity.
    if (e.type == 3) return static_cast<int>(in.u16(0).value_or(0));
    if (e.type == 4) return static_cast<int>(in.u32(0).value_or(0));
    return std::nullopt;
  }
  return std::nullopt;
}

void ExifBlock::setOrientation(int value) {
  put(ifd0, ExifEntry{kExifTagOrientation, 3, 1, encodeNumber(static_cast<std::uint32_t>(value), 2, littleEndian)});
}

void ExifBlock::removeIfd0Tag(std::uint16_t tag) {
  erase(ifd0, tag);
}

void ExifBlock::setIfd0Long(std::uint16_t tag, std::uint32_t value) {
  put(ifd0, ExifEntry{tag, 4, 1, encodeNumber(value, 4, littleEndian)});
}

void ExifBlock::setExifLong(std::uint16_t tag, std::uint32_t value) {
  put(exif, ExifEntry{tag, 4, 1, encodeNumber(value, 4, littleEndian)});
}

void ExifBlock::fitToReencodedImage(std::uint32_t width, std::uint32_t height) {
  setOrientation(1);
  setIfd0Long(kExifTagImageWidth, width);
  setIfd0Long(kExifTagImageLength, height);
  // Either tag is enough for both to be written. Without them nothing is added, so no Exif
  // directory arises just to hold a size.
  const bool statesSize = std::any_of(exif.begin(), exif.end(), [](const ExifEntry& e) {
    return e.tag == kExifTagPixelXDimension || e.tag == kExifTagPixelYDimension;
  });
  if (statesSize) {
    setExifLong(kExifTagPixelXDimension, width);
    setExifLong(kExifTagPixelYDimension, height);
  }
}

// Only a bad header or IFD0 fails the whole block; an unreadable Exif or GPS directory just leaves
// its list empty.
std::optional<ExifBlock> parseExifBlock(std::string_view tiff) {
  if (tiff.size() < 8) return std::nullopt;
  ExifBlock block;
  if (tiff.substr(0, 2) == "II")
    block.littleEndian = true;
  else if (tiff.substr(0, 2) != "MM")
    return std::nullopt;
  const Reader in(tiff, block.littleEndian);
  if (in.u16(2) != 42u) return std::nullopt;
  const auto ifd0Offset = in.u32(4);
  if (!ifd0Offset) return std::nullopt;
  const auto ifd0 = readDirectory(tiff, in, *ifd0Offset);
  if (!ifd0) return std::nullopt;
  block.ifd0 = ifd0->entries;
  for (const auto tag : kDroppedIfd0Tags) erase(block.ifd0, tag);
  // Offsets already read. If both pointers say 100, the Exif list is filled and GPS stays empty; a
  // pointer back to IFD0 is ignored.
  std::set<std::uint32_t> seen{*ifd0Offset};
  if (ifd0->exifOffset && seen.insert(*ifd0->exifOffset).second) {
    if (const auto exif = readDirectory(tiff, in, *ifd0->exifOffset)) {
      block.exif = exif->entries;
      erase(block.exif, kMakerNote);
      erase(block.exif, kInteropPointer);
    }
  }
  if (ifd0->gpsOffset && seen.insert(*ifd0->gpsOffset).second) {
    if (const auto gps = readDirectory(tiff, in, *ifd0->gpsOffset)) block.gps = gps->entries;
  }
  return block;
}

std::optional<ExifBlock> parseExifPayload(std::string_view payload) {
  // The length 6 is given because the literal contains NULs, at which it would otherwise end.
  if (payload.size() >= 6 && payload.substr(0, 6) == std::string_view("Exif\0\0", 6)) payload.remove_prefix(6);
  return parseExifBlock(payload);
}

std::string writeExifBlock(const ExifBlock& block) {
  const bool little = block.littleEndian;
  auto sorted = [](std::vector<ExifEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ExifEntry& a, const ExifEntry& b) { return a.tag < b.tag; });
    return entries;
  };
  std::vector<ExifEntry> ifd0 = sorted(block.ifd0);
  const std::vector<ExifEntry> exif = sorted(block.exif);
  const std::vector<ExifEntry> gps = sorted(block.gps);
  // The pointers get their values once the layout is known.
  if (!exif.empty()) ifd0.push_back(ExifEntry{kExifPointer, 4, 1, std::string(4, '\0')});
  if (!gps.empty()) ifd0.push_back(ExifEntry{kGpsPointer, 4, 1, std::string(4, '\0')});
  // The pointers must be in before the sizes are taken, as each adds 12 bytes to IFD0.
  ifd0 = sorted(std::move(ifd0));

  // Must agree byte for byte with writeDirectory, or the pointers miss their directories. One
  // entry with a 5-byte value takes 2 + 12 + 4 + 6 = 24.
  auto directorySize = [](const std::vector<ExifEntry>& entries) {
    std::size_t size = 2 + 12 * entries.size() + 4;
    for (const auto& e : entries)
      if (e.value.size() > 4) size += e.value.size() + (e.value.size() % 2);
    return size;
  };
  const std::uint32_t ifd0At = 8;
  const auto exifAt = static_cast<std::uint32_t>(ifd0At + directorySize(ifd0));
  const auto gpsAt = static_cast<std::uint32_t>(exifAt + (exif.empty() ? 0 : directorySize(exif)));

  std::string out = little ? std::string("II\x2a\0", 4) : std::string("MM\0\x2a", 4);
  out += encodeNumber(ifd0At, 4, little);
  auto writeDirectory = [&](const std::vector<ExifEntry>& entries) {
    const std::size_t start = out.size();
    std::size_t dataAt = start + 2 + 12 * entries.size() + 4;
    std::string data;
    out += encodeNumber(static_cast<std::uint32_t>(entries.size()), 2, little);
    for (const auto& e : entries) {
      out += encodeNumber(e.tag, 2, little) + encodeNumber(e.type, 2, little) + encodeNumber(e.count, 4, little);
      std::string value = e.value;
      if (e.tag == kExifPointer) value = encodeNumber(exifAt, 4, little);
      if (e.tag == kGpsPointer) value = encodeNumber(gpsAt, 4, little);
      if (value.size() <= 4) {
        // Short values are left-aligned in the field: a big-endian SHORT 1 becomes 00 01 00 00.
        value.resize(4, '\0');
        out += value;
      } else {
        out += encodeNumber(static_cast<std::uint32_t>(dataAt + data.size()), 4, little);
        data += value;
        // Padding keeps the next value on an even offset, as directorySize has counted.
        if (value.size() % 2) data += '\0';
      }
    }
    // A zero offset to the next directory ends the chain.
    out += encodeNumber(0, 4, little);
    out += data;
  };
  writeDirectory(ifd0);
  if (!exif.empty()) writeDirectory(exif);
  if (!gps.empty()) writeDirectory(gps);
  return out;
}

}  // namespace lumarex
