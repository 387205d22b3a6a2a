#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "models/album_media_type.hpp"

// Which files are media and of which kind, judged by the extension of the
// file name alone (never by the bytes).
namespace lumarex {

// Pictures that album folders list as items.
inline constexpr std::array<std::string_view, 10> kAlbumImageExtensions{".jpg",  ".jpeg", ".png", ".gif", ".webp",
                                                                        ".heic", ".heif", ".bmp", ".tif", ".tiff"};

// Camera RAW pictures: media, but never listed as album items.
inline constexpr std::array<std::string_view, 19> kRawImageExtensions{
    ".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".dng", ".raf",
    ".orf", ".rw2", ".pef", ".srw", ".raw", ".rwl", ".3fr", ".iiq", ".x3f"};

// Videos, all of them listed as album items.
inline constexpr std::array<std::string_view, 8> kAlbumVideoExtensions{".mp4", ".mov",  ".m4v", ".avi",
                                                                       ".mkv", ".webm", ".3gp", ".mts"};

// The last segment of a "/"-separated path; trailing separators do not count
// ("/a/b.jpg/" gives "b.jpg"), and a path of separators only gives "/".
std::string_view pathBaseName(std::string_view path);

// The lower-cased extension of the base name, dot included: the part from
// its last dot to its end. None when the base name has no dot, or when its
// only dot is its first character (".nomedia"). "photo." gives ".".
std::optional<std::string> pathExtension(std::string_view path);

// Image for the album pictures and the RAW pictures, video for the videos,
// none for every other extension and for no extension. Never throws.
std::optional<AlbumMediaType> mediaTypeForPath(std::string_view path);

// The MIME type of a media extension ("image/jpeg", "image/x-canon-cr2",
// "video/quicktime"); none for every other extension and for no extension.
std::optional<std::string_view> mimeTypeForPath(std::string_view path);

// True exactly for the camera RAW extensions.
bool isRawImagePath(std::string_view path);

}  // namespace lumarex
