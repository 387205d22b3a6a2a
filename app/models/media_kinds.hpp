#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "media/library/file_extensions.hpp"
#include "models/album_media_type.hpp"

// Which files are media and of which kind, judged by the extension of the
// file name alone (never by the bytes).
namespace lumarex {

// Pictures that album folders list as items.
inline constexpr std::array<std::string_view, 10> kAlbumImageExtensions{".jpg",  ".jpeg", ".png", ".gif", ".webp",
                                                                        ".heic", ".heif", ".bmp", ".tif", ".tiff"};

// Videos, all of them listed as album items.
inline constexpr std::array<std::string_view, 8> kAlbumVideoExtensions{".mp4", ".mov",  ".m4v", ".avi",
                                                                       ".mkv", ".webm", ".3gp", ".mts"};

// Image for the album pictures and the RAW pictures, video for the videos,
// none for every other extension and for no extension. Never throws.
std::optional<AlbumMediaType> mediaTypeForPath(std::string_view path);

// The MIME type of a media extension ("image/jpeg", "image/x-canon-cr2",
// "video/quicktime"); none for every other extension and for no extension.
std::optional<std::string_view> mimeTypeForPath(std::string_view path);

}  // namespace lumarex
