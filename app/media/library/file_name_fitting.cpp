/*
 * Splits file names and puts them back together within the byte limit for one name, and recognises
 * still images by extension. A caller making a unique name splits it once and then fits base,
 * suffix and extension together for each number it tries; only the base gives way when space runs
 * out.
 */
#include "media/library/file_name_fitting.hpp"

#include <algorithm>
#include <array>

#include "media/library/file_extensions.hpp"

namespace lumarex {

SplitFileName splitFileName(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

namespace {

// The byte length of the UTF-8 sequence that starts with `lead`; a stray
// continuation or invalid byte counts as one, so odd input still advances.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

}  // namespace

std::string fittedFileName(std::string_view base, std::string_view extension, std::string_view suffix) {
  const std::size_t reserved = suffix.size() + extension.size();
  std::size_t kept = base.size();
  if (reserved + base.size() > kMaxFileNameBytes) {
    // Tested before subtracting because the sizes are unsigned and would wrap. With " (2)" and
    // ".jpg", 8 bytes are reserved and 247 remain, so a long base of three-byte characters keeps
    // 82 of them, 246 bytes.
    const std::size_t room = reserved >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - reserved;
    kept = 0;
    while (kept < base.size()) {
      // A sequence cut off at the end of the base counts only the bytes that are there, so `kept`
      // never passes the end.
      const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(base[kept])), base.size() - kept);
      if (kept + length > room) break;
      kept += length;
    }
  }
  std::string name(base.substr(0, kept));
  name.append(suffix);
  name.append(extension);
  return name;
}

bool isImageAsset(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kImageExtensions{".jpg",  ".jpeg", ".png", ".gif", ".webp",
                                                                     ".heic", ".heif", ".bmp", ".tif", ".tiff"};
  const auto extension = pathExtension(name);
  return extension && std::ranges::find(kImageExtensions, *extension) != kImageExtensions.end();
}

}  // namespace lumarex
