/*
 * Tells the kind of a file from the text of its path alone, without touching the disk. The base
 * name is a view into the caller's text, which must outlive it, while the extension is a
 * lower-cased copy.
 */
#include "media/library/file_extensions.hpp"

#include <algorithm>

#include "core/utf16.hpp"

namespace lumarex {

std::string_view pathBaseName(std::string_view path) {
  auto end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return path.empty() ? path : std::string_view("/");
  path = path.substr(0, end + 1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> pathExtension(std::string_view path) {
  std::string_view base = pathBaseName(path);
  auto dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // Only the last dot counts: "/a/Trip.2.CR2/" has the base name "Trip.2.CR2" and gives ".cr2".
  return utf16::toLower(base.substr(dot));
}

bool isRawImagePath(std::string_view path) {
  auto extension = pathExtension(path);
  return extension &&
         std::find(kRawImageExtensions.begin(), kRawImageExtensions.end(), *extension) != kRawImageExtensions.end();
}

}  // namespace lumarex
