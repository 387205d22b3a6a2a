/*
 * Decides from the name alone, without touching the disk, whether a media scan would pick a file
 * up. Checks of the name's form come first and the two extension lookups last.
 */
#include "models/sync/syncable_file_name.hpp"

#include "core/utf16.hpp"
#include "models/media_kinds.hpp"

namespace lumarex {
namespace {

// The longest name the usual Linux file systems hold.
constexpr std::size_t kLongestName = 255;

}  // namespace

bool scanWouldList(std::string_view fileName) {
  // The empty check must stand before front(), which needs at least one character. Length counts
  // bytes, not characters: 255 pass, 256 do not.
  if (fileName.empty() || fileName.size() > kLongestName || fileName.front() == '.') return false;
  if (fileName.find('/') != std::string_view::npos || fileName.find('\0') != std::string_view::npos) return false;
  if (!utf16::isValidUtf8(fileName)) return false;
  // Both lookups must know the extension; one answer alone is not enough.
  return mediaTypeForPath(fileName).has_value() && mimeTypeForPath(fileName).has_value();
}

}  // namespace lumarex
