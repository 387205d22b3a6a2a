#include "models/media_kinds.hpp"

#include <algorithm>

#include "core/utf16.hpp"

namespace lumarex {

namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

}  // namespace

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
  return utf16::toLower(base.substr(dot));
}

std::optional<AlbumMediaType> mediaTypeForPath(std::string_view path) {
  auto extension = pathExtension(path);
  if (!extension) return std::nullopt;
  if (contains(kAlbumImageExtensions, *extension) || contains(kRawImageExtensions, *extension)) {
    return AlbumMediaType::image;
  }
  if (contains(kAlbumVideoExtensions, *extension)) return AlbumMediaType::video;
  return std::nullopt;
}

}  // namespace lumarex
