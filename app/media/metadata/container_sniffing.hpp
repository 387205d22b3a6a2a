#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The container format of a file from its first bytes, whatever its name
// says. Blocking reads of at most 256 bytes; nothing fails.
namespace lumarex::metadata {

enum class ImageContainerKind { jpeg, png, heif, other };
enum class VideoContainerKind { isoBmff, quickTime, matroska, avi, mpegTs, flv, asf, mpegPs };

std::string_view imageContainerKindName(ImageContainerKind kind);
std::string_view videoContainerKindName(VideoContainerKind kind);
// "ImageContainerKind.jpeg", "VideoContainerKind.isoBmff", for diagnostics.
std::string toString(ImageContainerKind kind);
std::string toString(VideoContainerKind kind);

// JPEG, PNG or HEIF (HEIF and AVIF brands, major or compatible) by the head.
ImageContainerKind sniffImageContainerBytes(std::string_view head);
// The first 64 bytes of the file; `other` when it cannot be read.
ImageContainerKind sniffImageContainer(const std::filesystem::path& path);

// A film container by the head, or none (also for HEIF still images).
std::optional<VideoContainerKind> sniffVideoContainerBytes(std::string_view head);
// The first 256 bytes of the file; none when it cannot be read.
std::optional<VideoContainerKind> sniffVideoContainer(const std::filesystem::path& path);

}  // namespace lumarex::metadata
