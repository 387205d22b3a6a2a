#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A TIFF EXIF structure that can be changed and written again: IFD0 with its
// Exif and GPS directories. What cannot be carried over faithfully is left
// out while reading: the thumbnail directory (IFD1), the Interoperability
// pointer, the MakerNote (its inner offsets would no longer hold) and IFD0's
// strip, tile and sub-IFD offsets, which point at data the block no longer has.
namespace lumarex {

struct ExifEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  // The value's bytes in the block's byte order, count times the type's size.
  std::string value;
  bool operator==(const ExifEntry&) const = default;
};

inline constexpr std::uint16_t kExifTagOrientation = 0x0112;
inline constexpr std::uint16_t kExifTagImageWidth = 0x0100;
inline constexpr std::uint16_t kExifTagImageLength = 0x0101;
inline constexpr std::uint16_t kExifTagPixelXDimension = 0xA002;
inline constexpr std::uint16_t kExifTagPixelYDimension = 0xA003;

struct ExifBlock {
  bool littleEndian = false;
  std::vector<ExifEntry> ifd0;
  std::vector<ExifEntry> exif;
  std::vector<ExifEntry> gps;

  bool empty() const { return ifd0.empty() && exif.empty() && gps.empty(); }
  // IFD0's orientation tag value, or none when it has none of type SHORT or
  // LONG with one value.
  std::optional<int> orientation() const;
  // Sets (or adds) IFD0's orientation as SHORT.
  void setOrientation(int value);
  void removeIfd0Tag(std::uint16_t tag);
  // Sets (or adds) a LONG entry in IFD0 or the Exif directory.
  void setIfd0Long(std::uint16_t tag, std::uint32_t value);
  void setExifLong(std::uint16_t tag, std::uint32_t value);
  // The corrections every re-encoded image needs: orientation 1, the new
  // size in IFD0 and, when the Exif directory states a pixel size, there.
  void fitToReencodedImage(std::uint32_t width, std::uint32_t height);

  bool operator==(const ExifBlock&) const = default;
};

// The structure of a TIFF block ("II" or "MM" header); none when it has no
// readable IFD0. Never throws.
std::optional<ExifBlock> parseExifBlock(std::string_view tiff);

// The same for an "Exif\0\0"-prefixed payload, as libvips hands it over, or a
// bare TIFF block.
std::optional<ExifBlock> parseExifPayload(std::string_view payload);

// The TIFF bytes of `block`: header, IFD0, then the Exif and GPS directories,
// each with its values behind it, entries in tag order, no IFD1.
std::string writeExifBlock(const ExifBlock& block);

}  // namespace lumarex
