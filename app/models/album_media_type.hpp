#pragma once

#include <array>
#include <string>
#include <string_view>

#include "models/display_enumerations.hpp"

namespace lumarex {

// The kind of a media file of an album.
enum class AlbumMediaType { image, video };

// Stored as "image" and "video"; any other stored text reads as an image.
template <>
struct EnumStorage<AlbumMediaType> : EnumStorageTable<AlbumMediaType, 2> {
  static constexpr std::array<std::string_view, size> names{"image", "video"};
  static constexpr AlbumMediaType fallback = AlbumMediaType::image;
  static constexpr std::string_view storageName(AlbumMediaType v) { return names[static_cast<std::size_t>(v)]; }
  static constexpr AlbumMediaType fromStorage(std::optional<std::string_view> text) {
    return text && *text == "video" ? AlbumMediaType::video : AlbumMediaType::image;
  }
};
using AlbumMediaTypeStorage = EnumStorage<AlbumMediaType>;

// "AlbumMediaType.image" or "AlbumMediaType.video", for diagnostics.
std::string toString(AlbumMediaType type);

}  // namespace lumarex
