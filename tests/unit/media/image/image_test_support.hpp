#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include <vips/vips8>

// Images made in memory for the codec tests, and exiftool as the oracle.
namespace lumarex::testing {

// A plain JPEG (or any format by suffix) of the given size, no metadata.
std::string encodedImage(int width, int height, const char* suffix = ".jpg");
std::string encodedImage(const vips::VImage& image, const char* suffix = ".jpg");
vips::VImage decodedImage(const std::string& bytes);

struct TiffEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // inline, left-aligned as its type's width says
};
// A TIFF block with one IFD0 at offset 8 and `trailing` zero bytes behind it.
std::string tiffBlock(bool little, const std::vector<TiffEntry>& entries, std::size_t trailing = 0);
// SOI, an APP1 "Exif" segment with `tiff`, then the rest of `jpeg` after its SOI.
std::string withApp1(const std::string& jpeg, const std::string& tiff);

std::string fixture(const std::string& name);
// exiftool -j -n -G1 of the bytes: the first object.
nlohmann::json exiftool(const std::string& bytes);

}  // namespace lumarex::testing
