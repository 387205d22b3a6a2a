#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// File kinds by the extension of the file name alone (never by the bytes),
// for the library and the caches below it.
namespace lumarex {

// Camera RAW pictures: media, but never listed as album items.
inline constexpr std::array<std::string_view, 19> kRawImageExtensions{
    ".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".dng", ".raf",
    ".orf", ".rw2", ".pef", ".srw", ".raw", ".rwl", ".3fr", ".iiq", ".x3f"};

// The last segment of a "/"-separated path; trailing separators do not count
// ("/a/b.jpg/" gives "b.jpg"), and a path of separators only gives "/".
std::string_view pathBaseName(std::string_view path);

// The lower-cased extension of the base name, dot included: the part from
// its last dot to its end. None when the base name has no dot, or when its
// only dot is its first character (".nomedia"). "photo." gives ".".
std::optional<std::string> pathExtension(std::string_view path);

// True exactly for the camera RAW extensions.
bool isRawImagePath(std::string_view path);

}  // namespace lumarex
